// Inline code against the cached interpreter: random straight-line programs
// over a few registers (so that operands alias and the register cache runs
// out of registers), started from 64-bit values that are not all
// sign-extended, stopped after every instruction count so that registers
// still cached at the stop must have been written back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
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
  uint32_t fcr31, cause, epc;
  std::string output;  // what the run printed (reports, the stop's message)
  bool operator==(const Machine& o) const {
    return std::memcmp(gpr, o.gpr, sizeof gpr) == 0 && std::memcmp(fgr, o.fgr, sizeof fgr) == 0 && hi == o.hi && lo == o.lo && data == o.data &&
           pc == o.pc && count == o.count && fcr31 == o.fcr31 && cause == o.cause && epc == o.epc && output == o.output;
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
// Runs after the machine is set up, before the core starts (FPU programs).
std::function<void()> extra_setup;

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
  // An exception leaves through a jump to where nothing can be fetched.
  const uint32_t vector[] = {mips::lui(1, 0x8800), mips::jr(1), 0};
  test_write_rdram(0x180, vector, 3);
  if (extra_setup) extra_setup();
  EXPECT_TRUE(test_start(core, kCode));
  if (!count && core == CORE_RECOMPILER) recompiler_enable_limits(false);
  ::testing::internal::CaptureStdout();
  test_run({.max_instructions = count});
  Machine m;
  m.output = ::testing::internal::GetCapturedStdout();
  std::memcpy(m.gpr, r4300.gpr, sizeof m.gpr);
  m.hi = r4300.hi;
  m.lo = r4300.lo;
  std::memcpy(m.fgr, r4300.fgr, sizeof m.fgr);
  for (uint32_t i = 0; i < data.size(); ++i) data[i] = test_read_rdram((kData & 0x7FFFFF) + 4 * i);
  m.data = data;
  m.pc = core_driver(core)->current_address();
  m.count = r4300.cop0[CP0_COUNT];
  m.fcr31 = r4300.fcr31;
  m.cause = r4300.cop0[CP0_CAUSE];
  m.epc = r4300.cop0[CP0_EPC];
  return m;
}

