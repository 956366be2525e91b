/*
 * Forwards key events and window moves to the bound plug-in functions, checking emulation_running
 * before each use.
 */
#include "main/win/plugin_calls.h"

#include <QKeyEvent>
#include <QWidget>

#include "core/emu/run_state.h"
#include "main/win/key_map.h"
#include "plugins/plugin_host.h"

bool emulation_running() {
  return run_state.emulation_running.load(std::memory_order_acquire) != 0;
}

void send_key_to_input(const QKeyEvent& e, bool down) {
  const int vk = virtual_key(e);
  if (!vk || !emulation_running()) return;
  if (down) input_plugin.WM_KeyDown(uintptr_t(vk), key_data(e));
  else if (!e.isAutoRepeat()) input_plugin.WM_KeyUp(uintptr_t(vk), key_data(e));
}

void send_window_moved(const QWidget& client) {
  if (!emulation_running() || !gfx_plugin.MoveScreen) return;
  const QPoint at = client.mapToGlobal(QPoint(0, 0));
  // The cast to uint16_t keeps a negative x from spreading its sign into the bits of y: x -8 and y
  // 100 give 0xFFF8 | 0x640000, which is 0x64FFF8.
  gfx_plugin.MoveScreen(0, intptr_t(uint16_t(at.x())) | intptr_t(int16_t(at.y())) << 16);
}
