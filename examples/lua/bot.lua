-- A bot: plays a table of inputs (each entry holds its buttons for a number
-- of controller reads), and saves a state the first time a memory
-- condition holds. The defaults drive the bundled demo's square to the
-- right until its x position reaches GOAL_X, save "bot.st" (or the file
-- named by the environment variable BOT_STATE), then hold A.
--
--   tarvane --headless --frames 200 --lua examples/lua/bot.lua demo.z64

local PLAN = {
  {reads = 5, buttons = {}},
  {reads = 60, buttons = {right = true}},
  {reads = 20, buttons = {right = true, down = true, X = 40}},
  {reads = 1000, buttons = {A = true}},
}
local POSITION = 0x80300010      -- the demo's square: x << 16 | y
local GOAL_X = 230
local STATE_FILE = os.getenv("BOT_STATE") or "bot.st"

local step, left = 1, PLAN[1].reads
local saved = false

-- The override acts on the next read of controller 1, so it is set for
-- every read the game makes.
emu.atinput(function(port)
  if port ~= 0 then return end
  if left == 0 and step < #PLAN then
    step = step + 1
    left = PLAN[step].reads
  end
  left = left - 1
  joypad.set(1, PLAN[step].buttons)
end)

emu.atvi(function()
  local x = SHIFT(memory.readdword(POSITION), 16)
  if not saved and x >= GOAL_X then
    saved = true
    print(string.format("x = %d at frame %d: saving %s", x, emu.framecount(), STATE_FILE))
    savestate.savefile(STATE_FILE)
  end
end)

emu.atstop(function()
  print(string.format("bot stopped at step %d, x = %d", step, SHIFT(memory.readdword(POSITION), 16)))
end)