std::string show(const Machine& m) {
  std::string s;
  char line[160];
  for (int r = 0; r < 32; ++r) {
    std::snprintf(line, sizeof line, "r%d=%016llx ", r, static_cast<unsigned long long>(m.gpr[r]));
    s += line;
  }
  for (int r = 0; r < 32; ++r) {
    std::snprintf(line, sizeof line, "f%d=%016llx ", r, static_cast<unsigned long long>(m.fgr[r]));
    s += line;
  }
  std::snprintf(line, sizeof line, "hi=%016llx lo=%016llx pc=%08x count=%u fcr31=%08x cause=%08x epc=%08x",
                static_cast<unsigned long long>(m.hi), static_cast<unsigned long long>(m.lo), m.pc, m.count,
                m.fcr31, m.cause, m.epc);
  return s + line + " output \"" + m.output + "\"";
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

// ---- COP1 ----------------------------------------------------------------------

// FPU registers: doubles, singles (in the low word) and integers at the
// edges: zeros of both signs, ties, values just inside and outside the
// integer ranges, denormals, infinities, quiet and signalling NaNs.
const uint64_t kFpuValues[32] = {
    0x0000000000000000, 0x8000000000000000, 0x3FF8000000000000, 0x4004000000000000,  // 0 -0 1.5 2.5
    0xC004000000000000, 0x400C000000000000, 0x7E37E43C8800759C, 0x80001C6E62E2C8D3,  // -2.5 3.5 1e300 -denormal
    0x7FF0000000000000, 0xFFF0000000000000, 0x7FF8000000000001, 0x7FF0000000000001,  // inf -inf qNaN sNaN
    0x41DFFFFFFFE00000, 0xC1E00000001CCCCD, 0x43E0000000000000, 0x3FB999999999999A,  // 2^31-.5 -2^31-.9 2^63 0.1
    0x1234567840200000, 0xABCDEF01C02CCCCD, 0x0000000140600000, 0x7777777771A2D8B9,  // 2.5f -2.7f 3.5f 1e30f
    0x0000000100000001, 0x000000017F800000, 0x000000017FC00001, 0x000000017F800001,  // denormal inf qNaN sNaN (f)
    0x0000000180000000, 0x000000014F000000, 0x000000007FFFFFFF, 0x0000000080000000,  // -0f 2^31f INT32 max, min
    0x7FFFFFFFFFFFFFFF, 0xFFFFFFFFFFFFFFFB, 0x0020000000000001, 0x3EAAAAAB3EAAAAAB,  // INT64 max -5 2^53+1 1/3f
};
// FCR31 values the programs load with CTC1 (GPRs 20-25): every rounding
// mode, the division-by-zero enable, the condition bit.
const uint32_t kFcr31Values[6] = {0, 1, 2, 3, 0x400 | 2, 0x800001};

void fpu_setup(bool fr, bool usable, uint32_t fcr31) {
  extra_setup = [=] {
    for (int r = 0; r < 32; ++r) r4300.fgr[r] = kFpuValues[r];
    for (int k = 0; k < 6; ++k) r4300.gpr[20 + k] = kFcr31Values[k];
    if (!fr) r4300.cop0[CP0_STATUS] &= ~0x04000000u;
    if (!usable) r4300.cop0[CP0_STATUS] &= ~0x20000000u;
    remap_fpu_views(fr);
    r4300.fcr31 = fcr31;
    set_fpu_rounding_from_fcr31();
  };
}

constexpr uint32_t cop1(uint32_t fmt, uint32_t ft, uint32_t fs, uint32_t fd, uint32_t funct) {
  return (17u << 26) | (fmt << 21) | (ft << 16) | (fs << 11) | (fd << 6) | funct;
}
constexpr uint32_t kS = 16, kD = 17, kW = 20, kL = 21;
constexpr uint32_t cop1_move(uint32_t kind, uint32_t rt, uint32_t fs) { return (17u << 26) | (kind << 21) | (rt << 16) | (fs << 11); }

uint32_t random_fpu_instruction(std::mt19937& g) {
  auto f = [&g] { return uint32_t(g() % 32); };
  switch (g() % 8) {
    case 0: {  // moves: MFC1 DMFC1 CFC1 MTC1 DMTC1 CTC1
      static const uint32_t kinds[] = {0, 1, 2, 4, 5, 6};
      const uint32_t kind = kinds[g() % 6];
      if (kind == 6) return cop1_move(6, 20 + g() % 6, g() % 8 ? 31 : 5);
      static const uint32_t control[] = {0, 31, 5};
      if (kind == 2) return cop1_move(2, 1 + g() % 6, control[g() % 3]);
      return cop1_move(kind, kind < 4 ? 1 + g() % 6 : g() % 7, f());
    }
    case 1: {  // from W and L: CVT.S, CVT.D
      return cop1(g() % 2 ? kW : kL, 0, f(), f(), 32 + g() % 2);
    }
    case 2: case 3: {  // compares
      return cop1(g() % 2 ? kS : kD, f(), f(), 0, 48 + g() % 16);
    }
    default: {  // arithmetic and conversions
      const uint32_t fmt = g() % 2 ? kS : kD;
      static const uint32_t functs[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 33, 36, 37};
      uint32_t funct = functs[g() % (sizeof functs / sizeof functs[0])];
      if (funct == 33 && fmt == kD) funct = 32;  // CVT.S.D in place of the reserved CVT.D.D
      return cop1(fmt, f(), f(), f(), funct);
    }
  }
}

// Random FPU programs mixed with integer instructions on the same GPRs,
// from every rounding mode, in both register layouts.
TEST(InlineCode, FpuProgramsMatchTheCachedInterpreter) {
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    std::mt19937 g(seed + 300);
    std::vector<uint32_t> code;
    for (int i = 0; i < 60; ++i) code.push_back(g() % 4 ? random_fpu_instruction(g) : random_integer_instruction(g));
    fpu_setup(seed % 3 != 0, true, kFcr31Values[seed % 6]);
    compare_at_every_count(code, ("fpu seed " + std::to_string(seed)).c_str());
  }
  extra_setup = nullptr;
}

