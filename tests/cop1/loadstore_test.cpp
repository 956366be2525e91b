// LWC1, LDC1, SWC1, SDC1 through the memory map, with both layouts and
// the exceptions they can take.
#include "cop1_fixture.h"
#include "memory/memory.h"

namespace {

enum : uint32_t { LWC1 = 49, LDC1 = 53, SWC1 = 57, SDC1 = 61 };

class Cop1Memory : public Cop1Test {
 protected:
  void SetUp() override {
    rom = nullptr;
    rom_size = 0;
    Cop1Test::SetUp();
    ASSERT_EQ(build_memory_map(), 0);
  }
  // Runs one load or store with the LF operand form.
  void exec_lf(uint32_t opcode, unsigned base, unsigned ft, int16_t offset) {
    std::memset(&rec_, 0, sizeof rec_);
    rec_.f.lf.base = uint8_t(base);
    rec_.f.lf.ft = uint8_t(ft);
    rec_.f.lf.offset = offset;
    rec_.addr = r4300.interp_addr;
    r4300.op = (opcode << 26) | (base << 21) | (ft << 16) | uint16_t(offset);
    pure_execute_word();
  }
};

TEST_F(Cop1Memory, LoadsAndStoresUseTheViews) {
  store32(rdram, 0x2000, 0xDEADBEEF);
  store64(rdram, 0x2008, 0x0123456789ABCDEF);
  // The base register's upper half is ignored; the offset is signed.
  r4300.gpr[4] = int64_t(0x1234567880002010);

  exec_lf(LWC1, 4, 3, -16);
  EXPECT_EQ(r4300.interp_addr, kStart + 4);
  EXPECT_EQ(r4300.fgr[3], 0xDEADBEEFu);
  exec_lf(LDC1, 4, 6, -8);
  EXPECT_EQ(r4300.fgr[6], 0x0123456789ABCDEFu);

  r4300.fgr[8] = 0xCAFEF00D5EEDBEAD;
  exec_lf(SWC1, 4, 8, 0x10);
  EXPECT_EQ(load32(rdram, 0x2020), 0x5EEDBEADu);
  exec_lf(SDC1, 4, 8, 0x18);
  EXPECT_EQ(load64(rdram, 0x2028), 0xCAFEF00D5EEDBEADu);
  EXPECT_EQ(r4300.interp_addr, kStart + 16);

  // FR = 0: odd single registers are the high halves.
  remap_fpu_views(false);
  r4300.fgr[2] = 0x1111111122222222;
  exec_lf(LWC1, 4, 5, -16);  // $f5 = high half of word 2
  EXPECT_EQ(r4300.fgr[2], 0xDEADBEEF22222222u);
  exec_lf(SWC1, 4, 4, 0x30);  // $f4 = low half of word 2
  EXPECT_EQ(load32(rdram, 0x2040), 0x22222222u);
  exec_lf(SDC1, 4, 4, 0x38);
  EXPECT_EQ(load64(rdram, 0x2048), 0xDEADBEEF22222222u);
}

TEST_F(Cop1Memory, MissesLeaveRegisterAndMemoryAndPointEpcAtTheInstruction) {
  struct {
    uint32_t opcode;
    uint32_t cause;
  } cases[] = {{LWC1, 8}, {LDC1, 8}, {SWC1, 12}, {SDC1, 12}};
  for (const auto& c : cases) {
    SetUp();
    r4300.gpr[4] = 0x00400000;  // KUSEG, nothing mapped
    r4300.fgr[2] = 0x7777777766666666;
    exec_lf(c.opcode, 4, 2, 8);
    EXPECT_EQ(r4300.fgr[2], 0x7777777766666666u) << c.opcode;
    EXPECT_EQ(r4300.cop0[CP0_CAUSE] & 0x7C, c.cause) << c.opcode;
    EXPECT_EQ(r4300.cop0[CP0_EPC], kStart) << c.opcode;
    EXPECT_EQ(r4300.cop0[CP0_BADVADDR], 0x00400008u) << c.opcode;
    EXPECT_EQ(r4300.interp_addr, 0x80000000u) << c.opcode;  // refill vector
  }
}

TEST_F(Cop1Memory, UnusableCoprocessorTakesTheExceptionBeforeTheAccess) {
  r4300.cop0[CP0_STATUS] &= ~kStatusCu1;
  r4300.gpr[4] = int64_t(int32_t(0x80002000));
  store32(rdram, 0x2000, 0xABCD0123);
  r4300.fgr[1] = 0x55;
  exec_lf(LWC1, 4, 1, 0);
  EXPECT_EQ(r4300.fgr[1], 0x55u);
  exec_lf(SWC1, 4, 1, 0);
  EXPECT_EQ(load32(rdram, 0x2000), 0xABCD0123u);
  EXPECT_EQ(r4300.cop0[CP0_CAUSE], 0x1000002Cu);
  EXPECT_EQ(r4300.interp_addr, 0x80000180u);
}

}  // namespace
