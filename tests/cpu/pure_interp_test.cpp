// The pure interpreter on words placed in memory: fetch paths, the messages
// for what it does not emulate, exceptions, the idle-loop skip and count
// charging. Instruction semantics are covered by the test ROMs.
#include "core/r4300/pure_interp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <string>
#include <vector>

#include "core/emu/test_entry.h"
#include "core/r4300/state.h"
#include "memory/memory.h"
#include "mips_encode.h"

namespace {

using namespace mips;

class PureInterpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rom = nullptr;
    rom_size = 0;
    test_machine_init();
  }
  void TearDown() override {
    rom = nullptr;
    rom_size = 0;
  }
  // Words at a KSEG0 address.
  static void place(uint32_t addr, std::initializer_list<uint32_t> words) {
    test_write_rdram(addr & 0x7FFFFF, words.begin(), words.size());
  }
  static void start(uint32_t pc) { ASSERT_TRUE(test_start(CORE_PURE_INTERPRETER, pc)); }
  static TestStop steps(uint64_t n) { return test_run({.max_instructions = n}); }
  // Runs with standard output captured.
  static std::string steps_output(uint64_t n, TestStop* why = nullptr) {
    ::testing::internal::CaptureStdout();
    TestStop w = steps(n);
    std::fflush(stdout);
    if (why) *why = w;
    return ::testing::internal::GetCapturedStdout();
  }
};

TEST_F(PureInterpTest, FetchesFromSpMemoryRdramAndRom) {
  const uint32_t boot[] = {addiu(2, 0, 7), lui(6, 0x8000), ori(6, 6, 0x400), jr(6), nop};
  for (uint32_t i = 0; i < 5; ++i) SP_DMEM[0x10 + i] = boot[i];  // from 0xA4000040
  place(0x80000400, {addiu(3, 2, 1), lui(5, 0xB000), ori(5, 5, 0x10), jr(5), nop});
  std::vector<uint32_t> image(0x40, 0);  // host words, as after memory initialisation
  image[4] = addiu(4, 3, 1);             // 0xB0000010
  image[5] = j(0xB00000FC);              // the image's last word, then beyond it
  rom = reinterpret_cast<uint8_t*>(image.data());
  rom_size = 0x100;

  start(0xA4000040);
  EXPECT_EQ(test_run({.max_instructions = 100, .stop_address = 0xB00000FC}), TestStop::Address);
  EXPECT_EQ(r4300.gpr[2], 7);
  EXPECT_EQ(r4300.gpr[3], 8);
  EXPECT_EQ(r4300.gpr[4], 9);
  // Past the end of the image the words read as 0 and run as NOPs.
  EXPECT_EQ(steps(3), TestStop::Instructions);
  EXPECT_EQ(r4300.interp_addr, 0xB0000108u);
}

// Every segment the console executes from, with the same count charging:
// two instructions and a taken branch over its slot from each.
TEST_F(PureInterpTest, FetchesFromEverySegmentWithTheSameTiming) {
  enum Area { RDRAM, SP, ROM };
  struct Case {
    uint32_t addr;
    Area area;
    uint32_t offset;
  };
  const Case cases[] = {
      {0x80000400, RDRAM, 0x400},   {0xA0000400, RDRAM, 0x400},
      {0xA07FFFF0, RDRAM, 0x7FFFF0},  // the last words of RDRAM
      {0x84000040, SP, 0x40},       {0xA4000040, SP, 0x40},
      {0x84001FF0, SP, 0x1FF0},     {0xA4001000, SP, 0x1000},  // instruction memory
      {0xB0000000, ROM, 0},         {0xB0000100, ROM, 0x100},
      {0x90000000, ROM, 0},         {0x9000FFF0, ROM, 0xFFF0},
  };
  const uint32_t code[] = {addiu(2, 0, 7), addiu(3, 2, 1), beq(0, 0, 1), nop};
  std::vector<uint32_t> image(0x10000 / 4, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.addr);
    test_machine_init();
    std::fill(image.begin(), image.end(), 0);
    for (uint32_t i = 0; i < 4; ++i) {
      if (c.area == RDRAM) test_write_rdram(c.offset + 4 * i, &code[i], 1);
      if (c.area == SP) SP_DMEM[c.offset / 4 + i] = code[i];
      if (c.area == ROM) image[c.offset / 4 + i] = code[i];
    }
    rom = reinterpret_cast<uint8_t*>(image.data());
    rom_size = 0x10000;
    start(c.addr);
    EXPECT_EQ(steps(3), TestStop::Instructions);
    EXPECT_EQ(r4300.gpr[3], 8);
    EXPECT_EQ(r4300.cop0[CP0_COUNT], 8u);
    EXPECT_EQ(r4300.interp_addr, c.addr + 16);
    EXPECT_FALSE(stop_requested());
  }
}