TEST(InlineCode, FpuEdgeCases) {
  using mips::addiu;
  struct Case {
    const char* name;
    uint32_t fcr31;
    bool usable;
    std::vector<uint32_t> code;
    uint64_t stops = 0;  // stop after 1..stops instructions (0: after each)
  };
  // Every conversion of ties, of -2.7, of values beyond the integer ranges
  // and of NaN and infinity, under each rounding mode loaded by CTC1.
  std::vector<uint32_t> conversions;
  for (uint32_t mode = 0; mode < 4; ++mode) {
    conversions.push_back(cop1_move(6, 20 + mode, 31));
    // Each result is added into r2 (DMFC1 r1, f0; DADDU r2, r2, r1).
    auto convert = [&conversions](uint32_t word) {
      conversions.insert(conversions.end(), {word, cop1_move(1, 1, 0), r_form(2, 1, 2, 0, 45)});
    };
    for (uint32_t funct : {8u, 9u, 10u, 11u, 12u, 13u, 14u, 15u, 36u, 37u}) {
      for (uint32_t fs : {3u, 4u, 12u, 13u, 14u, 10u, 8u}) convert(cop1(kD, 0, fs, 0, funct));
      for (uint32_t fs : {16u, 17u, 18u, 25u, 22u, 21u}) convert(cop1(kS, 0, fs, 0, funct));
    }
    // Arithmetic that rounds differently per mode; S from L and D rounding
    conversions.push_back(cop1(kS, 31, 18, 1, 3));  // 3.5f / (1/3f)
    conversions.push_back(cop1(kD, 15, 2, 5, 2));   // 1.5 * 0.1
    conversions.push_back(cop1(kL, 0, 30, 6, 32));  // CVT.S.L 2^53+1
    conversions.push_back(cop1(kL, 0, 30, 7, 33));  // CVT.D.L
    conversions.push_back(cop1(kD, 0, 15, 9, 32));  // CVT.S.D 0.1
  }
  const Case cases[] = {
      {"conversions in every rounding mode", 0, true, conversions, 24},
      // fd = fs = ft, NaN operands in both orders, denormals
      {"aliasing and NaNs", 0, true,
       {cop1(kD, 10, 11, 11, 0), cop1(kD, 11, 10, 12, 1), cop1(kS, 22, 23, 23, 2), cop1(kS, 20, 20, 20, 3),
        cop1(kD, 7, 7, 7, 2), cop1(kD, 0, 11, 13, 5), cop1(kS, 0, 23, 14, 7), cop1(kD, 0, 9, 15, 4)}},
      // division by +0 and -0 with the report enabled, and by a NaN
      {"division by zero reported", 0x400, true,
       {cop1(kD, 0, 2, 3, 3), cop1(kD, 1, 4, 5, 3), cop1(kS, 24, 16, 6, 3), cop1(kD, 10, 0, 7, 3)}},
      // every compare with a NaN and with ordered operands, the condition
      // read back through CFC1; the signalling ones on NaN set the flag
      {"compares", 0x800000, true,
       {cop1(kD, 10, 2, 0, 50), cop1_move(2, 1, 31), cop1(kD, 10, 2, 0, 51), cop1_move(2, 2, 31),
        cop1(kS, 16, 18, 0, 52), cop1_move(2, 3, 31), cop1(kS, 18, 16, 0, 54), cop1_move(2, 4, 31),
        cop1(kD, 3, 3, 0, 62), cop1(kD, 8, 9, 0, 55), cop1(kD, 11, 3, 0, 60), cop1_move(2, 5, 31),
        cop1(kS, 23, 16, 0, 49), cop1(kD, 0, 1, 0, 50), cop1(kS, 16, 22, 0, 63), cop1_move(2, 6, 31)}},
      // the invalid operation enabled: a signalling compare on a NaN takes
      // the floating-point exception after cached GPR writes
      {"invalid operation enabled", 0x800, true,
       {addiu(1, 0, 7), r_form(1, 1, 2, 0, 45), cop1(kD, 3, 2, 0, 60), cop1(kD, 10, 2, 0, 60), addiu(3, 0, 1)}},
      // CU1 clear: nothing of the FPU changes, cached GPRs are written back
      {"coprocessor unusable", 0, false,
       {addiu(1, 0, 7), r_form(1, 1, 2, 0, 45), cop1(kD, 3, 2, 1, 0), addiu(3, 0, 1)}},
      {"unusable move", 0, false, {addiu(1, 0, 7), cop1_move(0, 1, 3), addiu(3, 0, 1)}},
      {"unusable control move", 0, false, {addiu(1, 0, 3), cop1_move(6, 1, 31), addiu(3, 0, 1)}},
  };
  for (const Case& c : cases) {
    fpu_setup(true, c.usable, c.fcr31);
    compare_at_every_count(c.code, c.name, c.stops);
  }
  fpu_setup(true, true, 0x400);
  const std::string out = run(CORE_RECOMPILER, cases[2].code, 0).output;
  EXPECT_NE(out.find("div_d by 0\ndiv_d by 0\ndiv_s by 0\n"), std::string::npos) << out;
  extra_setup = nullptr;
}

