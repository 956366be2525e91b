-- Heads-up display: the frame count and controller 1's stick drawn over
-- the game picture at every screen update.
--
--   tarvane --headless --frames 300 --lua examples/lua/hud.lua --screenshot hud.png game.z64

gui.register(function()
  local target = wgui.info()  -- without a window: the game picture's size
  local l, t = target.width - 70, target.height - 70

  -- A panel in the bottom-right corner with the stick's range in it.
  wgui.setpen("white")
  wgui.setbrush("#202020")
  wgui.rect(l, t, l + 64, t + 64)
  wgui.setpen("gray")
  wgui.setbrush("null")
  wgui.ellipse(l + 8, t + 8, l + 57, t + 57)

  -- The stick's position as a line from the middle (Y counts up).
  local pad = joypad.get(1)
  wgui.setpen("yellow", 2)
  wgui.line(l + 32, t + 32, l + 32 + pad.X * 24 / 128, t + 32 - pad.Y * 24 / 128)

  wgui.setcolor("white")
  wgui.setbk("black")
  wgui.setfont(9)
  wgui.text(4, t + 48, string.format("frame %d", emu.framecount()))
end)