// Uncached code sees a store to its next words at once, through either
// segment.
TEST_F(PureInterpTest, StoresIntoKseg1CodeAreExecuted) {
  place(0x80001000, {lui(4, 0x8000), ori(4, 4, 0x1000), lui(5, 0x2402), ori(5, 5, 9),
                     sw(5, 0x18, 4), nop, addiu(2, 0, 1)});  // 0x24020009: addiu r2, r0, 9
  start(0xA0001000);
  steps(7);
  EXPECT_EQ(r4300.gpr[2], 9);
}

TEST_F(PureInterpTest, FetchFromNothingStopsTheRun) {
  struct Case {
    uint32_t addr;
    const char* text;
  };
  const Case cases[] = {{0x80800000, "execution \x81" "El'addresse :80800000\n"},
                        {0xA4002000, "execution \x81" "El'addresse :a4002000\n"},
                        {0x84040000, "execution \x81" "El'addresse :84040000\n"},
                        {0xA5000000, "execution \x81" "El'addresse :a5000000\n"}};
  for (const Case& c : cases) {
    start(c.addr);
    TestStop why;
    EXPECT_EQ(steps_output(5, &why), c.text);
    EXPECT_EQ(why, TestStop::StopRequest);
    EXPECT_EQ(r4300.interp_addr, c.addr);
  }
}

TEST_F(PureInterpTest, MappedFetchGoesThroughTheTlb) {
  tlb_lut_r[0x00400] = 0x80000000 | 0x00001000;
  place(0x80001000, {addiu(2, 0, 5), addiu(2, 2, 1)});
  start(0x00400000);
  steps(2);
  EXPECT_EQ(r4300.gpr[2], 6);
  EXPECT_EQ(r4300.interp_addr, 0x00400008u);

  // A miss takes the exception and runs the refill vector's word instead.
  place(0x80000000, {addiu(3, 0, 9)});
  start(0x00500000);
  steps(1);
  EXPECT_EQ(r4300.gpr[3], 9);
  EXPECT_EQ(r4300.cop0[CP0_EPC], 0x00500000u);
  EXPECT_EQ(r4300.cop0[CP0_BADVADDR], 0x00500000u);
  EXPECT_EQ(r4300.cop0[CP0_CAUSE] & 0x7C, 8u);
  EXPECT_EQ(r4300.interp_addr, 0x80000004u);
}

TEST_F(PureInterpTest, FixedRomWindowIsFetchedFromTheCartridge) {
  // One of the three cartridges whose 0x7F000000 window maps straight
  // onto its ROM: 0x7F000010 is cartridge address 0xB0034B40.
  std::vector<uint32_t> image(0x40000 / 4, 0);
  image[0x34B40 / 4] = addiu(2, 0, 0x55);
  rom = reinterpret_cast<uint8_t*>(image.data());
  rom_size = 0x40000;
  rom_crc1 = 0xDCBC50D1;
  start(0x7F000010);
  steps(1);
  rom_crc1 = 0;
  EXPECT_EQ(r4300.gpr[2], 0x55);
  EXPECT_EQ(r4300.interp_addr, 0x7F000014u);
}

// The exceptions instructions raise, at the instruction itself and in a
// delay slot (BD set, EPC at the branch). Nothing is printed and the run
// goes on at the general vector.
TEST_F(PureInterpTest, InstructionExceptionsTakeTheGeneralVector) {
  struct Case {
    const char* what;
    uint32_t word;
    uint32_t cause;
  };
  const Case cases[] = {
      {"BREAK", 0x0000000D, 9 << 2},
      {"SPECIAL 1", 0x00000001, 10 << 2},
      {"REGIMM 5", 0x04050000, 10 << 2},
      {"opcode 28", 0x70000000, 10 << 2},
      {"COP3", 0x4C000000, 10 << 2},
      {"LWC3", 0xCC000000, 10 << 2},
      {"COP2, CU2 clear", 0x48000000, 0x2000002C},
      {"SDC2, CU2 clear", 0xF8000000, 0x2000002C},
      {"TEQ r0, r0", teq(0, 0), 13 << 2},
      {"TGEI r0, 0", 0x04080000, 13 << 2},
  };
  for (const Case& c : cases) {
    for (bool slot : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.what << (slot ? " in a delay slot" : ""));
      test_machine_init();
      r4300.cop0[CP0_STATUS] = 0x34000000;
      std::vector<uint32_t> code = {c.word};
      if (slot) code.insert(code.begin(), beq(0, 0, 4));
      test_write_rdram(0x1000, code.data(), code.size());
      start(0x80001000);
      TestStop why;
      EXPECT_EQ(steps_output(1, &why), "");
      EXPECT_EQ(why, TestStop::Instructions);
      EXPECT_EQ(r4300.interp_addr, 0x80000180u);
      EXPECT_EQ(r4300.cop0[CP0_CAUSE], c.cause | (slot ? 0x80000000 : 0));
      EXPECT_EQ(r4300.cop0[CP0_EPC], 0x80001000u);
      EXPECT_EQ(r4300.cop0[CP0_STATUS], 0x34000002u);
    }
  }
  // COP2 with CU2 set is a reserved instruction.
  test_machine_init();
  r4300.cop0[CP0_STATUS] = 0x40000000;
  place(0x80001000, {0x48000000});
  start(0x80001000);
  steps(1);
  EXPECT_EQ(r4300.cop0[CP0_CAUSE], 10u << 2);
}

