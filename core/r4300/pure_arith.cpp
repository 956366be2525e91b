// Pure interpreter: arithmetic, logic, shifts, HI/LO, multiply and divide,
// traps and the system instructions without a change of flow.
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

// A trap that is taken leaves EPC at the trap itself.
#define TARVANE_PURE_DEFINE(n)             \
  void pure_##n() {                        \
    if (intops::n(*r4300.PC))              \
      take_exception(EXC_TRAP);            \
    else                                   \
      r4300.interp_addr += 4;              \
  }
TARVANE_PURE_TRAPS(TARVANE_PURE_DEFINE)
#undef TARVANE_PURE_DEFINE

// The exceptions of SYSCALL, BREAK and the reserved encodings: the fetch
// address is not advanced first, so EPC is the instruction's own address.
void pure_SYSCALL() { take_exception(EXC_SYSCALL); }
void pure_BREAK() { take_exception(EXC_BREAKPOINT); }
void pure_RESERVED() { take_exception(EXC_RESERVED); }
void pure_COP2() { cop2_instruction(); }

void pure_SYNC() {
  if (r4300.op == 0x0000054F && pure_sync_breakpoint_hook) {
    pure_sync_breakpoint_hook();
    return;
  }
  r4300.interp_addr += 4;
}

// CACHE and the COP0 functions the console ignores.
void pure_NOP() { r4300.interp_addr += 4; }
