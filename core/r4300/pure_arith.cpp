// Pure interpreter: arithmetic, logic, shifts, HI/LO, multiply and divide,
// and the system instructions without a change of flow.
#include <cstdio>

#include "core/emu/run_state.h"
#include "core/r4300/exception.h"
#include "core/r4300/integer_ops.h"
#include "core/r4300/pure_ops.h"

#define TARVANE_PURE_DEFINE(n)           \
  void pure_##n() {                      \
    intops::n(*r4300.PC);                \
    r4300.interp_addr += 4;              \
  }
TARVANE_PURE_ARITH(TARVANE_PURE_DEFINE)
#undef TARVANE_PURE_DEFINE

// A trap the emulator does not raise: equal operands end the run.
void pure_TEQ() {
  if (*r4300.PC->f.r.rs == *r4300.PC->f.r.rt) {
    std::printf("trap exception in teq\n");
    request_stop();
  }
  r4300.interp_addr += 4;
}

// EPC is the SYSCALL itself: the fetch address is not advanced first.
void pure_SYSCALL() {
  r4300.cop0[CP0_CAUSE] = 0x20;
  enter_general_exception();
}

void pure_SYNC() {
  if (r4300.op == 0x0000054F && pure_sync_breakpoint_hook) {
    pure_sync_breakpoint_hook();
    return;
  }
  r4300.interp_addr += 4;
}

void pure_CACHE() { r4300.interp_addr += 4; }