// A trap whose condition fails and a link branch on GPR 31 run on: the
// branch tests the value from before its link.
TEST_F(PureInterpTest, UntakenTrapsAndLinkBranchesOnR31RunOn) {
  place(0x80001000, {addiu(1, 0, 3), teq(1, 0), addiu(31, 0, -1), bltzal(31, 3), addiu(2, 0, 1),
                     addiu(3, 0, 1), addiu(3, 0, 2), addiu(3, 0, 3), addiu(4, 0, 4)});
  start(0x80001000);
  TestStop why;
  EXPECT_EQ(steps_output(7, &why), "");
  EXPECT_EQ(why, TestStop::Instructions);
  EXPECT_EQ(r4300.gpr[31], int64_t(0xFFFFFFFF80001014u));
  EXPECT_EQ(r4300.gpr[2], 1);
  EXPECT_EQ(r4300.gpr[3], 3);
  EXPECT_EQ(r4300.gpr[4], 4);
}

TEST_F(PureInterpTest, DivisionByZeroLeavesHiAndLo) {
  place(0x80001000, {addiu(1, 0, 9), divs(1, 0), 0x0020001B /* divu r1, r0 */,
                     0x0020001E /* ddiv */, 0x0020001F /* ddivu */});
  r4300.hi = 0x1111;
  r4300.lo = 0x2222;
  start(0x80001000);
  TestStop why;
  EXPECT_EQ(steps_output(5, &why), "div\ndivu\nddiv\nddivu\n");
  EXPECT_EQ(why, TestStop::Instructions);
  EXPECT_EQ(r4300.hi, 0x1111);
  EXPECT_EQ(r4300.lo, 0x2222);
  EXPECT_EQ(r4300.interp_addr, 0x80001014u);
}

TEST_F(PureInterpTest, SyscallTakesTheExceptionAtItsOwnAddress) {
  place(0x80001000, {nop, syscall_word});
  start(0x80001000);
  steps(2);
  EXPECT_EQ(r4300.cop0[CP0_EPC], 0x80001004u);
  EXPECT_EQ(r4300.cop0[CP0_CAUSE] & 0x8000007C, 0x20u);
  EXPECT_NE(r4300.cop0[CP0_STATUS] & 2, 0u);
  EXPECT_EQ(r4300.interp_addr, 0x80000180u);
}

TEST_F(PureInterpTest, IdleLoopSkipsToTheNextEvent) {
  place(0x80001000, {beq(0, 0, -1), nop});
  r4300.cop0[CP0_COUNT] = 1;
  const uint32_t next = r4300.next_interrupt;  // the first VI
  ASSERT_GT(next, 100u);
  start(0x80001000);
  steps(1);
  // One step brings the count within 3 of the event without moving on.
  EXPECT_EQ(r4300.interp_addr, 0x80001000u);
  EXPECT_EQ(r4300.cop0[CP0_COUNT], next - 3);
  // The next turn runs normally, charging the branch and its slot, and the
  // event is served.
  steps(2);
  EXPECT_EQ(r4300.cop0[CP0_COUNT], next + 1);
  EXPECT_NE(r4300.next_interrupt, next);
  EXPECT_EQ(r4300.interp_addr, 0x80001000u);
}

