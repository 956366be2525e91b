/*
 * Peeks at the delay slot word without side effects and, when it is zero, moves the count towards
 * the next event.
 */
#include "core/r4300/branch_flow.h"

#include "memory/memory.h"

void (*branch_completed_hook)();

bool word_is_zero(uint32_t a) {
  if (a < 0x80000000 || a >= 0xC0000000) {
    const uint32_t e = tlb_lut_r[a >> 12];
    if (!e) return false;
    a = (e & 0xFFFFF000) | (a & 0xFFF);
  }
  const uint32_t seg = a & 0xDFFFFFFF;  // KSEG1 onto KSEG0
  if (seg >= 0x80000000 && seg < 0x80000000 + kRdramSize) return rdram[(seg & 0x7FFFFF) >> 2] == 0;
  if (seg >= 0x84000000 && seg < 0x84001000) return SP_DMEM[(seg & 0xFFF) >> 2] == 0;
  return false;
}

bool idle_skip(uint32_t addr) {
  if (!word_is_zero(addr + 4)) return false;
  sync_count();
  // Signed, so an overdue event gives a negative distance and no skip.
  const int32_t skip = int32_t(r4300.next_interrupt - r4300.cop0[CP0_COUNT]);
  if (skip > 3) {
    // A lead of 11 adds 8; the 3 left make the next pass run the branch normally.
    r4300.cop0[CP0_COUNT] += uint32_t(skip) & ~3u;
    return true;
  }
  return false;
}
