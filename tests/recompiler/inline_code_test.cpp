// Inline code against the cached interpreter: random straight-line programs
// over a few registers (so that operands alias and the register cache runs
// out of registers), started from 64-bit values that are not all
// sign-extended, stopped after every instruction count so that registers
// still cached at the stop must have been written back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/emu/test_entry.h"
#include "core/r4300/cop1.h"
#include "core/r4300/state.h"
#include "memory/memory.h"
#include "recompiler/x86/dynarec.h"
#include "../cpu/mips_encode.h"

namespace {

using mips::i_form;
using mips::r_form;

constexpr uint32_t kCode = 0x80001000;
constexpr uint32_t kData = 0x80020000;  // r7 points here in the load/store programs

struct Machine {
  int64_t gpr[32];
  int64_t hi, lo;
  uint64_t fgr[32];
  std::vector<uint32_t> data;
  uint32_t pc;
  uint32_t count;
  bool operator==(const Machine& o) const {
    return std::memcmp(gpr, o.gpr, sizeof gpr) == 0 && std::memcmp(fgr, o.fgr, sizeof fgr) == 0 && hi == o.hi && lo == o.lo && data == o.data &&
           pc == o.pc && count == o.count;
  }
};

const int64_t kStartValues[] = {0,
                                0x0000000080000000,  // not sign-extended
                                -1,
                                0x7FFF,
                                0x123456789ABCDEF0,
                                -0x80000000LL,
                                0x00000000FFFFFFFF,
                                0x1000};

bool tables_only = false;  // generated code tests the dispatch tables, not the mask

// count = 0: the program runs to its end, a jump to where nothing can be
// fetched (which stops the run), and the recompiler generates its code
// without the limit checks, as the emulator does.
Machine run(CoreKind core, const std::vector<uint32_t>& original, uint64_t count) {
  std::vector<uint32_t> code = original;
  if (!count) {
    code.push_back(mips::lui(1, 0x8800));
    code.push_back(mips::jr(1));
    code.push_back(0);
  }
  rom = nullptr;
  rom_size = 0;
  test_machine_init();
  if (tables_only) fast_rdram_test = 0;
  test_write_rdram(kCode & 0x7FFFFF, code.data(), code.size());
  std::vector<uint32_t> data(64);
  for (uint32_t i = 0; i < data.size(); ++i) data[i] = 0x01234567u * (i + 1) ^ 0x89ABCDEFu;
  test_write_rdram(kData & 0x7FFFFF, data.data(), data.size());
  for (int r = 1; r < 32; ++r) r4300.gpr[r] = kStartValues[r % 8] ^ (int64_t(r) << 40);
  r4300.gpr[7] = int64_t(int32_t(kData + 0x80));
  for (int r = 0; r < 32; ++r) r4300.fgr[r] = 0x0123456789ABCDEFull * uint64_t(r + 1);
  r4300.cop0[CP0_STATUS] |= 0x24000000;  // CU1, FR: 32 registers of 64 bits
  remap_fpu_views(true);
  r4300.hi = 0x1111222233334444;
  r4300.lo = -2;
  EXPECT_TRUE(test_start(core, kCode));
  if (!count && core == CORE_RECOMPILER) recompiler_enable_limits(false);
  ::testing::internal::CaptureStdout();  // the stop's message
  test_run({.max_instructions = count});
  ::testing::internal::GetCapturedStdout();
  Machine m;
  std::memcpy(m.gpr, r4300.gpr, sizeof m.gpr);
  m.hi = r4300.hi;
  m.lo = r4300.lo;
  std::memcpy(m.fgr, r4300.fgr, sizeof m.fgr);
  for (uint32_t i = 0; i < data.size(); ++i) data[i] = test_read_rdram((kData & 0x7FFFFF) + 4 * i);
  m.data = data;
  m.pc = core_driver(core)->current_address();
  m.count = r4300.cop0[CP0_COUNT];
  return m;
}

std::string show(const Machine& m) {
  std::string s;
  char line[64];
  for (int r = 0; r < 32; ++r) {
    std::snprintf(line, sizeof line, "r%d=%016llx ", r, static_cast<unsigned long long>(m.gpr[r]));
    s += line;
  }
  std::snprintf(line, sizeof line, "hi=%016llx lo=%016llx pc=%08x count=%u",
                static_cast<unsigned long long>(m.hi), static_cast<unsigned long long>(m.lo), m.pc, m.count);
  return s + line;
}

// Registers 1-6 only: heavy aliasing, and pairs of six registers exceed
// what the cache can hold at once.
uint32_t random_integer_instruction(std::mt19937& g) {
  auto reg = [&g] { return uint32_t(g() % 7); };  // r0 included as a source
  auto dst = [&g] { return 1 + uint32_t(g() % 6); };
  const int16_t imms[] = {0, 1, -1, 0x7FFF, -0x8000, 0x1234, 31, 32};
  const int16_t imm = imms[g() % 8];
  const uint32_t sa = g() % 32;
  static const uint32_t functs[] = {0, 2, 3, 4, 6, 7, 16, 17, 18, 19, 24, 25, 33, 35, 36, 37, 38, 39,
                                    42, 43, 45, 47, 20, 22, 23, 26, 27, 56, 58, 59, 60, 62, 63};
  switch (g() % 3) {
    case 0: {
      static const uint32_t ops[] = {9, 10, 11, 12, 13, 14, 15, 25};  // ADDIU ... LUI, DADDIU
      return i_form(ops[g() % 8], reg(), dst(), imm);
    }
    default: {
      const uint32_t f = functs[g() % (sizeof functs / sizeof functs[0])];
      return r_form(reg(), reg(), f == 17 || f == 19 ? 0 : dst(), sa, f);
    }
  }
}

uint32_t random_memory_instruction(std::mt19937& g) {
  // Base r7 (data area) or r8 = r7 + offset; offsets keep the alignment.
  static const uint32_t ops[] = {32, 33, 35, 36, 37, 39, 55, 40, 41, 43, 63, 49, 53, 57, 61};
  const uint32_t op = ops[g() % (sizeof ops / sizeof ops[0])];
  const uint32_t size = op == 32 || op == 36 || op == 40 ? 1 : op == 33 || op == 37 || op == 41 ? 2
                        : op == 55 || op == 63 || op == 53 || op == 61                   ? 8
                                                                                         : 4;
  const int32_t off = int32_t(g() % 16) * 8 - 64 + int32_t(size == 1 ? g() % 8 : size == 2 ? (g() % 4) * 2 : 0);
  const bool fpu = op >= 49 && op % 4 == 1;  // LWC1 LDC1 SWC1 SDC1: any FPU register
  const uint32_t rt = fpu ? uint32_t(g() % 32) : op >= 40 ? uint32_t(g() % 7) : 1 + uint32_t(g() % 6);
  return i_form(op, 7, rt, off);
}

// The run to the end, then stops after every instruction count.
void compare_at_every_count(const std::vector<uint32_t>& code, const char* what, uint64_t last = 0) {
  {
    const Machine want = run(CORE_INTERPRETER, code, 0);
    const Machine got = run(CORE_RECOMPILER, code, 0);
    ASSERT_TRUE(got == want) << what << " run to its end\nwant " << show(want) << "\ngot  " << show(got);
  }
  for (uint64_t n = 1; n <= (last ? last : code.size()); ++n) {
    const Machine want = run(CORE_INTERPRETER, code, n);
    const Machine got = run(CORE_RECOMPILER, code, n);
    ASSERT_TRUE(got == want) << what << " after " << n << " instructions, last word " << std::hex << code[n - 1] << std::dec << "\nwant " << show(want)
                             << "\ngot  " << show(got);
  }
}

TEST(InlineCode, IntegerProgramsMatchTheCachedInterpreter) {
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    std::mt19937 g(seed);
    std::vector<uint32_t> code;
    for (int i = 0; i < 60; ++i) code.push_back(random_integer_instruction(g));
    compare_at_every_count(code, ("integer seed " + std::to_string(seed)).c_str());
  }
}

