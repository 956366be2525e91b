// Run-state words shared by the window, emulation, sound and close threads.
// Each is a 32-bit atomic polled by its readers; relaxed order for plain
// requests, acquire/release where a flag publishes data.
#pragma once
#include <atomic>
#include <cstdint>

struct RunState {
  std::atomic<uint32_t> emulation_running{0};
  std::atomic<uint32_t> emulation_paused{0};
  std::atomic<uint32_t> stop{0};                 // stop request
  std::atomic<uint32_t> frame_advance{0};        // frame-advance request
  std::atomic<uint32_t> fast_forward{1};         // 1 normally, 0 while held
  std::atomic<uint32_t> script_speed_max{0};
  std::atomic<uint32_t> savestate_request{0};    // bit 0 save, bit 1 load
  std::atomic<uint32_t> restart_request{0};
  std::atomic<uint32_t> wipe_saves{0};
  std::atomic<uint32_t> restart_pending{0};
  std::atomic<uint32_t> restart_done{0};
  std::atomic<uint32_t> exit_requested{0};
  std::atomic<uint32_t> full_screen{0};
  std::atomic<uint32_t> pause_serial{0};         // counts the pauses asked for
  std::atomic<uint32_t> parked{0};               // in the pause loop: the pause_serial it serves; else 0
};
static_assert(sizeof(std::atomic<uint32_t>) == 4 && std::atomic<uint32_t>::is_always_lock_free);

extern RunState run_state;

inline bool stop_requested() { return run_state.stop.load(std::memory_order_relaxed) != 0; }
// A word in the low arena that generated code polls after each operation
// it calls: set with every stop request, cleared by the recompiler.
extern uint32_t* const core_attention;
inline void request_stop() {
  run_state.stop.store(1, std::memory_order_relaxed);
  __atomic_store_n(core_attention, 1, __ATOMIC_RELAXED);
}

// Core selector values and the derived flags (kept after a run ends).
enum CoreKind : int { CORE_INTERPRETER = 0, CORE_RECOMPILER = 1, CORE_PURE_INTERPRETER = 2 };
extern int core_selector;
extern uint32_t recompiler_mode;   // 1 while the recompiler runs
extern uint32_t pure_interpreter;  // 1 only for the pure interpreter
// The selected core is one of the interpreters and no recompiler runs: what
// the trace logger and the marker and execution breakpoints need.
inline bool interpreter_core_in_use() {
  return !recompiler_mode && core_selector != CORE_RECOMPILER;
}
