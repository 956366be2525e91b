// The R4300 processor state: one instance shared by every core, the
// savestates and the scripts. It lives in the low arena so generated code
// can name its fields by absolute address.
#pragma once
#include <cstdint>

#include "recompiler/records.h"

struct TlbEntry {
  uint16_t mask;
  uint32_t vpn2;
  uint8_t g;
  uint8_t asid;
  uint32_t pfn_even;
  uint8_t c_even, d_even, v_even;
  uint32_t pfn_odd;
  uint8_t c_odd, d_odd, v_odd;
  uint32_t start_even, end_even;
  uint32_t phys_even;
  uint32_t start_odd, end_odd;
  uint32_t phys_odd;
};

// COP0 register numbers.
enum Cop0Reg : unsigned {
  CP0_INDEX = 0, CP0_RANDOM = 1, CP0_ENTRYLO0 = 2, CP0_ENTRYLO1 = 3, CP0_CONTEXT = 4,
  CP0_PAGEMASK = 5, CP0_WIRED = 6, CP0_BADVADDR = 8, CP0_COUNT = 9, CP0_ENTRYHI = 10,
  CP0_COMPARE = 11, CP0_STATUS = 12, CP0_CAUSE = 13, CP0_EPC = 14, CP0_PREVID = 15,
  CP0_CONFIG = 16, CP0_LLADDR = 17, CP0_WATCHLO = 18, CP0_WATCHHI = 19, CP0_XCONTEXT = 20,
  CP0_ECC = 26, CP0_CACHEERR = 27, CP0_TAGLO = 28, CP0_TAGHI = 29, CP0_ERROREPC = 30,
};

struct R4300State {
  int64_t gpr[32];   // GPR 0 always reads as 0
  int64_t hi;
  int64_t lo;
  uint32_t ll_bit;
  uint32_t cop0[32];

  // FPU register words; views are byte pointers into fgr (no aliasing of
  // uint64_t storage through float*/double*). See core/r4300/cop1.h.
  uint64_t fgr[32];
  unsigned char* fpr_s[32];  // single / word view of register i
  unsigned char* fpr_d[32];  // double / long view of register i
  uint32_t fcr0;
  uint32_t fcr31;

  TlbEntry tlb[32];

  InstrRecord* PC;            // record of the instruction about to run
  uint32_t interp_addr;       // pure interpreter fetch address
  uint32_t last_addr;         // count charged up to here
  uint32_t delay_slot;        // 1 while a delay-slot instruction runs
  uint32_t skip_jump;         // deferred jump target after a delay-slot exception; 0 = none
  uint32_t jump_to_address;   // block change argument for the block cores
  uint32_t next_interrupt;    // next-interrupt count
  uint32_t op;                // current instruction word (pure interpreter)
  uint64_t count_total;       // running total of Count across writes
};

extern R4300State& r4300;

// Page lookup tables of the TLB: 1,048,576 entries each, indexed by virtual
// address >> 12; 0 = no mapping, else 0x80000000 | physical page.
extern uint32_t* tlb_lut_r;
extern uint32_t* tlb_lut_w;

// Zero the whole processor state (registers, TLB, lookup tables) and set the
// FR = 1 register views. The boot values are the run loop's.
void r4300_reset_state();
