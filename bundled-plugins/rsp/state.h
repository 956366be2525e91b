// The RSP as the interpreter holds it: the scalar unit's registers and PC,
// the vector unit's registers, accumulators and flags, the divide unit, and
// the machine the plug-in was given (RspInfo).
//
// Vector registers hold eight 16-bit elements; element 0 is the most
// significant (the first in memory order). Byte b of a register (0..15, as
// the loads and stores count) is the high byte of element b / 2 when b is
// even and its low byte when b is odd. Flags are kept one lane per element,
// 0 or 0xFFFF, so the SIMD code can use them as masks.
#pragma once
#include <cstdint>

#include "plugins/plugin_api.h"

struct VReg {
  alignas(16) uint16_t e[8];
};

struct RspState {
  uint32_t gpr[32];
  uint32_t pc;       // the instruction about to run (IMEM offset, 0..0xFFC)
  uint32_t next_pc;  // the one after it; a taken branch replaces it
  uint32_t inst;     // the instruction being run
  bool halted;       // set by BREAK or a halt written through COP0

  VReg vr[32];
  VReg acc_h, acc_m, acc_l;  // accumulator bits 47..32, 31..16, 15..0
  VReg vco_lo, vco_hi;       // VCO: carry / sign (bits 0-7), not-equal (bits 8-15)
  VReg vcc_lo, vcc_hi;       // VCC: less-or-equal / compare (bits 0-7), greater-or-equal (8-15)
  VReg vce;                  // VCE: the compare extension (bits 0-7)

  int32_t div_in;   // high half loaded by VRCPH/VRSQH
  int32_t div_out;  // high half of the last reciprocal
  bool div_dp;      // VRCPH/VRSQH loaded div_in for the next low form

  // A single-register vector load and what its register held before:
  // `loaded_*` the one the instruction just ahead made (-1: none), as the
  // running instruction sees it; `loading_*` the running instruction's own,
  // for the next one. Only the reserved accumulator codes read a register
  // so (vu_scalar.cpp).
  int32_t loaded_reg, loading_reg;
  VReg loaded_before, loading_before;
};

extern RspState rsp;
extern RspInfo rsp_info;
// Instructions run since the plug-in was loaded (for the benchmark).
extern uint64_t rsp_instructions;

// Instruction fields of rsp.inst.
inline uint32_t inst_rs() { return (rsp.inst >> 21) & 31; }
inline uint32_t inst_rt() { return (rsp.inst >> 16) & 31; }
inline uint32_t inst_rd() { return (rsp.inst >> 11) & 31; }
inline uint32_t inst_sa() { return (rsp.inst >> 6) & 31; }
inline int32_t inst_simm() { return int16_t(rsp.inst & 0xFFFF); }
inline uint32_t inst_uimm() { return rsp.inst & 0xFFFF; }
// Vector computational form: COP2 | 1 | e | vt | vs | vd | funct.
inline uint32_t vec_e() { return (rsp.inst >> 21) & 15; }
inline uint32_t vec_vt() { return (rsp.inst >> 16) & 31; }
inline uint32_t vec_vs() { return (rsp.inst >> 11) & 31; }
inline uint32_t vec_vd() { return (rsp.inst >> 6) & 31; }

// Data memory bytes by RSP address (wrapping at 4 KB); the memories are
// 32-bit words in host order, so byte A lies at offset A ^ 3.
inline uint8_t dmem_read8(uint32_t addr) { return rsp_info.dmem[(addr & 0xFFF) ^ 3]; }
inline void dmem_write8(uint32_t addr, uint8_t v) { rsp_info.dmem[(addr & 0xFFF) ^ 3] = v; }

// Byte b (0..15) of a vector register, in memory order.
inline uint8_t vreg_byte(const VReg& r, uint32_t b) {
  return uint8_t(r.e[(b >> 1) & 7] >> ((b & 1) ? 0 : 8));
}
inline void vreg_set_byte(VReg& r, uint32_t b, uint8_t v) {
  uint16_t& e = r.e[(b >> 1) & 7];
  e = (b & 1) ? uint16_t((e & 0xFF00) | v) : uint16_t((e & 0x00FF) | (v << 8));
}

// Clears the machine state for a new plug-in session.
void rsp_reset();