TEST_F(PureInterpTest, BranchLikelyNotTakenSkipsItsDelaySlot) {
  place(0x80001000, {addiu(1, 0, 1), beql(1, 0, 5), addiu(2, 0, 1), addiu(3, 0, 1)});
  r4300.cop0[CP0_COUNT] = 100;
  start(0x80001000);
  steps(2);
  EXPECT_EQ(r4300.gpr[2], 0);
  EXPECT_EQ(r4300.interp_addr, 0x8000100Cu);
  EXPECT_EQ(r4300.last_addr, 0x8000100Cu);
  EXPECT_EQ(r4300.cop0[CP0_COUNT], 100u + 6);  // three words up to the skipped slot
  steps(1);
  EXPECT_EQ(r4300.gpr[3], 1);
}

TEST_F(PureInterpTest, JalWhoseDelaySlotMissesDoesNotLink) {
  place(0x80001000, {lui(5, 0x0060), jal(0x80002000), lw(4, 0, 5)});
  place(0x80000000, {addiu(6, 0, 1)});  // refill vector
  r4300.gpr[31] = 0x1234;
  start(0x80001000);
  steps(3);  // LUI, JAL with its faulting slot
  EXPECT_EQ(r4300.gpr[31], 0x1234);
  EXPECT_EQ(r4300.interp_addr, 0x80000000u);
  EXPECT_EQ(r4300.cop0[CP0_EPC], 0x80001004u);  // the JAL, BD set
  EXPECT_NE(r4300.cop0[CP0_CAUSE] & 0x80000000, 0u);
  EXPECT_EQ(r4300.skip_jump, 0u);
  steps(1);
  EXPECT_EQ(r4300.gpr[6], 1);
}

TEST_F(PureInterpTest, JumpsAndLinks) {
  // JALR links into rd after the slot, which still sees the old value; GPR 0
  // stays zero whatever is written to it.
  place(0x80001000, {lui(5, 0x8000), ori(5, 5, 0x2000), jalr(7, 5), addu(8, 7, 0),
                     addiu(0, 0, 5)});
  place(0x80002000, {addiu(0, 0, 5), jr(7), addiu(9, 0, 3)});
  r4300.gpr[7] = 77;
  start(0x80001000);
  EXPECT_EQ(test_run({.max_instructions = 20, .stop_address = 0x80001010}), TestStop::Address);
  EXPECT_EQ(r4300.gpr[7], int64_t(0xFFFFFFFF80001010ull));
  EXPECT_EQ(r4300.gpr[8], 77);
  EXPECT_EQ(r4300.gpr[9], 3);
  EXPECT_EQ(r4300.gpr[0], 0);
  EXPECT_EQ(test_executed(), 7u);
}

}  // namespace

namespace {

std::vector<std::pair<uint32_t, uint32_t>> traced;  // (word, address)
std::vector<uint32_t> breakpoints;
int marker_calls = 0;

TEST_F(PureInterpTest, HooksOfTheScriptHostAndTraceLogger) {
  pure_trace_hook = [](uint32_t word, uint32_t addr) { traced.emplace_back(word, addr); };
  pure_exec_breakpoint_hook = [](uint32_t addr) { breakpoints.push_back(addr); };
  pure_sync_breakpoint_hook = [] {
    ++marker_calls;
    r4300.interp_addr += 4;
  };
  traced.clear();
  breakpoints.clear();
  marker_calls = 0;
  // From SP memory (no execution breakpoints there) into RDRAM; the delay
  // slot is traced too.
  const uint32_t boot[] = {lui(6, 0x8000), ori(6, 6, 0x400), jr(6), addiu(2, 0, 1)};
  for (uint32_t i = 0; i < 4; ++i) SP_DMEM[0x10 + i] = boot[i];
  place(0x80000400, {0x0000054F, 0x0000000F, addiu(3, 0, 1)});  // marker, plain SYNC
  start(0xA4000040);
  steps(7);
  pure_trace_hook = nullptr;
  pure_exec_breakpoint_hook = nullptr;
  pure_sync_breakpoint_hook = nullptr;

  const std::vector<std::pair<uint32_t, uint32_t>> want_trace = {
      {boot[0], 0xA4000040}, {boot[1], 0xA4000044}, {boot[2], 0xA4000048},
      {boot[3], 0xA400004C}, {0x0000054F, 0x80000400}, {0x0000000F, 0x80000404},
      {addiu(3, 0, 1), 0x80000408}};
  EXPECT_EQ(traced, want_trace);
  EXPECT_EQ(breakpoints, (std::vector<uint32_t>{0x80000400, 0x80000404, 0x80000408}));
  EXPECT_EQ(marker_calls, 1);
  EXPECT_EQ(r4300.gpr[3], 1);
}

}  // namespace
