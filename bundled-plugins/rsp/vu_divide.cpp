// The divide unit: reciprocal and inverse square root from the unit's two
// 512-entry tables, in single precision (a 16-bit input) or double
// precision (the high half given first with VRCPH/VRSQH), and VMOV.
#include <cmath>

#include "vu.h"

namespace {

struct Tables {
  uint16_t rcp[512];
  uint16_t rsq[512];
  Tables() {
    // Reciprocal: entry i is the fraction of 1 / (1 + i/512), rounded, in
    // 16 bits below the implicit leading one (entry 0, exactly 1, saturates).
    for (uint64_t i = 0; i < 512; ++i) {
      uint64_t v = (((uint64_t(1) << 34) / (i + 512)) + 1) >> 8;
      if (v > 0x1FFFF) v = 0x1FFFF;
      rcp[i] = uint16_t(v);
    }
    // Inverse square root: odd entries cover [1, 2) and even ones [2, 4),
    // both in steps of 1/256 (a = 256 x); entry = the largest b with
    // a b^2 < 2^44, halved, below the leading one.
    for (uint64_t i = 0; i < 512; ++i) {
      const uint64_t a = (i + 512) >> (i & 1);
      // Start near the root and settle on the exact bound.
      uint64_t b = uint64_t(std::sqrt(double(uint64_t(1) << 44) / double(a)));
      while (a * b * b >= (uint64_t(1) << 44)) --b;
      while (a * (b + 1) * (b + 1) < (uint64_t(1) << 44)) ++b;
      rsq[i] = uint16_t(b >> 1);
    }
  }
};
const Tables tables;

// |input| as the unit takes it: two's complement above -32768, one's
// complement from there down (the double precision inputs).
uint32_t magnitude(int32_t input) {
  const int32_t mask = input >> 31;
  int32_t data = input ^ mask;
  if (input > -32768) data -= mask;
  return uint32_t(data);
}

}  // namespace

const uint16_t* rcp_table = tables.rcp;
const uint16_t* rsq_table = tables.rsq;

uint32_t rsp_reciprocal(int32_t input) {
  const uint32_t data = magnitude(input);
  if (data == 0) return 0x7FFFFFFF;
  if (input == -32768) return 0xFFFF0000;
  const uint32_t shift = __builtin_clz(data);
  const uint32_t index = ((uint64_t(data) << shift) & 0x7FC00000) >> 22;
  const uint32_t r = (0x10000u | tables.rcp[index]) << 14;
  return (r >> (31 - shift)) ^ uint32_t(input >> 31);
}

uint32_t rsp_inverse_sqrt(int32_t input) {
  const uint32_t data = magnitude(input);
  if (data == 0) return 0x7FFFFFFF;
  if (input == -32768) return 0xFFFF0000;
  const uint32_t shift = __builtin_clz(data);
  uint32_t index = ((uint64_t(data) << shift) & 0x7FC00000) >> 22;
  index = (index & 0x1FE) | (shift & 1);
  const uint32_t r = (0x10000u | tables.rsq[index]) << 14;
  return (r >> ((31 - shift) >> 1)) ^ uint32_t(input >> 31);
}

namespace {

// The accumulator's low part receives vt after element selection.
void load_acc_low() {
  const VReg& t = rsp.vr[vec_vt()];
  const uint8_t* lanes = vu_select_lanes[vec_e()];
  VReg sel;
  for (int i = 0; i < 8; ++i) sel.e[i] = t.e[lanes[i]];
  rsp.acc_l = sel;
}

// The source element: vt[e & 7]; the destination element: the vs field.
uint16_t source() { return rsp.vr[vec_vt()].e[vec_e() & 7]; }
uint16_t& destination() { return rsp.vr[vec_vd()].e[vec_vs() & 7]; }

void low_form(uint32_t (*f)(int32_t), bool double_precision) {
  const uint16_t in = source();
  int32_t input;
  if (double_precision && rsp.div_dp) input = int32_t((uint32_t(rsp.div_in) << 16) | in);
  else input = int16_t(in);
  const uint32_t r = f(input);
  rsp.div_out = int32_t(r >> 16);
  rsp.div_dp = false;
  load_acc_low();
  destination() = uint16_t(r);
}

void high_form() {
  rsp.div_in = source();
  rsp.div_dp = true;
  load_acc_low();
  destination() = uint16_t(rsp.div_out);
}

}  // namespace

void vu_vrcp() { low_form(rsp_reciprocal, false); }
void vu_vrcpl() { low_form(rsp_reciprocal, true); }
void vu_vrcph() { high_form(); }
void vu_vrsq() { low_form(rsp_inverse_sqrt, false); }
void vu_vrsql() { low_form(rsp_inverse_sqrt, true); }
void vu_vrsqh() { high_form(); }

void vu_vmov() {
  const VReg& t = rsp.vr[vec_vt()];
  const uint16_t v = t.e[vu_select_lanes[vec_e()][vec_vs() & 7]];
  load_acc_low();
  destination() = v;
}
