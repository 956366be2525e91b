// Placeholder until the exception and TLB code lands: translation through
// the lookup tables, misses stop the run.
#include "core/r4300/exception.h"

#include <cstdio>

#include "core/emu/run_state.h"
#include "core/r4300/state.h"

void enter_general_exception() { request_stop(); }
void tlb_miss_exception(int, uint32_t) { request_stop(); }
uint32_t translate_address(int kind, uint32_t a) {
  uint32_t e = (kind == TLB_STORE ? tlb_lut_w : tlb_lut_r)[a >> 12];
  if (!e) {
    tlb_miss_exception(kind, a);
    return 0;
  }
  return (e & 0xFFFFF000) | (a & 0xFFF);
}
bool check_cop1_usable() { return (r4300.cop0[CP0_STATUS] & 0x20000000) != 0; }
