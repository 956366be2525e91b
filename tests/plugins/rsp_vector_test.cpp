// The bundled RSP plug-in's vector unit, one instruction at a time through
// its test entry (RspRunVectorOp): every SIMD routine gives the scalar
// routine's result on random states, and the scalar routines give the
// documented results at the edges (accumulator saturation, the divide
// unit's special inputs and table ends).
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "bundled-plugins/rsp/rsp_debug.h"
#include "paths.h"
#include "platform/dynlib.h"

namespace {

enum { SCALAR = 0, SSE2 = 1, SSE41 = 2 };

class RspVector : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(lib_.open(testpaths::bin_dir() + "/plugin/tarvane_rsp.so")) << lib_.error();
    run_ = lib_.function<RspRunVectorOpFn>("RspRunVectorOp");
    select_ = lib_.function<RspSelectVectorUnitFn>("RspSelectVectorUnit");
    ASSERT_TRUE(run_ && select_);
  }
  // COP2 computational word: e, vt, vs, vd, function code.
  static uint32_t op(uint32_t funct, uint32_t vd, uint32_t vs, uint32_t vt, uint32_t e) {
    return 0x4A000000u | (e << 21) | (vt << 16) | (vs << 11) | (vd << 6) | funct;
  }
  RspVectorState run(int impl, uint32_t word, RspVectorState s) {
    EXPECT_EQ(run_(impl, word, &s), 1);
    return s;
  }
  DynamicLibrary lib_;
  RspRunVectorOpFn run_ = nullptr;
  RspSelectVectorUnitFn select_ = nullptr;
};

uint16_t edge_value(std::mt19937& rng) {
  static const uint16_t edges[] = {0, 1, 2, 0x7FFF, 0x8000, 0x8001, 0xFFFF, 0xFFFE, 0x4000, 0xC000};
  return rng() % 3 ? uint16_t(rng()) : edges[rng() % std::size(edges)];
}

RspVectorState random_state(std::mt19937& rng) {
  RspVectorState s{};
  for (auto& r : s.vr)
    for (auto& e : r) e = edge_value(rng);
  for (auto& a : s.acc)
    for (auto& e : a) e = edge_value(rng);
  for (auto& f : s.flags)
    for (auto& e : f) e = rng() & 1 ? 0xFFFF : 0;
  s.div_in = rng() & 0xFFFF;
  s.div_out = rng() & 0xFFFF;
  s.div_dp = rng() & 1;
  return s;
}

std::string describe_difference(const RspVectorState& a, const RspVectorState& b) {
  for (int r = 0; r < 32; ++r)
    for (int i = 0; i < 8; ++i)
      if (a.vr[r][i] != b.vr[r][i])
        return std::string("v") + std::to_string(r) + "[" + std::to_string(i) + "] " +
               std::to_string(a.vr[r][i]) + " vs " + std::to_string(b.vr[r][i]);
  for (int p = 0; p < 3; ++p)
    for (int i = 0; i < 8; ++i)
      if (a.acc[p][i] != b.acc[p][i]) return "accumulator part " + std::to_string(p) + " element " + std::to_string(i);
  for (int f = 0; f < 5; ++f)
    for (int i = 0; i < 8; ++i)
      if (a.flags[f][i] != b.flags[f][i]) return "flag " + std::to_string(f) + " element " + std::to_string(i);
  return "divide unit";
}

bool same(const RspVectorState& a, const RspVectorState& b) {
  return std::memcmp(a.vr, b.vr, sizeof a.vr) == 0 && std::memcmp(a.acc, b.acc, sizeof a.acc) == 0 &&
         std::memcmp(a.flags, b.flags, sizeof a.flags) == 0 && a.div_in == b.div_in &&
         a.div_out == b.div_out && a.div_dp == b.div_dp;
}

TEST_F(RspVector, SimdRoutinesAgreeWithScalarOnRandomStates) {
  const int best = select_(SSE41);
  ASSERT_GE(best, SSE2) << "x86-64 always has SSE2";
  std::mt19937 rng(0x5253505u);
  for (int impl = SSE2; impl <= best; ++impl)
    for (uint32_t funct = 0; funct < 64; ++funct)
      for (int n = 0; n < 300; ++n) {
        const RspVectorState s = random_state(rng);
        // Operands often overlap, as microcode makes them.
        const uint32_t vd = rng() % 32, vs = n % 4 == 0 ? vd : rng() % 32, vt = n % 5 == 0 ? vs : rng() % 32;
        const uint32_t word = op(funct, vd, vs, vt, rng() % 16);
        const RspVectorState a = run(SCALAR, word, s), b = run(impl, word, s);
        ASSERT_TRUE(same(a, b)) << "impl " << impl << " function " << funct << " word " << std::hex
                                << word << ": " << describe_difference(a, b);
      }
  select_(best);
}

