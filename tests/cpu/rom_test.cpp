// The CPU test ROMs (tests/roms/cpu) on every core that can run them.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "rom_runner.h"

namespace {

// Runs each listed test ROM on three CPU cores through one parameterised test. The ROM and core
// pairs are built before the tests are registered, each pair also supplies its test's name, and a
// failure prints the runner's own description. A ROM that has not been built is skipped, not
// failed.
struct RomCase {
  const char* rom;
  CoreKind core;
};

// The enum value is the index, so the array must follow CoreKind's numbering and grow with it.
const char* core_name(CoreKind c) {
  static const char* const names[] = {"Interpreter", "Recompiler", "Pure"};
  return names[c];
}
// Gives names such as cpu_arith_Pure. Googletest needs them unique and made of letters, digits and
// underscores.
std::string case_name(const ::testing::TestParamInfo<RomCase>& info) {
  return std::string(info.param.rom) + "_" + core_name(info.param.core);
}
void PrintTo(const RomCase& c, std::ostream* os) { *os << c.rom << " on " << core_name(c.core); }

class CpuRom : public ::testing::TestWithParam<RomCase> {};

TEST_P(CpuRom, Passes) {
  const std::string path = romtest::built_rom(GetParam().rom);
  if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " not built (no MIPS toolchain)";
  const romtest::RomRun r = romtest::run_rom(path, GetParam().core);
  EXPECT_TRUE(r.passed()) << r.describe();
}

constexpr const char* kRoms[] = {"cpu_arith", "cpu_shift", "cpu_muldiv", "cpu_loadstore",
                                 "cpu_branch", "cpu_llsc", "cpu_segments", "cpu_selfmod",
                                 "cpu_flow"};

// One line per core that runs the ROMs.
std::vector<RomCase> all_cases() {
  std::vector<RomCase> v;
  for (const char* rom : kRoms) v.push_back({rom, CORE_PURE_INTERPRETER});
  for (const char* rom : kRoms) v.push_back({rom, CORE_INTERPRETER});
  for (const char* rom : kRoms) v.push_back({rom, CORE_RECOMPILER});
  return v;
}

INSTANTIATE_TEST_SUITE_P(Cores, CpuRom, ::testing::ValuesIn(all_cases()), case_name);

}  // namespace
