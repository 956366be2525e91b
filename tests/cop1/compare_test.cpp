// The sixteen compares in both formats, including the invalid operation
// the signalling ones raise on a NaN.
#include <string>

#include "cop1_fixture.h"

namespace {

constexpr int SIGNAL = -1;  // invalid operation: cause and flag V, result 0
struct Cond {
  uint32_t funct;
  const char* name;
  int unordered;  // 0, 1 or SIGNAL
  int less, equal, greater;
};
const Cond kConds[] = {
    {48, "F", 0, 0, 0, 0},        {49, "UN", 1, 0, 0, 0},      {50, "EQ", 0, 0, 1, 0},
    {51, "UEQ", 1, 0, 1, 0},      {52, "OLT", 0, 1, 0, 0},     {53, "ULT", 1, 1, 0, 0},
    {54, "OLE", 0, 1, 1, 0},      {55, "ULE", 1, 1, 1, 0},     {56, "SF", SIGNAL, 0, 0, 0},
    {57, "NGLE", SIGNAL, 0, 0, 0},  {58, "SEQ", SIGNAL, 0, 1, 0},  {59, "NGL", SIGNAL, 0, 1, 0},
    {60, "LT", SIGNAL, 1, 0, 0},    {61, "NGE", SIGNAL, 1, 0, 0},  {62, "LE", SIGNAL, 1, 1, 0},
    {63, "NGT", SIGNAL, 1, 1, 0},
};

struct Operands {
  const char* what;
  uint32_t s_fs, s_ft;
  uint64_t d_fs, d_ft;
  int Cond::*expect;
};
const Operands kOperands[] = {
    {"1 vs 2", 0x3F800000, 0x40000000, 0x3FF0000000000000, 0x4000000000000000, &Cond::less},
    {"-0 vs +0", 0x80000000, 0x00000000, 0x8000000000000000, 0, &Cond::equal},
    {"inf vs 2", 0x7F800000, 0x40000000, 0x7FF0000000000000, 0x4000000000000000, &Cond::greater},
    {"denormal vs 0", 0x00000001, 0x00000000, 0x0000000000000001, 0, &Cond::greater},
    {"NaN in fs", 0x7FC00000, 0x3F800000, 0x7FF8000000000000, 0x3FF0000000000000, &Cond::unordered},
    {"NaN in ft", 0x3F800000, 0xFF800001, 0x3FF0000000000000, 0x7FF0000000000001, &Cond::unordered},
};

TEST_F(Cop1Test, EveryConditionInBothFormats) {
  for (const Cond& c : kConds) {
    for (const Operands& o : kOperands) {
      for (uint32_t fmt : {FMT_S, FMT_D}) {
        int want = c.*o.expect;
        for (uint32_t before : {0u, 0x800000u}) {  // the bit is both set and cleared
          SetUp();
          r4300.fcr31 = 0x0100F000 | before;
          if (fmt == FMT_S) {
            set_s(1, o.s_fs);
            set_s(3, o.s_ft);
          } else {
            set_d(1, o.d_fs);
            set_d(3, o.d_ft);
          }
          run(cop1_f(fmt, c.funct, 0, 1, 3));
          std::string where = std::string("C.") + c.name + (fmt == FMT_S ? ".S " : ".D ") + o.what;
          // Ordinary results leave the cause field (I, U, O, Z here) alone;
          // the invalid operation makes it V and sets the V flag.
          const uint32_t expected =
              want == SIGNAL ? 0x01010040 : 0x0100F000 | (want == 1 ? 0x800000 : 0);
          EXPECT_EQ(r4300.fcr31, expected) << where;
          EXPECT_FALSE(stop_requested()) << where;
        }
      }
    }
  }
}

// With the invalid-operation enable set the signalling compare takes the
// floating-point exception instead: EPC at the compare (BD in a delay
// slot), exception code 15, the cause field V, no flag and the condition
// as it was. The quiet compares and the signalling ones on numbers are
// unaffected by the enable.
TEST_F(Cop1Test, EnabledInvalidOperationRaisesTheFloatingPointException) {
  struct Case {
    const char* what;
    uint32_t word;
    uint32_t delay_slot;
    bool raises;
  };
  const Case cases[] = {
      {"C.LT.S on NaN", cop1_f(FMT_S, 60, 0, 1, 3), 0, true},
      {"C.NGT.D on NaN", cop1_f(FMT_D, 63, 0, 1, 3), 0, true},
      {"C.SF.S on NaN in a delay slot", cop1_f(FMT_S, 56, 0, 1, 3), 1, true},
      {"C.ULT.S on NaN (quiet)", cop1_f(FMT_S, 53, 0, 1, 3), 0, false},
      {"C.LT.S on numbers", cop1_f(FMT_S, 60, 0, 3, 3), 0, false},
  };
  for (const Case& c : cases) {
    SetUp();
    SCOPED_TRACE(c.what);
    if (((c.word >> 21) & 31) == FMT_S) {
      set_s(1, 0x7FC00000);  // NaN, 1.0
      set_s(3, 0x3F800000);
    } else {
      set_d(1, 0x7FF8000000000000);
      set_d(3, 0x3FF0000000000000);
    }
    r4300.fcr31 = 0x00800C00;  // condition set, V and Z enabled
    r4300.delay_slot = c.delay_slot;
    exec(c.word);
    r4300.delay_slot = 0;
    if (c.raises) {
      EXPECT_EQ(r4300.interp_addr, 0x80000180u);
      EXPECT_EQ(r4300.cop0[CP0_EPC], kStart - 4 * c.delay_slot);
      EXPECT_EQ(r4300.cop0[CP0_CAUSE], (c.delay_slot ? 0x80000000u : 0u) | 15 << 2);
      EXPECT_EQ(r4300.fcr31, 0x00810C00u);
    } else {
      EXPECT_EQ(r4300.interp_addr, kStart + 4);
      EXPECT_EQ(r4300.fcr31 & 0x3F07C, 0u);
    }
  }
}

}  // namespace
