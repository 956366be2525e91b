-- Input display: for every frame, the button word each controller read
-- delivered to the game (after any joypad.set override), as
-- "frame N  1:0000807F 2:..." with the controllers read in that frame.
--
--   tarvane --headless --frames 300 --lua examples/lua/input_display.lua game.z64

local buttons = {"right", "left", "down", "up", "start", "Z", "B", "A",
                 "Cright", "Cleft", "Cdown", "Cup", "R", "L"}

-- The 32-bit controller word of a joypad.get table: buttons in bits 0-13,
-- stick X in bits 16-23 and Y in bits 24-31.
local function word_of(pad)
  local w = 0
  for bit, name in ipairs(buttons) do
    if pad[name] then w = w + 2 ^ (bit - 1) end
  end
  return w + (pad.X % 256) * 2 ^ 16 + (pad.Y % 256) * 2 ^ 24
end

local read = {}
emu.atinput(function(port) read[port + 1] = true end)

emu.atvi(function()
  local parts = {}
  for port = 1, 4 do
    if read[port] then
      parts[#parts + 1] = string.format("%d:%08X", port, word_of(joypad.get(port)))
    end
  end
  if #parts > 0 then
    print(string.format("frame %d  %s", emu.framecount(), table.concat(parts, " ")))
  end
  read = {}
end)
