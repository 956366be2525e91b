// Scalar implementation of every vector computational instruction, lane by
// lane. The accumulator is a 48-bit two's complement number per lane.
#include <cstring>

#include "vu.h"

const uint8_t vu_select_lanes[16][8] = {
    {0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2, 3, 4, 5, 6, 7},  // whole vector
    {0, 0, 2, 2, 4, 4, 6, 6}, {1, 1, 3, 3, 5, 5, 7, 7},  // quarters
    {0, 0, 0, 0, 4, 4, 4, 4}, {1, 1, 1, 1, 5, 5, 5, 5},  // halves
    {2, 2, 2, 2, 6, 6, 6, 6}, {3, 3, 3, 3, 7, 7, 7, 7},
    {0, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1, 1, 1},  // one element
    {2, 2, 2, 2, 2, 2, 2, 2}, {3, 3, 3, 3, 3, 3, 3, 3},
    {4, 4, 4, 4, 4, 4, 4, 4}, {5, 5, 5, 5, 5, 5, 5, 5},
    {6, 6, 6, 6, 6, 6, 6, 6}, {7, 7, 7, 7, 7, 7, 7, 7},
};

namespace {

// The operands of one instruction, copied before vd is written (vd may be
// vs or vt).
struct Operands {
  VReg s, t;  // vs, and vt after element selection
  VReg d;     // the result, stored into vd at the end
};

Operands operands() {
  Operands o;
  o.s = rsp.vr[vec_vs()];
  const VReg& t = rsp.vr[vec_vt()];
  const uint8_t* lanes = vu_select_lanes[vec_e()];
  for (int i = 0; i < 8; ++i) o.t.e[i] = t.e[lanes[i]];
  return o;
}
void finish(const Operands& o) { rsp.vr[vec_vd()] = o.d; }

int16_t s16(uint16_t v) { return int16_t(v); }

int64_t acc(int i) {
  const uint64_t v = (uint64_t(rsp.acc_h.e[i]) << 32) | (uint64_t(rsp.acc_m.e[i]) << 16) | rsp.acc_l.e[i];
  return int64_t(v << 16) >> 16;
}
void set_acc(int i, int64_t v) {
  rsp.acc_h.e[i] = uint16_t(uint64_t(v) >> 32);
  rsp.acc_m.e[i] = uint16_t(uint64_t(v) >> 16);
  rsp.acc_l.e[i] = uint16_t(v);
}
// Accumulator bits 47..16 as a signed number.
int32_t acc_high_mid(int i) { return int32_t((uint32_t(rsp.acc_h.e[i]) << 16) | rsp.acc_m.e[i]); }

uint16_t clamp16(int32_t v) { return uint16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }
// Bits 47..16 saturated to a signed 16-bit number.
uint16_t clamp_signed(int i) { return clamp16(acc_high_mid(i)); }
// Bits 47..16 saturated to 0..0x7FFF, and 0xFFFF above.
uint16_t clamp_unsigned(int i) {
  const int32_t v = acc_high_mid(i);
  return v < 0 ? 0 : v > 32767 ? 0xFFFF : uint16_t(v);
}
// Bits 15..0 when bits 47..16 hold a signed 16-bit number; 0 below, 0xFFFF above.
uint16_t clamp_low(int i) {
  const int32_t v = acc_high_mid(i);
  return v < -32768 ? 0 : v > 32767 ? 0xFFFF : rsp.acc_l.e[i];
}

enum class Out { Signed, Unsigned, Low };
uint16_t result(int i, Out out) {
  return out == Out::Signed ? clamp_signed(i) : out == Out::Unsigned ? clamp_unsigned(i) : clamp_low(i);
}

// ---- multiply ----
// Product of one lane, by operand signedness and the shift into the accumulator.
enum class Mul { Fraction, LowLow, HighLow, LowHigh, HighHigh };
int64_t product(Mul m, uint16_t s, uint16_t t) {
  switch (m) {
    case Mul::Fraction: return int64_t(s16(s)) * s16(t) * 2;
    case Mul::LowLow: return int64_t((uint32_t(s) * t) >> 16);
    case Mul::HighLow: return int64_t(s16(s)) * t;
    case Mul::LowHigh: return int64_t(s) * s16(t);
    default: return (int64_t(s16(s)) * s16(t)) * 65536;
  }
}

void multiply(Mul m, bool accumulate, int64_t round, Out out) {
  Operands o = operands();
  for (int i = 0; i < 8; ++i) {
    const int64_t p = product(m, o.s.e[i], o.t.e[i]);
    set_acc(i, (accumulate ? acc(i) : round) + p);
    o.d.e[i] = result(i, out);
  }
  finish(o);
}

void vmulf() { multiply(Mul::Fraction, false, 0x8000, Out::Signed); }
void vmulu() { multiply(Mul::Fraction, false, 0x8000, Out::Unsigned); }
void vmudl() { multiply(Mul::LowLow, false, 0, Out::Low); }
void vmudm() { multiply(Mul::HighLow, false, 0, Out::Signed); }
void vmudn() { multiply(Mul::LowHigh, false, 0, Out::Low); }
void vmudh() { multiply(Mul::HighHigh, false, 0, Out::Signed); }
void vmacf() { multiply(Mul::Fraction, true, 0, Out::Signed); }
void vmacu() { multiply(Mul::Fraction, true, 0, Out::Unsigned); }
void vmadl() { multiply(Mul::LowLow, true, 0, Out::Low); }
void vmadm() { multiply(Mul::HighLow, true, 0, Out::Signed); }
void vmadn() { multiply(Mul::LowHigh, true, 0, Out::Low); }
void vmadh() { multiply(Mul::HighHigh, true, 0, Out::Signed); }

// VMULQ: the product, rounded towards zero for the 1/32 steps, goes to bits
// 47..16; the result is half of it, saturated, with the low 4 bits clear.
void vmulq() {
  Operands o = operands();
  for (int i = 0; i < 8; ++i) {
    int32_t p = int32_t(s16(o.s.e[i])) * s16(o.t.e[i]);
    if (p < 0) p += 31;
    set_acc(i, int64_t(p) * 65536);
    o.d.e[i] = uint16_t(clamp16(p >> 1) & 0xFFF0);
  }
  finish(o);
}

// VMACQ: makes bits 47..16 odd in their 1/32 step (towards zero), then
// the result as VMULQ.
void vmacq() {
  Operands o = operands();
  for (int i = 0; i < 8; ++i) {
    int32_t v = acc_high_mid(i);
    if (!(v & 32)) {
      if (v < 0) v += 32;
      else if (v > 0) v -= 32;
    }
    set_acc(i, int64_t(v) * 65536 + rsp.acc_l.e[i]);
    o.d.e[i] = uint16_t(clamp16(v >> 1) & 0xFFF0);
  }
  finish(o);
}

// VRNDP/VRNDN: add vt (or vt << 16 when bit 0 of the vs field is set) to a
// non-negative (VRNDP) or negative (VRNDN) accumulator.
void round_acc(bool negative) {
  Operands o = operands();
  const bool high = vec_vs() & 1;
  for (int i = 0; i < 8; ++i) {
    const int64_t t = high ? int64_t(s16(o.t.e[i])) * 65536 : s16(o.t.e[i]);
    const int64_t a = acc(i);
    if ((a < 0) == negative) set_acc(i, a + t);
    o.d.e[i] = clamp_signed(i);
  }
  finish(o);
}
void vrndp() { round_acc(false); }
void vrndn() { round_acc(true); }

// ---- add and subtract ----
void clear_vco() {
  std::memset(&rsp.vco_lo, 0, sizeof(VReg));
  std::memset(&rsp.vco_hi, 0, sizeof(VReg));
}

// VADD, VSUB: with the carry of VCO, saturated in vd, wrapped in the
// accumulator; VCO is cleared.
void add_sub(bool subtract) {
  Operands o = operands();
  for (int i = 0; i < 8; ++i) {
    const int32_t t = s16(o.t.e[i]) + (rsp.vco_lo.e[i] & 1);
    const int32_t r = subtract ? s16(o.s.e[i]) - t : s16(o.s.e[i]) + t;
    rsp.acc_l.e[i] = uint16_t(r);
    o.d.e[i] = clamp16(r);
  }
  clear_vco();
  finish(o);
}
void vadd() { add_sub(false); }
void vsub() { add_sub(true); }

// vt, 0 or -vt by the sign of vs; -(-32768) saturates in vd only.
void vabs() {
  Operands o = operands();
  for (int i = 0; i < 8; ++i) {
    const int16_t s = s16(o.s.e[i]);
    const int32_t t = s16(o.t.e[i]);
    const int32_t r = s < 0 ? -t : s == 0 ? 0 : t;
    rsp.acc_l.e[i] = uint16_t(r);
    o.d.e[i] = clamp16(r);
  }
  finish(o);
}

void vaddc() {
  Operands o = operands();
  for (int i = 0; i < 8; ++i) {
    const uint32_t r = uint32_t(o.s.e[i]) + o.t.e[i];
    rsp.acc_l.e[i] = o.d.e[i] = uint16_t(r);
    rsp.vco_lo.e[i] = (r >> 16) ? 0xFFFF : 0;
    rsp.vco_hi.e[i] = 0;
  }
  finish(o);
}

void vsubc() {
  Operands o = operands();
  for (int i = 0; i < 8; ++i) {
    const int32_t r = int32_t(o.s.e[i]) - int32_t(o.t.e[i]);
    rsp.acc_l.e[i] = o.d.e[i] = uint16_t(r);
    rsp.vco_lo.e[i] = r < 0 ? 0xFFFF : 0;
    rsp.vco_hi.e[i] = r != 0 ? 0xFFFF : 0;
  }
  finish(o);
}

// VSAR: element field 8, 9, 10 read accumulator bits 47..32, 31..16,
// 15..0; the others read 0. The accumulator is unchanged.
void vsar() {
  Operands o{};
  const uint32_t e = vec_e();
  const VReg* part = e == 8 ? &rsp.acc_h : e == 9 ? &rsp.acc_m : e == 10 ? &rsp.acc_l : nullptr;
  if (part) o.d = *part;
  finish(o);
}

// Unused function codes: the accumulator's low part receives vs + vt
// (wrapped, no carry), vd becomes 0.
void vzero() {
  Operands o = operands();
  for (int i = 0; i < 8; ++i) rsp.acc_l.e[i] = uint16_t(o.s.e[i] + o.t.e[i]);
  std::memset(&o.d, 0, sizeof o.d);
  finish(o);
}

// The unused codes beside VSAR (0x1C, 0x1E, 0x1F) and 0x3C-0x3F: vd becomes
// 0 and vt is added to the accumulator's low part. vt is read from the
// register file as it was before a load in the instruction just ahead: the
// unit does not wait for that load here as it does for the defined
// instructions.
void vzero_accumulate() {
  const uint32_t vt = vec_vt();
  const VReg& t = rsp.loaded_reg == int32_t(vt) ? rsp.loaded_before : rsp.vr[vt];
  const uint8_t* lanes = vu_select_lanes[vec_e()];
  for (int i = 0; i < 8; ++i) rsp.acc_l.e[i] = uint16_t(rsp.acc_l.e[i] + t.e[lanes[i]]);
  std::memset(&rsp.vr[vec_vd()], 0, sizeof(VReg));
}

void vnop() {}

// 0x3F: clears the accumulator's low part and leaves vd as it was.
void vnull() { std::memset(&rsp.acc_l, 0, sizeof(VReg)); }

// ---- select ----
uint16_t mask(bool b) { return b ? 0xFFFF : 0; }

enum class Cmp { Lt, Eq, Ne, Ge };
void compare(Cmp c) {
  Operands o = operands();
  for (int i = 0; i < 8; ++i) {
    const int16_t s = s16(o.s.e[i]), t = s16(o.t.e[i]);
    const bool carry = rsp.vco_lo.e[i], ne = rsp.vco_hi.e[i];
    bool r = false;
    switch (c) {
      case Cmp::Lt: r = s < t || (s == t && carry && ne); break;
      case Cmp::Eq: r = s == t && !ne; break;
      case Cmp::Ne: r = s != t || ne; break;
      case Cmp::Ge: r = s > t || (s == t && !(carry && ne)); break;
    }
    rsp.vcc_lo.e[i] = mask(r);
    rsp.vcc_hi.e[i] = 0;
    rsp.acc_l.e[i] = o.d.e[i] = r ? o.s.e[i] : o.t.e[i];
  }
  clear_vco();
  finish(o);
}
void vlt() { compare(Cmp::Lt); }
void veq() { compare(Cmp::Eq); }
void vne() { compare(Cmp::Ne); }
void vge() { compare(Cmp::Ge); }

// VCH: clip test of double precision, high half. With opposite signs it
// compares vs with -vt, otherwise with vt; VCE marks vs == -vt - 1.
void vch() {
  Operands o = operands();
  for (int i = 0; i < 8; ++i) {
    const int32_t s = s16(o.s.e[i]), t = s16(o.t.e[i]);
    const bool sign = (s ^ t) < 0;
    bool le, ge, eq, vce = false;
    uint16_t r;
    if (sign) {
      const int32_t sum = s + t;
      ge = t < 0;
      le = sum <= 0;
      vce = sum == -1;
      eq = sum == 0;
      r = le ? uint16_t(-t) : uint16_t(s);
    } else {
      const int32_t diff = s - t;
      le = t < 0;
      ge = diff >= 0;
      eq = diff == 0;
      r = ge ? uint16_t(t) : uint16_t(s);
    }
    rsp.vco_lo.e[i] = mask(sign);
    rsp.vco_hi.e[i] = mask(!(eq || vce));
    rsp.vcc_lo.e[i] = mask(le);
    rsp.vcc_hi.e[i] = mask(ge);
    rsp.vce.e[i] = mask(vce);
    rsp.acc_l.e[i] = o.d.e[i] = r;
  }
  finish(o);
}

// VCL: the low half, unsigned, after VCH: where the high halves were equal
// the compare is made again on the low halves.
void vcl() {
  Operands o = operands();
  for (int i = 0; i < 8; ++i) {
    const uint32_t s = o.s.e[i], t = o.t.e[i];
    uint16_t r;
    if (rsp.vco_lo.e[i]) {
      if (!rsp.vco_hi.e[i]) {
        const uint32_t sum = s + t;
        const bool carry = sum > 0xFFFF, zero = (sum & 0xFFFF) == 0;
        rsp.vcc_lo.e[i] = mask(rsp.vce.e[i] ? (zero || carry) : (zero && carry));
      }
      r = rsp.vcc_lo.e[i] ? uint16_t(-t) : uint16_t(s);
    } else {
      if (!rsp.vco_hi.e[i]) rsp.vcc_hi.e[i] = mask(s >= t);
      r = rsp.vcc_hi.e[i] ? uint16_t(t) : uint16_t(s);
    }
    rsp.acc_l.e[i] = o.d.e[i] = r;
  }
  clear_vco();
  std::memset(&rsp.vce, 0, sizeof(VReg));
  finish(o);
}

// VCR: single precision clip test in one's complement.
void vcr() {
  Operands o = operands();
  for (int i = 0; i < 8; ++i) {
    const int32_t s = s16(o.s.e[i]), t = s16(o.t.e[i]);
    const bool sign = (s ^ t) < 0;
    bool le, ge;
    uint16_t r;
    if (sign) {
      ge = t < 0;
      le = s + t + 1 <= 0;
      r = le ? uint16_t(~t) : uint16_t(s);
    } else {
      le = t < 0;
      ge = s - t >= 0;
      r = ge ? uint16_t(t) : uint16_t(s);
    }
    rsp.vcc_lo.e[i] = mask(le);
    rsp.vcc_hi.e[i] = mask(ge);
    rsp.acc_l.e[i] = o.d.e[i] = r;
  }
  clear_vco();
  std::memset(&rsp.vce, 0, sizeof(VReg));
  finish(o);
}

void vmrg() {
  Operands o = operands();
  for (int i = 0; i < 8; ++i) rsp.acc_l.e[i] = o.d.e[i] = rsp.vcc_lo.e[i] ? o.s.e[i] : o.t.e[i];
  clear_vco();
  finish(o);
}

// ---- logical ----
template <uint16_t (*F)(uint16_t, uint16_t)>
void logical() {
  Operands o = operands();
  for (int i = 0; i < 8; ++i) rsp.acc_l.e[i] = o.d.e[i] = F(o.s.e[i], o.t.e[i]);
  finish(o);
}
uint16_t f_and(uint16_t a, uint16_t b) { return a & b; }
uint16_t f_nand(uint16_t a, uint16_t b) { return uint16_t(~(a & b)); }
uint16_t f_or(uint16_t a, uint16_t b) { return a | b; }
uint16_t f_nor(uint16_t a, uint16_t b) { return uint16_t(~(a | b)); }
uint16_t f_xor(uint16_t a, uint16_t b) { return a ^ b; }
uint16_t f_nxor(uint16_t a, uint16_t b) { return uint16_t(~(a ^ b)); }

struct Fill {
  Fill() {
    for (VuOp& op : vu_scalar_ops) op = vzero;
    const VuOp ops[64] = {
        vmulf, vmulu, vrndp, vmulq, vmudl, vmudm, vmudn, vmudh,           // 0x00
        vmacf, vmacu, vrndn, vmacq, vmadl, vmadm, vmadn, vmadh,           // 0x08
        vadd,  vsub,  vzero, vabs,  vaddc, vsubc, vzero, vzero,           // 0x10
        vzero, vzero, vzero, vzero, vzero_accumulate, vsar, vzero_accumulate, vzero_accumulate,  // 0x18
        vlt,   veq,   vne,   vge,   vcl,   vch,   vcr,   vmrg,            // 0x20
        logical<f_and>, logical<f_nand>, logical<f_or>, logical<f_nor>,   // 0x28
        logical<f_xor>, logical<f_nxor>, vzero, vzero,
        vu_vrcp, vu_vrcpl, vu_vrcph, vu_vmov, vu_vrsq, vu_vrsql, vu_vrsqh, vnop,  // 0x30
        vzero, vzero, vzero, vzero,                                       // 0x38
        vzero_accumulate, vzero_accumulate, vzero_accumulate, vnull,
    };
    std::memcpy(vu_scalar_ops, ops, sizeof ops);
  }
};

}  // namespace

VuOp vu_scalar_ops[64];
static const Fill fill_scalar;