// 64-bit products and quotients, and the quotients that overflow or divide
// by zero, of registers built at the edges (-2^31, -2^63, -1, 0, values
// that are not sign-extended).
TEST(InlineCode, DivisionsAndWideProducts) {
  using mips::addiu;
  using mips::lui;
  const uint32_t mfhi3 = r_form(0, 0, 3, 0, 16), mflo4 = r_form(0, 0, 4, 0, 18);
  std::vector<uint32_t> code = {lui(1, 0x8000), addiu(2, 0, -1), r_form(0, 1, 5, 0, 60) /* r5 = -2^63 */,
                                r_form(0, 5, 6, 0, 62) /* r6 = 0x80000000 zero-extended */,
                                addiu(11, 0, 32), addiu(13, 0, 31)};
  const uint32_t regs[] = {0, 1, 2, 5, 6, 9, 12};
  for (uint32_t funct : {26u, 27u, 28u, 29u, 30u, 31u}) {
    for (uint32_t a : regs) {
      for (uint32_t b : {0u, 1u, 2u, 6u, 12u}) {
        code.push_back(r_form(a, b, 0, 0, funct));
        code.push_back(mfhi3);
        code.push_back(mflo4);
        code.push_back(r_form(3, 4, 7, 0, 38));  // r7 = hi ^ lo, cached across the next division
      }
    }
  }
  for (uint32_t funct : {20u, 22u, 23u}) {  // DSLLV DSRLV DSRAV by counts 0, 31, 32, 63 and aliased
    for (uint32_t c : {0u, 2u, 11u, 13u}) code.push_back(r_form(c, 5, 8, 0, funct));
    code.push_back(r_form(2, 2, 2, 0, funct));
    code.push_back(r_form(6, 9, 6, 0, funct));
    code.push_back(r_form(9, 9, 10, 0, funct));
  }
  compare_at_every_count(code, "divisions", 200);
  const std::string out = run(CORE_RECOMPILER, code, 0).output;
  for (const char* line : {"div\n", "divu\n", "ddiv\n", "ddivu\n"})
    EXPECT_NE(out.find(line), std::string::npos) << line;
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
