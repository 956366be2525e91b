// COP0 operations of the pure interpreter.
#include "core/r4300/cop0.h"
#include "core/r4300/pure_ops.h"
#include "core/r4300/state.h"
#include "core/r4300/tlb.h"

namespace {

void advance() { r4300.interp_addr += 4; }

}  // namespace

void pure_MFC0() {
  cop0_mfc0();
  advance();
}
void pure_DMFC0() { pure_MFC0(); }
// No advance() afterwards: cop0_mtc0 already makes the step, and a second would skip an
// instruction.
void pure_MTC0() { cop0_mtc0(advance); }
void pure_DMTC0() { cop0_mtc0(advance); }
void pure_TLBR() {
  tlb_read();
  advance();
}
void pure_TLBWI() {
  // False because this core keeps no decoded pages that must follow the mapping.
  tlb_write_index(false);
  advance();
}
void pure_TLBWR() {
  tlb_write_random(false);
  advance();
}
void pure_TLBP() {
  tlb_probe();
  advance();
}
// Adding 4 here would skip the instruction at the return address.
void pure_ERET() { cop0_eret(); }
