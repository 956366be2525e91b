// For tests that start real runs in-process (the test thread acts as the
// window thread): waiting for what the emulation thread does, and ending
// a test's run so the next test starts from nothing.
#pragma once
#include <chrono>
#include <functional>
#include <thread>

#include "core/emu/emu_thread.h"
#include "platform/paths.h"

namespace inprocess {

// Polls cond every millisecond for up to 30 s; false when it never held.
inline bool wait_for(const std::function<bool()>& cond) {
  for (int i = 0; i < 30000; ++i) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// Closes a running ROM, waits for the close, and forgets the shell hooks
// and the program directory the test set.
inline void end_run() {
  if (rom_running()) close_rom();
  wait_for_idle();
  shell_hooks = ShellHooks{};
  set_program_dir("");
}

}  // namespace inprocess