// Loads and stores in RDRAM mixed with arithmetic on their registers.
TEST(InlineCode, MemoryProgramsMatchTheCachedInterpreter) {
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    std::mt19937 g(seed + 100);
    std::vector<uint32_t> code;
    for (int i = 0; i < 60; ++i)
      code.push_back(g() % 2 ? random_memory_instruction(g) : random_integer_instruction(g));
    tables_only = seed > 3;
    compare_at_every_count(code, ("memory seed " + std::to_string(seed)).c_str());
    tables_only = false;
  }
}

// Forward branches of every condition with random slots (some raise
// nothing and run inside the branch, loads and stores keep it delegated),
// inside a countdown loop, so that count charging, links and the
// instruction count of the test driver are compared too. With `flow` the
// link branches and forward J and JAL are mixed in as well.
std::vector<uint32_t> branch_program(uint32_t seed, bool flow) {
  std::mt19937 g(seed + (flow ? 300 : 200));
  std::vector<uint32_t> code = {i_form(9, 0, 9, 3)};  // r9 = 3 iterations
  constexpr int kBody = 40;  // forward targets stay inside the loop body
  for (int i = 0; i < kBody; ++i) {
    const uint32_t kind = g() % (flow ? 7 : 6);
    const int32_t room = kBody - i - 1;  // words between this one and the loop tail
    const int32_t off = std::min<int32_t>(int32_t(1 + g() % 5), room);
    const uint32_t last_op = code.back() >> 26;
    const bool after_branch =
        code.size() > 1 && (last_op == 1 || last_op == 2 || last_op == 3 || (last_op % 16 >= 4 && last_op % 16 <= 7));
    if (after_branch) {  // no branch in a delay slot
      code.push_back(kind == 2 ? random_memory_instruction(g) : random_integer_instruction(g));
    } else if (kind == 0 && off > 0) {
      static const uint32_t ops[] = {4, 5, 6, 7, 20, 21, 22, 23};  // BEQ ... BGTZ, BEQL ... BGTZL
      const uint32_t op = ops[g() % 8];
      code.push_back(i_form(op, uint32_t(g() % 7), op % 16 < 6 ? uint32_t(g() % 7) : 0, off));
    } else if (kind == 1 && off > 0) {
      // BLTZ BGEZ BLTZL BGEZL, and BLTZAL ... BGEZALL
      const uint32_t rt = g() % 4 + (flow && g() % 2 ? 16 : 0);
      code.push_back(i_form(1, uint32_t(g() % 7), rt, off));
    } else if (kind == 2) {
      code.push_back(random_memory_instruction(g));
    } else if (kind == 6 && off > 0) {  // J or JAL to the word a branch with `off` would reach
      const uint32_t target = kCode + 4 * uint32_t(code.size() + 1 + off);
      code.push_back(((2 + g() % 2) << 26) | ((target >> 2) & 0x3FFFFFF));
    } else {
      code.push_back(random_integer_instruction(g));
    }
  }
  const int32_t back = -int32_t(code.size());
  code.push_back(i_form(9, 9, 9, -1));
  code.push_back(i_form(5, 9, 0, back));  // BNE r9, r0 to the second word
  code.push_back(random_integer_instruction(g));
  for (int i = 0; i < 8; ++i) code.push_back(0);
  return code;
}

