// FPU arithmetic and conversions in every rounding mode, bit for bit.
#include <string>

#include "cop1_fixture.h"

namespace {

// Runs each row of a table of raw operand bits through the pure interpreter four times, once per
// FCR31 rounding mode, and compares the destination register bit for bit. A row's format and
// function choose which register view is loaded, and the function also decides which view is read
// back. Every run starts from a fresh SetUp, because the register file, instruction address and
// rounding mode are shared global state. A second, smaller test checks what a division by zero
// prints and which infinity it leaves behind.
constexpr unsigned kFd = 6, kFs = 2, kFt = 4;
// What a conversion to a word or long stores for a NaN, an infinity or a value out of range. The
// bits equal the most negative integer, so rows such as TRUNC.W.S -2^31, which is in range, spell
// out 0x80000000 instead.
constexpr uint64_t kIndefW = 0x80000000, kIndefL = 0x8000000000000000;

// Operands and results are raw register bits. For 32-bit formats only the low half of fs and ft is
// loaded, and a 32-bit result is compared zero-extended, so a word of -3 is written 0xFFFFFFFD and
// not sign-extended to 64 bits. One-operand functions leave ft at 0.
struct Case {
  const char* name;
  uint32_t fmt, funct;
  uint64_t fs, ft;
  uint64_t expect[4];  // by FCR31 rounding mode: nearest, zero, up, down
};

// True for the two formats that fill a 64-bit register. It serves both sides of a test: the source
// format when loading, the result of dest_fmt when reading back.
bool wide(uint32_t fmt) { return fmt == FMT_D || fmt == FMT_L; }
// Destination format of a function of the S/D/W/L tables.
uint32_t dest_fmt(uint32_t fmt, uint32_t funct) {
  // Functions 32 and 33 name their destination whatever the source is, so CVT.S.L loads 64 bits
  // but is read back as 32.
  if (funct == 32) return FMT_S;
  if (funct == 33) return FMT_D;
  // 36 converts in the current mode, 12 to 15 in a fixed one; all of them leave a word.
  if (funct == 36 || (funct >= 12 && funct <= 15)) return FMT_W;
  if (funct == 37 || (funct >= 8 && funct <= 11)) return FMT_L;
  // What remains is arithmetic, square root, sign changes and moves, where the result has the
  // format of the operands.
  return fmt;
}

// For results that don't depend on the mode. It has to be a macro because it expands to the braced
// initializer of the expect array.
#define ALL(v) {v, v, v, v}

// In the first row 2^-24 is exactly half the gap between 1.0 and 0x3F800001, so nearest breaks the
// tie to the even 0x3F800000 and only rounding up reaches 0x3F800001.
const Case kCases[] = {
    // Arithmetic: one result per mode; the double case of ADD.D shows the
    // 64-bit intermediate rounding to a tie that nearest then breaks to even.
    {"ADD.S half ulp", FMT_S, 0, 0x3F800000, 0x33800000, {0x3F800000, 0x3F800000, 0x3F800001, 0x3F800000}},
    {"SUB.S half ulp", FMT_S, 1, 0xBF800000, 0x33800000, {0xBF800000, 0xBF800000, 0xBF800000, 0xBF800001}},
    {"SUB.D x-x sign", FMT_D, 1, 0x3FF0000000000000, 0x3FF0000000000000, {0, 0, 0, 0x8000000000000000}},
    {"MUL.S", FMT_S, 2, 0x3F800001, 0x3F800001, {0x3F800002, 0x3F800002, 0x3F800003, 0x3F800002}},
    {"MUL.S denormal result", FMT_S, 2, 0x00800000, 0x3F000001, {0x00400000, 0x00400000, 0x00400001, 0x00400000}},
    {"ADD.S denormals", FMT_S, 0, 0x00000001, 0x00000001, ALL(0x00000002)},
    {"DIV.S 1/3", FMT_S, 3, 0x3F800000, 0x40400000, {0x3EAAAAAB, 0x3EAAAAAA, 0x3EAAAAAB, 0x3EAAAAAA}},
    {"DIV.S -1/3", FMT_S, 3, 0xBF800000, 0x40400000, {0xBEAAAAAB, 0xBEAAAAAA, 0xBEAAAAAA, 0xBEAAAAAB}},
    {"ADD.D double rounding", FMT_D, 0, 0x3FF0000000000000, 0x3CA0000800000000,
     {0x3FF0000000000000, 0x3FF0000000000000, 0x3FF0000000000001, 0x3FF0000000000000}},
    {"DIV.D 1/3", FMT_D, 3, 0x3FF0000000000000, 0x4008000000000000,
     {0x3FD5555555555555, 0x3FD5555555555555, 0x3FD5555555555556, 0x3FD5555555555555}},
    {"MUL.D", FMT_D, 2, 0x3FF0000000000001, 0x3FF0000000000001,
     {0x3FF0000000000002, 0x3FF0000000000002, 0x3FF0000000000003, 0x3FF0000000000002}},
    {"SQRT.S 2", FMT_S, 4, 0x40000000, 0, {0x3FB504F3, 0x3FB504F3, 0x3FB504F4, 0x3FB504F3}},
    {"SQRT.D 2", FMT_D, 4, 0x4000000000000000, 0,
     {0x3FF6A09E667F3BCD, 0x3FF6A09E667F3BCC, 0x3FF6A09E667F3BCD, 0x3FF6A09E667F3BCC}},
    // Invalid operations give the x87 default NaN; two NaN operands give
    // the one with the larger significand (not the first, as SSE would).
    {"SQRT.S -1", FMT_S, 4, 0xBF800000, 0, ALL(0xFFC00000)},
    {"SQRT.D -1", FMT_D, 4, 0xBFF0000000000000, 0, ALL(0xFFF8000000000000)},
    {"DIV.S 0/0", FMT_S, 3, 0, 0, ALL(0xFFC00000)},
    {"ADD.S inf-inf", FMT_S, 0, 0x7F800000, 0xFF800000, ALL(0xFFC00000)},
    {"ADD.S NaN payloads", FMT_S, 0, 0x7FC00001, 0x7FC00002, ALL(0x7FC00002)},
    {"ADD.S NaN payloads swapped", FMT_S, 0, 0x7FC00002, 0x7FC00001, ALL(0x7FC00002)},
    {"SUB.S NaN payloads", FMT_S, 1, 0x7FC00001, 0xFFC00002, ALL(0xFFC00002)},
    {"MUL.D NaN payloads", FMT_D, 2, 0x7FF8000000000002, 0x7FF8000000000001, ALL(0x7FF8000000000002)},
    // Sign operations go through the FPU (a signalling NaN comes out quiet);
    // MOV copies bits.
    {"ABS.S signalling NaN", FMT_S, 5, 0xFF800001, 0, ALL(0x7FC00001)},
    {"ABS.D -0", FMT_D, 5, 0x8000000000000000, 0, ALL(0)},
    {"NEG.S quiet NaN", FMT_S, 7, 0x7FC00000, 0, ALL(0xFFC00000)},
    {"NEG.D 0", FMT_D, 7, 0, 0, ALL(0x8000000000000000)},
    {"MOV.S signalling NaN", FMT_S, 6, 0x7F800001, 0, ALL(0x7F800001)},
    {"MOV.D", FMT_D, 6, 0xFFF0000000000001, 0, ALL(0xFFF0000000000001)},

    // To integers in the current mode (CVT) and in the fixed modes.
    {"CVT.W.S 2.7", FMT_S, 36, 0x402CCCCD, 0, {3, 2, 3, 2}},
    {"CVT.W.S -2.7", FMT_S, 36, 0xC02CCCCD, 0, {0xFFFFFFFD, 0xFFFFFFFE, 0xFFFFFFFE, 0xFFFFFFFD}},
    {"CVT.W.S 2.5", FMT_S, 36, 0x40200000, 0, {2, 2, 3, 2}},
    {"CVT.W.D 3.5", FMT_D, 36, 0x400C000000000000, 0, {4, 3, 4, 3}},
    {"CVT.L.S -denormal", FMT_S, 37, 0x80000001, 0, {0, 0, 0, 0xFFFFFFFFFFFFFFFF}},
    {"ROUND.W.S 2.5", FMT_S, 12, 0x40200000, 0, ALL(2)},
    {"ROUND.W.S 3.5", FMT_S, 12, 0x40600000, 0, ALL(4)},
    {"ROUND.W.S -2.5", FMT_S, 12, 0xC0200000, 0, ALL(0xFFFFFFFE)},
    {"TRUNC.W.S -2.7", FMT_S, 13, 0xC02CCCCD, 0, ALL(0xFFFFFFFE)},
    {"CEIL.W.S 2.1", FMT_S, 14, 0x40066666, 0, ALL(3)},
    {"CEIL.W.S -2.7", FMT_S, 14, 0xC02CCCCD, 0, ALL(0xFFFFFFFE)},
    {"FLOOR.W.S -2.1", FMT_S, 15, 0xC0066666, 0, ALL(0xFFFFFFFD)},
    {"CEIL.W.S denormal", FMT_S, 14, 0x00000001, 0, ALL(1)},
    {"FLOOR.W.S -denormal", FMT_S, 15, 0x80000001, 0, ALL(0xFFFFFFFF)},
    {"ROUND.L.D 2^51+0.5", FMT_D, 8, 0x4320000000000001, 0, ALL(0x0008000000000000)},
    {"TRUNC.L.D 2^51+0.5", FMT_D, 9, 0x4320000000000001, 0, ALL(0x0008000000000000)},
    {"CEIL.L.D 2^51+0.5", FMT_D, 10, 0x4320000000000001, 0, ALL(0x0008000000000001)},
    {"FLOOR.L.D -(2^51+0.5)", FMT_D, 11, 0xC320000000000001, 0, ALL(0xFFF7FFFFFFFFFFFF)},
    // Range limits and the integer indefinite.
    {"CVT.W.D just below 2^31", FMT_D, 36, 0x41DFFFFFFFD9999A, 0, {0x7FFFFFFF, 0x7FFFFFFF, kIndefW, 0x7FFFFFFF}},
    {"CVT.W.D -2^31+0.5", FMT_D, 36, 0xC1DFFFFFFFE00000, 0, {0x80000000, 0x80000001, 0x80000001, 0x80000000}},
    {"CVT.W.S 2^31", FMT_S, 36, 0x4F000000, 0, ALL(kIndefW)},
    {"TRUNC.W.S -2^31", FMT_S, 13, 0xCF000000, 0, ALL(0x80000000)},
    {"CVT.L.D 2^63", FMT_D, 37, 0x43E0000000000000, 0, ALL(kIndefL)},
    {"CVT.L.D below 2^63", FMT_D, 37, 0x43DFFFFFFFFFFFFF, 0, ALL(0x7FFFFFFFFFFFFC00)},
    {"CVT.W.S NaN", FMT_S, 36, 0x7FC00000, 0, ALL(kIndefW)},
    {"TRUNC.L.S NaN", FMT_S, 9, 0xFFC00001, 0, ALL(kIndefL)},
    {"CVT.L.D +inf", FMT_D, 37, 0x7FF0000000000000, 0, ALL(kIndefL)},
    {"FLOOR.W.D -inf", FMT_D, 15, 0xFFF0000000000000, 0, ALL(kIndefW)},
    {"ROUND.L.S 3e9", FMT_S, 8, 0x4F32D05E, 0, ALL(3000000000)},
    {"ROUND.W.S 3e9", FMT_S, 12, 0x4F32D05E, 0, ALL(kIndefW)},

    // Between the floating formats.
    {"CVT.S.D 1/3", FMT_D, 32, 0x3FD5555555555555, 0, {0x3EAAAAAB, 0x3EAAAAAA, 0x3EAAAAAB, 0x3EAAAAAA}},
    {"CVT.S.D 2^-150", FMT_D, 32, 0x3690000000000000, 0, {0, 0, 1, 0}},
    {"CVT.S.D 1.5*2^-149", FMT_D, 32, 0x36A8000000000000, 0, {2, 1, 2, 1}},
    {"CVT.S.D overflow", FMT_D, 32, 0x7E37E43C8800759C, 0, {0x7F800000, 0x7F7FFFFF, 0x7F800000, 0x7F7FFFFF}},
    {"CVT.S.D -overflow", FMT_D, 32, 0xFE37E43C8800759C, 0, {0xFF800000, 0xFF7FFFFF, 0xFF7FFFFF, 0xFF800000}},
    {"CVT.S.D signalling NaN", FMT_D, 32, 0x7FF4000000000000, 0, ALL(0x7FE00000)},
    {"CVT.S.D -inf", FMT_D, 32, 0xFFF0000000000000, 0, ALL(0xFF800000)},
    {"CVT.D.S denormal", FMT_S, 33, 0x00000001, 0, ALL(0x36A0000000000000)},
    {"CVT.D.S signalling NaN", FMT_S, 33, 0x7F800001, 0, ALL(0x7FF8000020000000)},
    // From the integer formats.
    {"CVT.S.W 2^24+1", FMT_W, 32, 0x01000001, 0, {0x4B800000, 0x4B800000, 0x4B800001, 0x4B800000}},
    {"CVT.S.W -(2^24+1)", FMT_W, 32, 0xFEFFFFFF, 0, {0xCB800000, 0xCB800000, 0xCB800000, 0xCB800001}},
    {"CVT.D.W -2^31", FMT_W, 33, 0x80000000, 0, ALL(0xC1E0000000000000)},
    {"CVT.D.L 2^53+1", FMT_L, 33, 0x0020000000000001, 0,
     {0x4340000000000000, 0x4340000000000000, 0x4340000000000001, 0x4340000000000000}},
    {"CVT.D.L -2^63", FMT_L, 33, 0x8000000000000000, 0, ALL(0xC3E0000000000000)},
    {"CVT.S.L 2^63-1", FMT_L, 32, 0x7FFFFFFFFFFFFFFF, 0, {0x5F000000, 0x5EFFFFFF, 0x5F000000, 0x5EFFFFFF}},
};

TEST_F(Cop1Test, ArithmeticAndConversionsInEveryRoundingMode) {
  for (const Case& c : kCases) {
    // The mode number is the FCR31 field value, the index into expect and the index into kHost, so
    // all three must keep the order nearest, zero, up, down.
    for (uint32_t mode = 0; mode < 4; ++mode) {
      // Must come before set_mode, since SetUp clears FCR31 and puts rounding back to nearest.
      SetUp();
      set_mode(mode);
      if (wide(c.fmt)) {
        set_d(kFs, c.fs);
        set_d(kFt, c.ft);
      } else {
        set_s(kFs, uint32_t(c.fs));
        set_s(kFt, uint32_t(c.ft));
      }
      // Fills the destination with a pattern so that a 32-bit result that spills into the upper
      // half shows up below.
      set_d(kFd, 0x5A5A5A5A5A5A5A5A);
      // run() also asserts that the address advanced by 4, so even 0/0 and the square root of -1
      // must finish without an exception here.
      run(cop1_f(c.fmt, c.funct, kFd, kFs, kFt));
      uint32_t df = dest_fmt(c.fmt, c.funct);
      uint64_t got = wide(df) ? d_bits(kFd) : s_bits(kFd);
      EXPECT_EQ(got, c.expect[mode]) << c.name << " mode " << mode << std::hex << " got 0x" << got;
      if (!wide(df)) {
        // With FR set, as SetUp leaves it, the single view is the low half of the same register,
        // so the upper word must still hold the pattern.
        EXPECT_EQ(d_bits(kFd) >> 32, 0x5A5A5A5Au) << c.name << ": wrote beyond the word";
      }
      // The fixed-mode conversions must leave the current mode in place.
      static constexpr int kHost[4] = {FE_TONEAREST, FE_TOWARDZERO, FE_UPWARD, FE_DOWNWARD};
      // Reads the host's own rounding mode: after FLOOR.W.S in mode 2, for example, it must still
      // be FE_UPWARD.
      EXPECT_EQ(std::fegetround(), kHost[mode]) << c.name;
      EXPECT_FALSE(stop_requested()) << c.name;
    }
  }
}

// The enable is bit 10 of FCR31 (0x400). It decides only whether the message appears; the signed
// infinity is written either way.
TEST_F(Cop1Test, DivisionByZeroReportsOnlyWithTheEnableBit) {
  struct {
    uint32_t fmt;
    uint32_t fcr31;
    uint64_t divisor;
    const char* message;
    uint64_t result;
  } cases[] = {
      {FMT_S, 0x400, 0x00000000, "div_s by 0\n", 0x7F800000},
      {FMT_S, 0x400, 0x80000000, "div_s by 0\n", 0xFF800000},
      {FMT_S, 0x000, 0x00000000, "", 0x7F800000},
      {FMT_S, 0x400, 0x00000001, "", 0x7F800000},  // a denormal is no zero; 1 / 2^-149 overflows
      {FMT_D, 0x400, 0x8000000000000000, "div_d by 0\n", 0xFFF0000000000000},
      {FMT_D, 0x000, 0x0000000000000000, "", 0x7FF0000000000000},
  };
  for (const auto& c : cases) {
    SetUp();
    // Set directly, without set_fpu_rounding_from_fcr31: the low two bits are 0 in each case,
    // which matches the nearest mode SetUp has just installed.
    r4300.fcr31 = c.fcr31;
    if (c.fmt == FMT_D) {
      // The dividend is 1.0 in both formats, so the sign of the infinity comes from the divisor
      // alone: 1 / -0 gives 0xFF800000.
      set_d(kFs, 0x3FF0000000000000);
      set_d(kFt, c.divisor);
    } else {
      set_s(kFs, 0x3F800000);
      set_s(kFt, uint32_t(c.divisor));
    }
    // Capture encloses just the one instruction. A failed assertion inside run() returns only from
    // run(), so the capture is still closed before the next case opens another.
    testing::internal::CaptureStdout();
    run(cop1_f(c.fmt, 3, kFd, kFs, kFt));
    std::string out = testing::internal::GetCapturedStdout();
    // The whole output is compared, so an empty message demands silence.
    EXPECT_EQ(out, c.message) << std::hex << c.divisor;
    uint64_t got = c.fmt == FMT_D ? d_bits(kFd) : s_bits(kFd);
    EXPECT_EQ(got, c.result);
  }
}

}  // namespace
