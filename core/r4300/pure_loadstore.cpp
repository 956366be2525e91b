// Pure interpreter: loads and stores. The fetch address moves on before the
// access, so a TLB miss takes EPC as the following address minus 4.
#include "core/r4300/integer_ops.h"
#include "core/r4300/pure_ops.h"

#define TARVANE_PURE_DEFINE(n)           \
  void pure_##n() {                      \
    r4300.interp_addr += 4;              \
    intops::n(*r4300.PC);                \
  }
TARVANE_PURE_MEMORY(TARVANE_PURE_DEFINE)
#undef TARVANE_PURE_DEFINE