// ---- Documented edges, on every implementation ----

struct Lane {
  uint16_t h, m, l, vd;
};

TEST_F(RspVector, AccumulatorSaturatesAtBothEnds) {
  for (int impl = SCALAR; impl <= select_(SSE41); ++impl) {
    RspVectorState s{};
    for (int i = 0; i < 8; ++i) {
      s.vr[1][i] = i < 4 ? 0x7FFF : 0x8000;  // vs
      s.vr[2][i] = 0x7FFF;                   // vt
    }
    s.vr[3][0] = 0x8000;
    // VMULF -32768 * -32768: 0x8000_8000 in the accumulator, vd clamps to 0x7FFF.
    RspVectorState r = run(impl, op(0x00, 4, 3, 3, 8), s);
    EXPECT_EQ(r.acc[0][0], 0x0000);
    EXPECT_EQ(r.acc[1][0], 0x8000);
    EXPECT_EQ(r.acc[2][0], 0x8000);
    EXPECT_EQ(r.vr[4][0], 0x7FFF) << "impl " << impl;
    // VMULU of the same: positive and above 0x7FFF gives 0xFFFF; VMULU of a
    // negative product gives 0.
    r = run(impl, op(0x01, 4, 3, 3, 8), s);
    EXPECT_EQ(r.vr[4][0], 0xFFFF);
    r = run(impl, op(0x01, 4, 1, 2, 0), s);
    EXPECT_EQ(r.vr[4][7], 0x0000) << "0x8000 * 0x7FFF is negative";
    // VMACF many times: the high lanes saturate at 0x7FFF, the low ones at 0x8000.
    r = s;
    for (int k = 0; k < 5; ++k) r = run(impl, op(0x08, 4, 1, 2, 0), r);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(r.vr[4][i], i < 4 ? 0x7FFF : 0x8000) << "lane " << i;
    // VMADN low results clamp to 0xFFFF above and 0 below.
    const RspVectorState n = run(impl, op(0x0E, 5, 1, 2, 0), r);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(n.vr[5][i], i < 4 ? 0xFFFF : 0x0000) << "lane " << i;
    // VMADH wraps the 48-bit accumulator: 0x7FFF_FFFF_FFFF + 1 << 16 turns negative.
    RspVectorState w{};
    w.acc[0][0] = 0x7FFF;
    w.acc[1][0] = 0xFFFF;
    w.acc[2][0] = 0xFFFF;
    w.vr[1][0] = 1;
    w = run(impl, op(0x0F, 6, 1, 1, 8), w);
    EXPECT_EQ(w.acc[0][0], 0x8000);
    EXPECT_EQ(w.acc[1][0], 0x0000);
    EXPECT_EQ(w.vr[6][0], 0x8000);
  }
}

TEST_F(RspVector, ElementSelectionPicksTheDocumentedLanes) {
  const uint8_t expected[16][8] = {
      {0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 0, 2, 2, 4, 4, 6, 6}, {1, 1, 3, 3, 5, 5, 7, 7},
      {0, 0, 0, 0, 4, 4, 4, 4}, {1, 1, 1, 1, 5, 5, 5, 5}, {2, 2, 2, 2, 6, 6, 6, 6}, {3, 3, 3, 3, 7, 7, 7, 7},
      {0, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1, 1, 1}, {2, 2, 2, 2, 2, 2, 2, 2}, {3, 3, 3, 3, 3, 3, 3, 3},
      {4, 4, 4, 4, 4, 4, 4, 4}, {5, 5, 5, 5, 5, 5, 5, 5}, {6, 6, 6, 6, 6, 6, 6, 6}, {7, 7, 7, 7, 7, 7, 7, 7}};
  for (int impl = SCALAR; impl <= select_(SSE41); ++impl)
    for (uint32_t e = 0; e < 16; ++e) {
      RspVectorState s{};
      for (int i = 0; i < 8; ++i) s.vr[2][i] = uint16_t(0x100 + i);
      const RspVectorState r = run(impl, op(0x2A, 3, 1, 2, e), s);  // VOR v3, v1(=0), v2[e]
      for (int i = 0; i < 8; ++i)
        EXPECT_EQ(r.vr[3][i], 0x100 + expected[e][i]) << "impl " << impl << " e " << e << " lane " << i;
    }
}

