-- Memory watch: every EVERY frames, print the value at ADDRESS (SIZE bytes:
-- 1, 2, 4 or 8) in hexadecimal, and print it also whenever it changes in
-- between when ON_CHANGE is set. The defaults watch the bundled demo's
-- frame counter.
--
--   tarvane --headless --frames 600 --lua examples/lua/memory_watch.lua game.z64

local ADDRESS = 0x80300008
local SIZE = 4
local EVERY = 10
local ON_CHANGE = false

local function value()
  local v = memory.readsize(ADDRESS, SIZE)
  if type(v) == "table" then
    return string.format("%08X%08X", v[1], v[2])
  end
  return string.format("%0" .. (SIZE * 2) .. "X", v)
end

local vis, last = 0, nil
emu.atvi(function()
  vis = vis + 1
  local now = value()
  if vis % EVERY == 0 or (ON_CHANGE and now ~= last) then
    print(string.format("VI %d  %08X = %s", vis, ADDRESS, now))
  end
  last = now
end)
