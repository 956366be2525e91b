// Register moves, the two FR layouts, the control registers and the
// dispatch's unusable and not-implemented paths.
#include <string>

#include "cop1_fixture.h"

namespace {

enum : uint32_t { MFC1 = 0, DMFC1 = 1, CFC1 = 2, MTC1 = 4, DMTC1 = 5, CTC1 = 6 };

TEST_F(Cop1Test, MovesExtendAndTruncate) {
  r4300.gpr[5] = 0x123456789ABCDEF0;
  run(cop1_move(MTC1, 5, 7));
  EXPECT_EQ(r4300.fgr[7], 0x9ABCDEF0u);
  run(cop1_move(MFC1, 6, 7));
  EXPECT_EQ(uint64_t(r4300.gpr[6]), 0xFFFFFFFF9ABCDEF0);  // sign-extended
  run(cop1_move(DMTC1, 5, 8));
  EXPECT_EQ(r4300.fgr[8], 0x123456789ABCDEF0u);
  run(cop1_move(DMFC1, 9, 8));
  EXPECT_EQ(uint64_t(r4300.gpr[9]), 0x123456789ABCDEF0u);
  // MTC1 leaves the upper half of an FR = 1 register alone.
  r4300.fgr[10] = 0xAAAAAAAABBBBBBBB;
  r4300.gpr[5] = 0x11;
  run(cop1_move(MTC1, 5, 10));
  EXPECT_EQ(r4300.fgr[10], 0xAAAAAAAA00000011u);
  // A move into GPR 0 leaves it zero.
  run(cop1_move(MFC1, 0, 7));
  run(cop1_move(DMFC1, 0, 8));
  run(cop1_move(CFC1, 0, 0));
  EXPECT_EQ(r4300.gpr[0], 0);
}

TEST_F(Cop1Test, FrZeroPairsRegisters) {
  remap_fpu_views(false);
  r4300.gpr[1] = 0x22222222;
  r4300.gpr[2] = 0x11111111;
  run(cop1_move(MTC1, 1, 0));
  run(cop1_move(MTC1, 2, 1));  // odd register: high half of word 0
  EXPECT_EQ(r4300.fgr[0], 0x1111111122222222u);
  EXPECT_EQ(r4300.fgr[1], 0u);
  run(cop1_move(DMFC1, 3, 0));
  EXPECT_EQ(uint64_t(r4300.gpr[3]), 0x1111111122222222u);
  run(cop1_move(MFC1, 4, 1));
  EXPECT_EQ(r4300.gpr[4], 0x11111111);

  // Double arithmetic on even numbers uses words i / 2; singles pick halves.
  r4300.fgr[1] = 0x3FF0000000000000;  // $f2 = 1.0
  r4300.fgr[2] = 0x4000000000000000;  // $f4 = 2.0
  run(cop1_f(FMT_D, 0, 6, 2, 4));
  EXPECT_EQ(r4300.fgr[3], 0x4008000000000000u);  // $f6 = 3.0
  r4300.fgr[4] = (uint64_t(0x40400000) << 32) | 0x3F800000;  // $f9 = 3.0f, $f8 = 1.0f
  run(cop1_f(FMT_S, 0, 11, 9, 8));                            // $f11 = $f9 + $f8
  EXPECT_EQ(r4300.fgr[5], uint64_t(0x40800000) << 32);

  // Odd double views keep the pointer they had (the FR = 1 one here).
  EXPECT_EQ(r4300.fpr_d[3], reinterpret_cast<unsigned char*>(&r4300.fgr[3]));
  EXPECT_EQ(r4300.fpr_s[3], reinterpret_cast<unsigned char*>(&r4300.fgr[1]) + 4);

  remap_fpu_views(true);
  for (int i = 0; i < 32; ++i) {
    auto* word = reinterpret_cast<unsigned char*>(&r4300.fgr[i]);
    EXPECT_EQ(r4300.fpr_s[i], word);
    EXPECT_EQ(r4300.fpr_d[i], word);
  }
}

TEST_F(Cop1Test, ControlRegisters) {
  r4300.gpr[7] = 0x5555;
  r4300.fcr31 = 0x81000003;
  run(cop1_move(CFC1, 7, 31));
  EXPECT_EQ(uint64_t(r4300.gpr[7]), 0xFFFFFFFF81000003u);
  run(cop1_move(CFC1, 7, 0));
  EXPECT_EQ(r4300.gpr[7], 0x511);
  r4300.gpr[7] = 0x5555;
  run(cop1_move(CFC1, 7, 5));
  EXPECT_EQ(r4300.gpr[7], 0x5555);  // other control registers: rt unchanged

  // CTC1 31 stores the low word and applies its rounding mode.
  r4300.fcr31 = 0;
  r4300.gpr[8] = int64_t(0xFFFFFFFF00800001);
  run(cop1_move(CTC1, 8, 31));
  EXPECT_EQ(r4300.fcr31, 0x00800001u);
  EXPECT_EQ(std::fegetround(), FE_TOWARDZERO);
  std::memcpy(r4300.fpr_s[2], "\xCD\xCC\x2C\x40", 4);  // 2.7f
  run(cop1_f(FMT_S, 36, 4, 2));                        // CVT.W.S
  EXPECT_EQ(r4300.fgr[4] & 0xFFFFFFFF, 2u);

  // CTC1 to another register stores nothing, FCR0 included, but still
  // re-applies FCR31's mode.
  r4300.gpr[8] = 2;
  run(cop1_move(CTC1, 8, 0));
  EXPECT_EQ(r4300.fcr0, 0x511u);
  EXPECT_EQ(r4300.fcr31, 0x00800001u);
  r4300.fcr31 = 2;
  run(cop1_move(CTC1, 8, 5));
  EXPECT_EQ(std::fegetround(), FE_UPWARD);
  EXPECT_EQ(fpu_control_word, 0xB3Fu);
}

TEST_F(Cop1Test, UnusableCoprocessorChangesNothingInTheFpu) {
  r4300.cop0[CP0_STATUS] &= ~kStatusCu1;
  r4300.fgr[2] = 0x3F800000;
  r4300.fgr[6] = 0x1234;
  r4300.gpr[5] = 7;
  for (uint32_t word : {cop1_f(FMT_S, 0, 6, 2, 2), cop1_move(MTC1, 5, 6), cop1_move(CTC1, 5, 31)}) {
    exec(word);
    EXPECT_EQ(r4300.fgr[6], 0x1234u);
    EXPECT_EQ(r4300.fcr31, 0u);
    EXPECT_NE(r4300.interp_addr, kStart + 4);
  }
}

// Reserved COP1 formats raise the reserved instruction exception; functions
// the FPU does not define raise its unimplemented operation (cause E,
// exception code 15). CU1 clear takes the coprocessor-unusable exception
// first. None of them advances or changes a register.
TEST_F(Cop1Test, ReservedAndUnimplementedEncodingsRaiseTheirExceptions) {
  struct Case {
    uint32_t word;
    uint32_t code;  // exception code with CU1 set
  };
  const Case cases[] = {
      {(17u << 26) | (3u << 21), 10},   // COP1 format 3
      {(17u << 26) | (7u << 21), 10},   // format 7 (CTC1 is 6)
      {(17u << 26) | (18u << 21), 10},  // format 18
      {cop1_f(FMT_S, 16, 0, 0), 15},    // S function 16
      {cop1_f(FMT_S, 32, 0, 0), 15},    // CVT.S.S
      {cop1_f(FMT_D, 33, 0, 0), 15},    // CVT.D.D
      {cop1_f(FMT_W, 0, 0, 0), 15},     // ADD.W
      {cop1_f(FMT_L, 36, 0, 0), 15},    // CVT.W.L
  };
  for (const Case& c : cases) {
    for (bool usable : {true, false}) {
      SetUp();
      SCOPED_TRACE(testing::Message() << std::hex << c.word << (usable ? " CU1 set" : " CU1 clear"));
      if (!usable) r4300.cop0[CP0_STATUS] &= ~kStatusCu1;
      r4300.fcr31 = 0x0103F003;  // every cause bit set, rounding mode 3
      set_d(0, 0x4000000000000000);
      exec(c.word);
      EXPECT_EQ(r4300.interp_addr, 0x80000180u);
      EXPECT_EQ(r4300.cop0[CP0_EPC], kStart);
      EXPECT_EQ(d_bits(0), 0x4000000000000000u);
      EXPECT_FALSE(stop_requested());
      if (!usable) {
        EXPECT_EQ(r4300.cop0[CP0_CAUSE], 0x1000002Cu);
        EXPECT_EQ(r4300.fcr31, 0x0103F003u);
      } else {
        EXPECT_EQ(r4300.cop0[CP0_CAUSE], c.code << 2);
        // The unimplemented operation leaves E alone in the cause field.
        EXPECT_EQ(r4300.fcr31, c.code == 15 ? 0x01020003u : 0x0103F003u);
      }
    }
  }
}

}  // namespace