// The reserved function codes as the console runs them: vd becomes 0 and
// the accumulator's low part vs + vt (wrapped); the codes beside VSAR and
// 0x3C-0x3E add vt to the low part instead; 0x3F clears it and leaves vd.
// The high and middle parts are kept. (That the adding codes read vt from
// before a load just ahead of them is tested in rsp_program_test.cpp.)
TEST_F(RspVector, ReservedFunctionCodes) {
  enum Kind { SUM, ADD_VT, CLEAR };
  const struct {
    uint32_t funct;
    Kind kind;
  } cases[] = {
      {0x12, SUM},    {0x16, SUM},    {0x17, SUM},    {0x18, SUM},    {0x19, SUM},
      {0x1A, SUM},    {0x1B, SUM},    {0x2E, SUM},    {0x2F, SUM},    {0x38, SUM},
      {0x39, SUM},    {0x3A, SUM},    {0x3B, SUM},    {0x1C, ADD_VT}, {0x1E, ADD_VT},
      {0x1F, ADD_VT}, {0x3C, ADD_VT}, {0x3D, ADD_VT}, {0x3E, ADD_VT}, {0x3F, CLEAR},
  };
  const uint8_t quarters[8] = {1, 1, 3, 3, 5, 5, 7, 7};  // element field 3
  RspVectorState s{};
  for (int i = 0; i < 8; ++i) {
    s.vr[1][i] = uint16_t(0x7FF0 + i);           // vs
    s.vr[2][i] = uint16_t(0x8010 + i * 0x1111);  // vt
    s.vr[3][i] = 0x5555;                         // vd
    s.acc[0][i] = 0x1234;
    s.acc[1][i] = 0x5678;
    s.acc[2][i] = uint16_t(0xF000 + i);
  }
  for (int impl = SCALAR; impl <= select_(SSE41); ++impl)
    for (const auto& c : cases) {
      const RspVectorState r = run(impl, op(c.funct, 3, 1, 2, 3), s);
      for (int i = 0; i < 8; ++i) {
        const uint16_t t = s.vr[2][quarters[i]];
        const uint16_t low = c.kind == SUM ? uint16_t(s.vr[1][i] + t)
                             : c.kind == ADD_VT ? uint16_t(s.acc[2][i] + t) : 0;
        EXPECT_EQ(r.acc[2][i], low) << "impl " << impl << " function " << c.funct << " lane " << i;
        EXPECT_EQ(r.vr[3][i], c.kind == CLEAR ? 0x5555 : 0) << "function " << c.funct << " lane " << i;
        EXPECT_EQ(r.acc[0][i], 0x1234);
        EXPECT_EQ(r.acc[1][i], 0x5678);
      }
    }
}

TEST_F(RspVector, DivideUnitAtItsEdges) {
  // Input, reciprocal, inverse square root (32-bit results as the unit
  // gives them: vd receives the low half, VRCPH/VRSQH the high one).
  struct Case {
    int16_t in;
    uint32_t rcp, rsq;
  };
  const Case cases[] = {
      {0, 0x7FFFFFFF, 0x7FFFFFFF},        // division by zero: the largest positive
      {1, 0x7FFFC000, 0x7FFFC000},        // table entry 0 (1.0 saturated)
      {-1, 0x80003FFF, 0x80003FFF},       // one's complement of the positive result
      {2, 0x3FFFE000, 0x5A824000},        // 1/sqrt(2): entry 0 of the [2, 4) half, 0x6A09
      {4, 0x1FFFF000, 0x3FFFE000},
      {-32768, 0xFFFF0000, 0xFFFF0000},   // the most negative input
      {32767, 0x00010040, 0x00B53200},    // the last entries (0x0040; 0x6A64 of [1, 2))
  };
  for (const Case& c : cases) {
    RspVectorState s{};
    s.vr[1][3] = uint16_t(c.in);
    // VRCP v2[5], v1[3]; then VRCPH v4[0], v1[3] reads the high half.
    RspVectorState r = run(SCALAR, op(0x30, 2, 5, 1, 8 + 3), s);
    r = run(SCALAR, op(0x32, 4, 0, 1, 8 + 3), r);
    EXPECT_EQ((uint32_t(r.vr[4][0]) << 16) | r.vr[2][5], c.rcp) << "VRCP " << c.in;
    r = run(SCALAR, op(0x34, 2, 5, 1, 8 + 3), s);
    r = run(SCALAR, op(0x36, 4, 0, 1, 8 + 3), r);
    EXPECT_EQ((uint32_t(r.vr[4][0]) << 16) | r.vr[2][5], c.rsq) << "VRSQ " << c.in;
  }
  // Double precision: VRCPH loads the high half, VRCPL the low one.
  RspVectorState s{};
  s.vr[1][0] = 0x0001;  // high
  s.vr[1][1] = 0x0000;  // low: input 0x00010000
  RspVectorState r = run(SCALAR, op(0x32, 2, 0, 1, 8), s);
  r = run(SCALAR, op(0x31, 2, 1, 1, 9), r);
  r = run(SCALAR, op(0x32, 3, 0, 1, 8), r);
  EXPECT_EQ((uint32_t(r.vr[3][0]) << 16) | r.vr[2][1], 0x00007FFFu) << "1 / 65536";
}

}  // namespace
