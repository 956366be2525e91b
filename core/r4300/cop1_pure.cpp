// Placeholder until the FPU operations land.
#include <cstdio>

#include "core/emu/run_state.h"
#include "core/r4300/cop1.h"
#include "core/r4300/state.h"

namespace {
void not_yet() {
  std::printf("NI:%x\n", r4300.op);
  request_stop();
}
}  // namespace

void pure_COP1() { not_yet(); }
void pure_LWC1() { not_yet(); }
void pure_LDC1() { not_yet(); }
void pure_SWC1() { not_yet(); }
void pure_SDC1() { not_yet(); }
void remap_fpu_views(bool) {}
void set_fpu_rounding_from_fcr31() {}
