// COP0 table of the pure interpreter (main-table entry 16).
#include <cstdio>

#include "core/emu/run_state.h"
#include "core/r4300/cop0.h"
#include "core/r4300/state.h"
#include "core/r4300/tlb.h"

namespace {

void advance() { r4300.interp_addr += 4; }

void not_implemented() {
  std::printf("NI:%x\n", r4300.op);
  request_stop();
}

void tlb_table() {
  switch (r4300.op & 0x3F) {
    case 1: tlb_read(); advance(); break;
    case 2: tlb_write_index(false); advance(); break;
    case 6: tlb_write_random(false); advance(); break;
    case 8: tlb_probe(); advance(); break;
    case 24: cop0_eret(); break;
    default: not_implemented(); break;
  }
}

}  // namespace

void pure_COP0() {
  switch ((r4300.op >> 21) & 0x1F) {
    case 0: cop0_mfc0(); advance(); break;
    case 4: cop0_mtc0(advance); break;
    case 16: tlb_table(); break;
    default: not_implemented(); break;
  }
}
