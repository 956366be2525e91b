// The COP0 test ROMs (tests/roms/cop0) on every core that can run them.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "rom_runner.h"

namespace {

struct RomCase {
  const char* rom;
  CoreKind core;
};

const char* core_name(CoreKind c) {
  static const char* const names[] = {"Interpreter", "Recompiler", "Pure"};
  return names[c];
}
std::string case_name(const ::testing::TestParamInfo<RomCase>& info) {
  return std::string(info.param.rom) + "_" + core_name(info.param.core);
}
void PrintTo(const RomCase& c, std::ostream* os) { *os << c.rom << " on " << core_name(c.core); }

class Cop0Rom : public ::testing::TestWithParam<RomCase> {};

TEST_P(Cop0Rom, Passes) {
  const std::string path = romtest::built_rom(GetParam().rom);
  if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " not built (no MIPS cross toolchain)";
  const romtest::RomRun r = romtest::run_rom(path, GetParam().core);
  EXPECT_TRUE(r.passed()) << GetParam().rom << ": " << r.describe();
}

constexpr const char* kRoms[] = {"cop0_exceptions", "cop0_tlb", "cop0_count", "cop0_raise",
                                 "cop0_moves"};

// One line per core that runs the ROMs.
std::vector<RomCase> all_cases() {
  std::vector<RomCase> v;
  for (const char* rom : kRoms) v.push_back({rom, CORE_PURE_INTERPRETER});
  return v;
}

INSTANTIATE_TEST_SUITE_P(Cores, Cop0Rom, ::testing::ValuesIn(all_cases()), case_name);

}  // namespace
