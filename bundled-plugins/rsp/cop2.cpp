// COP2 as the scalar unit reaches it: moves between the units and the
// dispatch of the computational instructions.
#include "cop2.h"

#include "vu.h"

namespace {

// VCO and VCC read as 16 bits (lane i in bit i and bit 8 + i) sign-extended;
// VCE as 8 bits.
uint32_t flags_word(const VReg& lo, const VReg* hi) {
  uint32_t v = 0;
  for (int i = 0; i < 8; ++i) {
    if (lo.e[i]) v |= 1u << i;
    if (hi && hi->e[i]) v |= 0x100u << i;
  }
  return hi ? uint32_t(int32_t(int16_t(v))) : v;
}
void set_flags(VReg& lo, VReg* hi, uint32_t v) {
  for (int i = 0; i < 8; ++i) {
    lo.e[i] = (v >> i) & 1 ? 0xFFFF : 0;
    if (hi) hi->e[i] = (v >> (8 + i)) & 1 ? 0xFFFF : 0;
  }
}

uint32_t& rt_reg() { return rsp.gpr[inst_rt()]; }
uint32_t move_element() { return (rsp.inst >> 7) & 15; }

// MFC2: two bytes of vd from the element's byte on (wrapping in the
// register), sign-extended.
void mfc2() {
  const VReg& v = rsp.vr[inst_rd()];
  const uint32_t e = move_element();
  rt_reg() = uint32_t(int32_t(int16_t((vreg_byte(v, e) << 8) | vreg_byte(v, (e + 1) & 15))));
}
// MTC2: the low 16 bits to the element's byte and the next one (none past
// byte 15).
void mtc2() {
  VReg& v = rsp.vr[inst_rd()];
  const uint32_t e = move_element(), value = rt_reg();
  vreg_set_byte(v, e, uint8_t(value >> 8));
  if (e < 15) vreg_set_byte(v, e + 1, uint8_t(value));
}
void cfc2() {
  switch (inst_rd() & 3) {
    case 0: rt_reg() = flags_word(rsp.vco_lo, &rsp.vco_hi); break;
    case 1: rt_reg() = flags_word(rsp.vcc_lo, &rsp.vcc_hi); break;
    default: rt_reg() = flags_word(rsp.vce, nullptr); break;
  }
}
void ctc2() {
  switch (inst_rd() & 3) {
    case 0: set_flags(rsp.vco_lo, &rsp.vco_hi, rt_reg()); break;
    case 1: set_flags(rsp.vcc_lo, &rsp.vcc_hi, rt_reg()); break;
    default: set_flags(rsp.vce, nullptr, rt_reg()); break;
  }
}

}  // namespace

void cop2_op() {
  const uint32_t rs = inst_rs();
  if (rs & 0x10) {
    vu_ops[rsp.inst & 63]();
    return;
  }
  switch (rs) {
    case 0x00: mfc2(); break;
    case 0x02: cfc2(); break;
    case 0x04: mtc2(); break;
    case 0x06: ctc2(); break;
    default: break;
  }
}
