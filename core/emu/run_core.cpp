#include "core/emu/run_core.h"

#include <cstdio>

#include "LuaExtension/breakpoints.h"
#include "LuaExtension/trace_logger.h"
#include "core/emu/boot_state.h"
#include "core/emu/emu_thread.h"
#include "core/emu/run_state.h"
#include "core/events/events.h"
#include "core/r4300/cached_interp.h"
#include "recompiler/x86/dynarec.h"
#include "core/r4300/pure_interp.h"
#include "core/r4300/state.h"
#include "core/ui/ui_services.h"
#include "memory/memory.h"
#include "memory/sp/sp.h"
#include "recompiler/blocks.h"
#include "rom/rom_image.h"

void (*run_start_hook)() = nullptr;

const char* core_name(int core) {
  switch (core) {
    case CORE_INTERPRETER: return "Interpreter";
    case CORE_PURE_INTERPRETER: return "Pure Interpreter";
    default: return "Dynamic Recompiler";
  }
}

namespace {

// The page blocks go with the run; PC keeps the address it stopped at.
void release_page_blocks() {
  static InstrRecord stopped;
  stopped.addr = r4300.PC->addr;
  r4300.PC = &stopped;
  free_page_blocks();
}

void register_dump() {
  const uint32_t pc = pure_interpreter ? r4300.interp_addr : (r4300.PC ? r4300.PC->addr : 0);
  std::printf("PC=%x:%x\n", pc, rdram[(pc & 0x7FFFFF) / 4]);
  for (int i = 0; i < 16; ++i) {
    const uint64_t a = uint64_t(r4300.gpr[i]), b = uint64_t(r4300.gpr[i + 16]);
    std::printf("reg[%2d]:%8x%8x        reg[%d]:%8x%8x\n", i, uint32_t(a >> 32), uint32_t(a),
                i + 16, uint32_t(b >> 32), uint32_t(b));
  }
  const uint64_t hi = uint64_t(r4300.hi), lo = uint64_t(r4300.lo);
  std::printf("hi:%8x%8x        lo:%8x%8x\n", uint32_t(hi >> 32), uint32_t(hi), uint32_t(lo >> 32),
              uint32_t(lo));
  std::printf("apr\xE8s %d instructions soit %x\n", uint32_t(r4300.count_total),
              uint32_t(r4300.count_total));
  std::fflush(stdout);
}

}  // namespace

void run_core() {
  r4300.count_total = 0;
  std::printf("demarrage r4300\n");
  load_boot_state(rom_header ? header_country_letter(rom_header) : 0);
  // The boot state clears the stop request; a close asked for while the
  // plug-ins were opening still ends this run.
  if (close_requested()) request_stop();
  reset_vi_bookkeeping();
  event_hook_vi = vi_event;
  fps_tick_hook = fps_tick;

  const int core = core_selector;
  recompiler_mode = 0;
  breakpoints_new_run();
  // Work queued for the run (the scripts waiting for it) is done before the
  // first instruction, with the core at the boot entry.
  if (core != CORE_PURE_INTERPRETER && core != CORE_INTERPRETER) {
    pure_interpreter = 0;
    std::printf("dynamic recompiler\n");
    recompiler_prepare(0xA4000040);
    if (run_start_hook) run_start_hook();
    run_recompiler();
  } else if (core == CORE_INTERPRETER) {
    pure_interpreter = 0;
    std::printf("interpreter\n");
    cached_prepare(0xA4000040);
    if (run_start_hook) run_start_hook();
    run_cached_interpreter();
  } else {
    pure_interpreter = 1;
    pure_prepare(0xA4000040);
    if (run_start_hook) run_start_hook();
    run_pure_interpreter();
  }

  r4300.count_total += r4300.cop0[CP0_COUNT];
  register_dump();
  if (core != CORE_PURE_INTERPRETER) release_page_blocks();
  recompiler_mode = 0;
  clear_events();
  // The trace file is complete when the run ends; a restart goes on with it.
  if (!run_state.restart_pending.load()) {
    trace_stop();
    if (shell_hooks.stop_movie_and_capture) shell_hooks.stop_movie_and_capture();
    if (shell_hooks.stop_capture) shell_hooks.stop_capture();
  }
}
