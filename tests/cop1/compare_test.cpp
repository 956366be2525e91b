// The sixteen compares in both formats, including the stop class on NaN.
#include <string>

#include "cop1_fixture.h"

namespace {

constexpr int STOP = -1;
struct Cond {
  uint32_t funct;
  const char* name;
  int unordered;  // 0, 1 or STOP
  int less, equal, greater;
};
const Cond kConds[] = {
    {48, "F", 0, 0, 0, 0},        {49, "UN", 1, 0, 0, 0},      {50, "EQ", 0, 0, 1, 0},
    {51, "UEQ", 1, 0, 1, 0},      {52, "OLT", 0, 1, 0, 0},     {53, "ULT", 1, 1, 0, 0},
    {54, "OLE", 0, 1, 1, 0},      {55, "ULE", 1, 1, 1, 0},     {56, "SF", STOP, 0, 0, 0},
    {57, "NGLE", STOP, 0, 0, 0},  {58, "SEQ", STOP, 0, 1, 0},  {59, "NGL", STOP, 0, 1, 0},
    {60, "LT", STOP, 1, 0, 0},    {61, "NGE", STOP, 1, 0, 0},  {62, "LE", STOP, 1, 1, 0},
    {63, "NGT", STOP, 1, 1, 0},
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
          testing::internal::CaptureStdout();
          run(cop1_f(fmt, c.funct, 0, 1, 3));
          std::string out = testing::internal::GetCapturedStdout();
          std::string where = std::string("C.") + c.name + (fmt == FMT_S ? ".S " : ".D ") + o.what;
          uint32_t expected_bit = want == 1 ? 0x800000 : 0;
          EXPECT_EQ(r4300.fcr31, 0x0100F000 | expected_bit) << where;
          EXPECT_EQ(stop_requested(), want == STOP) << where;
          EXPECT_EQ(out, want == STOP ? "Invalid operation exception in C opcode\n" : "") << where;
        }
      }
    }
  }
}

}  // namespace
