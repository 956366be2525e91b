// The trace logger's disassembly: operands of every operand class and the
// values an instruction reads.
#include "core/r4300/disassemble.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../cpu/mips_encode.h"
#include "LuaExtension/trace_logger.h"
#include "core/emu/test_entry.h"
#include "core/r4300/state.h"

namespace {

using namespace mips;

// The arguments follow the order of the bit fields, not of the assembly text: cop1(16, 2, 2, 4, 0)
// is "add.s f04, f02, f02", with the destination fourth. In moves the second argument is the
// general register, as in cop1(4, 12, 2, 0, 0), "mtc1 t4, f02".
constexpr uint32_t cop1(uint32_t fmt, uint32_t ft, uint32_t fs, uint32_t fd, uint32_t fn) {
  return (17u << 26) | (fmt << 21) | (ft << 16) | (fs << 11) | (fd << 6) | fn;
}

TEST(Disassemble, EveryOperandClass) {
  struct Case {
    uint32_t word, addr;
    const char* text;
  };
  // Immediates are printed as their raw 16 bits, so -16 reads +fff0. Branches are printed as
  // targets, counted from the delay slot: bgez at 0x80001000 with offset 3 gives 0x80001004 + 12 =
  // 0x80001010.
  const Case cases[] = {
      {0x00000000, 0x80000400, "nop"},
      {lui(29, 0x8030), 0x80000400, "lui sp, +8030"},
      {addiu(29, 29, -16), 0x80000400, "addiu sp, sp, +fff0"},
      {addi(29, 29, -16), 0x80000400, "addi sp, sp, +fff0"},
      {ori(8, 0, 2), 0x80000400, "ori t0, r0, 0002"},
      {0x45010002, 0x80001000, "bc1t 8000100c"},
      {i_form(1, 4, 1, 3), 0x80001000, "bgez a0, 80001010"},
      {bne(8, 0, -2), 0x80000410, "bne t0, r0, 8000040c"},
      {lw(9, 4, 29), 0x80000400, "lw t1, +0004(sp)"},
      {i_form(63, 29, 31, -8), 0x80000400, "sd ra, +fff8(sp)"},
      {jr(31), 0x80000400, "jr ra"},
      {j(0x80000434), 0x80000434, "j 80000434"},
      {j(0x80000434), 0xB0000000, "j b0000434"},  // the upper 4 bits come from the address
      {mfc0(8, 12), 0x80000400, "mfc0 t0, Status"},
      {mtc0(26, 14), 0x80000400, "mtc0 k0, EPC"},
      {cop1(1, 2, 4, 0, 0), 0x80000400, "dmfc1 v0, f04"},
      {cop1(4, 12, 2, 0, 0), 0x80000400, "mtc1 t4, f02"},
      {r_form(0, 0, 4, 0, 16), 0x80000400, "mfhi a0"},
      {r_form(5, 0, 0, 0, 19), 0x80000400, "mtlo a1"},
      {r_form(4, 5, 0, 0, 31), 0x80000400, "ddivu a0, a1"},
      {jalr(31, 25), 0x80000400, "jalr ra, t9"},
      {add(8, 9, 10), 0x80000400, "add t0, t1, t2"},
      {addu(8, 9, 10), 0x80000400, "addu t0, t1, t2"},
      {r_form(10, 9, 8, 0, 4), 0x80000400, "sllv t0, t1, t2"},
      {r_form(0, 9, 10, 2, 0), 0x80000400, "sll t2, t1, 02"},
      {r_form(0, 9, 8, 31, 63), 0x80000400, "dsra32 t0, t1, 31"},
      {i_form(49, 4, 2, 0x10), 0x80000400, "lwc1 f02, +0010(a0)"},
      {i_form(61, 29, 4, -8), 0x80000400, "sdc1 f04, +fff8(sp)"},
      {cop1(17, 0, 2, 0, 4), 0x80000400, "sqrt.d f00, f02"},
      {cop1(20, 0, 8, 6, 32), 0x80000400, "cvt.s.w f06, f08"},
      {cop1(16, 4, 2, 0, 60), 0x80000400, "c.lt.s f02, f04"},
      {cop1(17, 4, 2, 0, 48), 0x80000400, "c.f.d f02, f04"},
      {cop1(16, 2, 2, 4, 0), 0x80000400, "add.s f04, f02, f02"},
      {0x0000000F, 0x80000400, "sync"},
      {eret, 0x80000400, "eret"},
      {syscall_word, 0x80000400, "syscall"},
      {0x42000002, 0x80000400, "tlbwi"},
      {teq(4, 5), 0x80000400, "teq"},
      {i_form(47, 4, 0, 0), 0x80000400, "cache"},
      // What the cores reserve.
      {0x70000000, 0x80000400, "undef"},
      {0x48000000, 0x80000400, "undef"},          // COP2
      {cop1(20, 0, 2, 4, 36), 0x80000400, "undef"},  // cvt.w.w
      {0x00000001, 0x80000400, "undef"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(disassemble(c.word, c.addr), c.text) << std::hex << c.word;
}

// The values come from the global register file, so each test starts from an initialised machine
// and fills in the registers it needs. No instruction is executed.
class DisassembleValues : public ::testing::Test {
 protected:
  void SetUp() override { test_machine_init(); }
  static std::string values(uint32_t word) {
    std::string s;
    append_values_text(s, disassembly_values(word));
    return s;
  }
};

TEST_F(DisassembleValues, InputsBeforeTheInstructionRuns) {
  r4300.gpr[29] = int64_t(0xFFFFFFFF80001000ull);
  r4300.gpr[8] = 5;
  r4300.gpr[4] = 0x123456789ll;  // only the low 32 bits are shown
  r4300.gpr[5] = -1;
  const double d = 2.5;
  // Copied as raw bits, because how a register is shown depends on the instruction that reads it.
  std::memcpy(r4300.fpr_d[4], &d, 8);
  const int32_t seven = 7;
  // An integer pattern, not a float: cvt.s.w takes its source as a 32-bit integer, so the trace
  // has to show 7.000000.
  std::memcpy(r4300.fpr_s[8], &seven, 4);

  EXPECT_EQ(values(addiu(29, 29, -16)), "sp=80001000");
  EXPECT_EQ(values(addu(8, 8, 8)), "t0=00000005");            // listed once
  EXPECT_EQ(values(sw(0, 8, 29)), "@=80001008");              // r0 is not listed
  // The address is computed from base and offset: 0x80001000 - 4 = 0x80000ffc. The base register
  // gets no entry of its own.
  EXPECT_EQ(values(sw(8, -4, 29)), "t0=00000005,@=80000ffc");  // store: register, then address
  // The loaded register is a result, so only the address is listed.
  EXPECT_EQ(values(lw(8, 4, 29)), "@=80001004");
  EXPECT_EQ(values(teq(4, 5)), "a0=23456789,a1=ffffffff");
  EXPECT_EQ(values(i_form(61, 29, 4, 0)), "f04=2.500000,@=80001000");
  EXPECT_EQ(values(cop1(20, 0, 8, 6, 32)), "f08=7.000000");
  // An instruction that reads no register gives an empty text.
  EXPECT_EQ(values(lui(8, 1)), "");
}

TEST_F(DisassembleValues, TextLineAndBinaryRecord) {
  r4300.gpr[29] = int64_t(0xFFFFFFFF80001000ull);
  EXPECT_EQ(trace_text_line(0x27bdfff0, 0x80000400, false),
            "80000400: 27bdfff0 addiu sp, sp, +fff0\t;sp=80001000\n");
  // The flag puts a "#" in front of the values and leaves the rest of the line as it is.
  EXPECT_EQ(trace_text_line(0x27bdfff0, 0x80000400, true),
            "80000400: 27bdfff0 addiu sp, sp, +fff0\t;#sp=80001000\n");
  // Long operand texts get no tabs.
  EXPECT_EQ(trace_text_line(beql(8, 9, -2), 0x80000410, false),
            "80000410: 5109fffe beql t0, t1, 8000040c;t0=00000000,t1=00000000\n");

  const double d = -1.0;  // bits bff00000 00000000
  std::memcpy(r4300.fpr_d[4], &d, 8);
  std::string rec;
  trace_binary_record(i_form(61, 29, 4, 8), 0x80000404, rec);  // sdc1 f04, +0008(sp)
  // The record is the address, the instruction word, the two halves of f04 with the high one
  // first, and the effective address 0x80001000 + 8. The words are in the host's byte order, as
  // the memcmp with this array requires.
  const uint32_t want[] = {0x80000404, i_form(61, 29, 4, 8), 0xbff00000, 0x00000000, 0x80001008};
  // An assertion, because the memcmp would read past the end of a shorter record.
  ASSERT_EQ(rec.size(), sizeof want);
  EXPECT_EQ(std::memcmp(rec.data(), want, sizeof want), 0);
}

}  // namespace
