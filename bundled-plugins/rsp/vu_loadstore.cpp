// LWC2 and SWC2: the vector loads and stores. Form: base (rs), vt (rt),
// kind (bits 11-15), element (bits 7-10), offset (bits 0-6, signed, in
// units of the access size). Data memory wraps at 4 KB. Loads stop at the
// end of the register; stores wrap around inside it.
#include "cop2.h"
#include "vu.h"

namespace {

uint32_t ls_element() { return (rsp.inst >> 7) & 15; }
VReg& ls_reg() { return rsp.vr[inst_rt()]; }
uint32_t ls_address(uint32_t size) {
  const int32_t offset = int32_t(rsp.inst << 25) >> 25;
  return rsp.gpr[inst_rs()] + uint32_t(offset) * size;
}

// ---- loads ----

// LBV, LSV, LLV, LDV: `size` bytes from the address into the element's
// byte on.
void load_bytes(uint32_t size) {
  uint32_t addr = ls_address(size);
  VReg& v = ls_reg();
  const uint32_t e = ls_element();
  for (uint32_t b = e; b < e + size && b < 16; ++b) vreg_set_byte(v, b, dmem_read8(addr++));
}
void lbv() { load_bytes(1); }
void lsv() { load_bytes(2); }
void llv() { load_bytes(4); }
void ldv() { load_bytes(8); }

// LQV: from the address to the end of its 16-byte line.
void lqv() {
  uint32_t addr = ls_address(16);
  VReg& v = ls_reg();
  const uint32_t e = ls_element();
  const uint32_t end = e + 16 - (addr & 15);
  for (uint32_t b = e; b < end && b < 16; ++b) vreg_set_byte(v, b, dmem_read8(addr++));
}

// LRV: the start of the line up to the address, into the end of the
// register (shifted left by the element).
void lrv() {
  const uint32_t a = ls_address(16);
  VReg& v = ls_reg();
  uint32_t addr = a & ~15u;
  for (uint32_t b = 16 - (a & 15) + ls_element(); b < 16; ++b) vreg_set_byte(v, b, dmem_read8(addr++));
}

// LPV, LUV, LHV: one byte per element from the 16 bytes from the 8-byte
// aligned address, `step` bytes apart, as bits 15..8 (LPV) or 14..7.
void load_packed(uint32_t step, int shift) {
  const uint32_t a = ls_address(step == 2 ? 16 : 8);
  const uint32_t line = a & ~7u;
  const uint32_t index = (a & 7) - ls_element();
  VReg& v = ls_reg();
  for (uint32_t i = 0; i < 8; ++i) v.e[i] = uint16_t(dmem_read8(line + ((index + i * step) & 15)) << shift);
}
void lpv() { load_packed(1, 8); }
void luv() { load_packed(1, 7); }
void lhv() { load_packed(2, 7); }

// LFV: every fourth byte into four elements, twice, as bits 14..7; only
// the element's eight bytes on are written.
void lfv() {
  const uint32_t a = ls_address(16);
  const uint32_t line = a & ~7u;
  const uint32_t e = ls_element();
  const uint32_t index = (a & 7) - e;
  VReg tmp;
  for (uint32_t i = 0; i < 4; ++i) {
    tmp.e[i] = uint16_t(dmem_read8(line + ((index + i * 4) & 15)) << 7);
    tmp.e[i + 4] = uint16_t(dmem_read8(line + ((index + i * 4 + 8) & 15)) << 7);
  }
  VReg& v = ls_reg();
  for (uint32_t b = e; b < e + 8 && b < 16; ++b) vreg_set_byte(v, b, vreg_byte(tmp, b));
}

// LWV does not exist on this unit: function code 10 of LWC2 loads nothing
// (its store SWV does exist).

// LTV: eight 16-bit elements of the line into eight registers (vt rounded
// down to a multiple of 8 on), element i into register (e / 2 + i) mod 8,
// reading from the element's byte of the line on, wrapping in the line.
void ltv() {
  const uint32_t a = ls_address(16);
  const uint32_t line = a & ~7u;
  const uint32_t e = ls_element();
  uint32_t at = (e + (a & 8)) & 15;
  const uint32_t base = inst_rt() & ~7u;
  uint32_t reg = e >> 1;
  for (uint32_t i = 0; i < 8; ++i) {
    VReg& v = rsp.vr[base + reg];
    vreg_set_byte(v, i * 2, dmem_read8(line + at));
    at = (at + 1) & 15;
    vreg_set_byte(v, i * 2 + 1, dmem_read8(line + at));
    at = (at + 1) & 15;
    reg = (reg + 1) & 7;
  }
}

// ---- stores ----

// SBV, SSV, SLV, SDV, and SQV/SRV through store_run: bytes of the register
// from `first` on, wrapping inside it.
void store_run(uint32_t addr, uint32_t first, uint32_t count) {
  const VReg& v = ls_reg();
  for (uint32_t i = 0; i < count; ++i) dmem_write8(addr + i, vreg_byte(v, (first + i) & 15));
}
void sbv() { store_run(ls_address(1), ls_element(), 1); }
void ssv() { store_run(ls_address(2), ls_element(), 2); }
void slv() { store_run(ls_address(4), ls_element(), 4); }
void sdv() { store_run(ls_address(8), ls_element(), 8); }
// SQV: from the address to the end of its line.
void sqv() {
  const uint32_t a = ls_address(16);
  store_run(a, ls_element(), 16 - (a & 15));
}
// SRV: the line's start up to the address, from the register's end.
void srv() {
  const uint32_t a = ls_address(16);
  const uint32_t n = a & 15;
  store_run(a & ~15u, ls_element() + 16 - n, n);
}

// SPV, SUV: eight bytes, one per element: the element's bits 15..8 (SPV)
// or 14..7 (SUV); past the eighth the two forms swap.
void store_packed(bool unsigned_form) {
  const uint32_t addr = ls_address(8);
  const VReg& v = ls_reg();
  const uint32_t e = ls_element();
  for (uint32_t i = 0; i < 8; ++i) {
    const uint32_t k = e + i;
    const bool high = ((k & 15) < 8) != unsigned_form;
    const uint16_t x = v.e[k & 7];
    dmem_write8(addr + i, uint8_t(high ? x >> 8 : x >> 7));
  }
}
void spv() { store_packed(false); }
void suv() { store_packed(true); }

// SHV: bits 14..7 of the 16-bit value at each even byte from the element,
// every other byte of the 16 from the aligned address.
void shv() {
  const uint32_t a = ls_address(16);
  const uint32_t line = a & ~7u, index = a & 7;
  const VReg& v = ls_reg();
  const uint32_t e = ls_element();
  for (uint32_t i = 0; i < 8; ++i) {
    const uint32_t b = e + i * 2;
    const uint8_t value = uint8_t((vreg_byte(v, b & 15) << 1) | (vreg_byte(v, (b + 1) & 15) >> 7));
    dmem_write8(line + ((index + i * 2) & 15), value);
  }
}

// SFV: four elements' bits 14..7, every fourth byte; which four depends on
// the element (other elements store zeros).
void sfv() {
  static const int8_t lanes[16][4] = {
      {0, 1, 2, 3}, {6, 7, 4, 5}, {-1}, {-1}, {1, 2, 3, 0}, {7, 4, 5, 6}, {-1}, {-1},
      {4, 5, 6, 7}, {-1}, {-1}, {3, 0, 1, 2}, {5, 6, 7, 4}, {-1}, {-1}, {0, 1, 2, 3},
  };
  const uint32_t a = ls_address(16);
  const uint32_t line = a & ~7u, index = a & 7;
  const VReg& v = ls_reg();
  const int8_t* l = lanes[ls_element()];
  for (uint32_t i = 0; i < 4; ++i) {
    const uint8_t value = l[0] < 0 ? 0 : uint8_t(v.e[l[i]] >> 7);
    dmem_write8(line + ((index + i * 4) & 15), value);
  }
}

// SWV: the sixteen bytes from the element on, wrapping in the register,
// into the 16 bytes from the aligned address, from its offset on.
void swv() {
  const uint32_t a = ls_address(16);
  const uint32_t line = a & ~7u;
  uint32_t at = a & 7;
  const VReg& v = ls_reg();
  const uint32_t e = ls_element();
  for (uint32_t b = e; b < e + 16; ++b) {
    dmem_write8(line + (at & 15), vreg_byte(v, b & 15));
    ++at;
  }
}

// STV: element i of register (e / 2 + i) mod 8 of the group, written as
// the line's element i shifted by the element.
void stv() {
  const uint32_t a = ls_address(16);
  const uint32_t line = a & ~7u;
  const uint32_t e = ls_element() & ~1u;
  uint32_t at = (a & 7) - e;
  uint32_t byte = 16 - e;
  const uint32_t base = inst_rt() & ~7u;
  for (uint32_t r = 0; r < 8; ++r) {
    const VReg& v = rsp.vr[base + r];
    dmem_write8(line + (at++ & 15), vreg_byte(v, byte++ & 15));
    dmem_write8(line + (at++ & 15), vreg_byte(v, byte++ & 15));
  }
}

void none() {}

using Op = void (*)();
const Op loads[32] = {lbv,  lsv,  llv,  ldv,  lqv,  lrv,  lpv,  luv,  lhv,  lfv,  none,
                      ltv,  none, none, none, none, none, none, none, none, none, none,
                      none, none, none, none, none, none, none, none, none, none};
const Op stores[32] = {sbv,  ssv,  slv,  sdv,  sqv,  srv,  spv,  suv,  shv,  sfv,  swv,
                       stv,  none, none, none, none, none, none, none, none, none, none,
                       none, none, none, none, none, none, none, none, none, none};

}  // namespace

void lwc2_op() {
  const uint32_t kind = inst_rd();
  // Keeps what a single-register load overwrites for the instruction after
  // it (LTV writes a group of eight and is not kept).
  if (kind != 11) {
    rsp.loading_reg = int32_t(inst_rt());
    rsp.loading_before = rsp.vr[inst_rt()];
  }
  loads[kind]();
}
void swc2_op() { stores[inst_rd()](); }
