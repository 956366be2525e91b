/*
 * Allocates the shared processor state and both TLB page tables from the low arena during static
 * initialisation, and resets all three together.
 */
#include "core/r4300/state.h"

#include <cstring>

#include "platform/low_arena.h"

R4300State& r4300 = *low_arena_new<R4300State>();
uint32_t* tlb_lut_r = static_cast<uint32_t*>(low_arena_alloc(0x100000 * sizeof(uint32_t)));
uint32_t* tlb_lut_w = static_cast<uint32_t*>(low_arena_alloc(0x100000 * sizeof(uint32_t)));

void r4300_reset_state() {
  std::memset(&r4300, 0, sizeof r4300);
  std::memset(tlb_lut_r, 0, 0x100000 * sizeof(uint32_t));
  std::memset(tlb_lut_w, 0, 0x100000 * sizeof(uint32_t));
  for (int i = 0; i < 32; ++i) {
    // The memset nulled these views; each register's two views now start at its own 64-bit word.
    r4300.fpr_s[i] = reinterpret_cast<unsigned char*>(&r4300.fgr[i]);
    r4300.fpr_d[i] = reinterpret_cast<unsigned char*>(&r4300.fgr[i]);
  }
}
