// Placeholder until the COP0 operations land.
#include <cstdio>

#include "core/emu/run_state.h"
#include "core/r4300/cop0.h"
#include "core/r4300/state.h"

void pure_COP0() {
  std::printf("NI:%x\n", r4300.op);
  request_stop();
}