TEST(InlineCode, BranchProgramsMatchTheCachedInterpreter) {
  for (uint32_t seed = 1; seed <= 6; ++seed)
    compare_at_every_count(branch_program(seed, false), ("branch seed " + std::to_string(seed)).c_str());
}

TEST(InlineCode, LinkBranchAndJumpProgramsMatchTheCachedInterpreter) {
  for (uint32_t seed = 1; seed <= 6; ++seed)
    compare_at_every_count(branch_program(seed, true), ("flow seed " + std::to_string(seed)).c_str());
}

// Stores into the running page: into a word already compiled (the change
// is seen at once, through either segment), into a word not decoded.
TEST(InlineCode, StoresIntoTheRunningPage) {
  using mips::addiu;
  using mips::lui;
  using mips::ori;
  using mips::sw;
  const uint32_t patched = addiu(2, 0, 5);
  auto program = [&](uint32_t base_high, int16_t offset) {
    std::vector<uint32_t> code = {lui(1, int32_t(patched >> 16)), ori(1, 1, int32_t(patched & 0xFFFF)),
                                  lui(3, int32_t(base_high)), sw(1, offset, 3), addiu(4, 4, 1),
                                  addiu(4, 4, 1), addiu(2, 0, 1), addiu(5, 2, 0)};
    return code;
  };
  compare_at_every_count(program(0x8000, 0x1018), "store into compiled code");
  compare_at_every_count(program(0xA000, 0x1018), "store through the other segment");
  compare_at_every_count(program(0x8000, 0x1800), "store into an undecoded word");
  std::vector<uint32_t> code = program(0x8000, 0x1018);
  code.push_back(0);
  const Machine m = run(CORE_RECOMPILER, code, code.size());
  EXPECT_EQ(m.gpr[2], 5) << "the patched instruction ran";
  EXPECT_EQ(m.gpr[5], 5);
}

TEST(InlineCode, EdgeCasesOfTheIntegerUnit) {
  struct Case {
    const char* name;
    std::vector<uint32_t> code;
  };
  const Case cases[] = {
      // r9 = 0x0000000080000000, r10 = 0x7FFF: SLT gives 0 on 64 bits
      {"slt high words", {r_form(9, 10, 1, 0, 42), r_form(10, 9, 2, 0, 42)}},
      // r11 = -1 as 64 bits, r1 = 1: SLTU gives 0
      {"sltu all ones", {i_form(9, 0, 1, 1), r_form(11, 1, 2, 0, 43), i_form(11, 11, 3, -1)}},
      {"immediates zero-extended", {i_form(12, 11, 1, -0x8000), i_form(13, 0, 2, -0x8000),
                                    i_form(14, 11, 3, -0x8000), i_form(9, 0, 4, -0x8000)}},
      // MULT and MULTU of registers that are not sign-extended
      {"mult wide operands", {r_form(9, 12, 0, 0, 24), r_form(0, 0, 1, 0, 16), r_form(0, 0, 2, 0, 18),
                              r_form(9, 12, 0, 0, 25), r_form(0, 0, 3, 0, 16), r_form(0, 0, 4, 0, 18)}},
      // rd = rs = rt and the shift count in the destination
      // A link lands after a 32-bit result it skipped: r4 keeps its 64 bits.
      {"branch over a 32-bit write", {mips::beq(0, 0, 2), 0, r_form(4, 1, 4, 0, 7), 0, 0}},
      {"full aliasing", {r_form(1, 1, 1, 0, 35), r_form(2, 2, 2, 0, 4), r_form(3, 3, 3, 0, 47),
                         r_form(4, 4, 4, 0, 46), r_form(5, 5, 5, 0, 39)}},
  };
  for (const Case& c : cases) compare_at_every_count(c.code, c.name);
}

}  // namespace
