// The FPU test ROMs (tests/roms/cop1) on every core that can run them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "rom_runner.h"

namespace {

std::string core_name(const ::testing::TestParamInfo<CoreKind>& info) {
  static const char* const names[] = {"Interpreter", "Recompiler", "Pure"};
  return names[info.param];
}

size_t occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

class Cop1Rom : public ::testing::TestWithParam<CoreKind> {
 protected:
  // Runs a built ROM with standard output captured; false when it is not built.
  bool run(const char* name, uint64_t cap = 2'000'000) {
    const std::string path = romtest::built_rom(name);
    if (!std::filesystem::exists(path)) return false;
    testing::internal::CaptureStdout();
    result_ = romtest::run_rom(path, GetParam(), cap);
    out_ = testing::internal::GetCapturedStdout();
    return true;
  }
  romtest::RomRun result_;
  std::string out_;
};

TEST_P(Cop1Rom, ArithmeticConversionsComparesBranchesAndLayouts) {
  if (!run("cop1_fpu")) GTEST_SKIP() << "cop1_fpu not built (no MIPS toolchain)";
  EXPECT_TRUE(result_.passed()) << result_.describe();
  // Two divisions by zero run with the enable bit, each reported once.
  EXPECT_EQ(occurrences(out_, "div_s by 0\n"), 1u) << out_;
  EXPECT_EQ(occurrences(out_, "div_d by 0\n"), 1u) << out_;
  EXPECT_EQ(occurrences(out_, "Invalid operation"), 0u) << out_;
}

TEST_P(Cop1Rom, InvalidAndUnimplementedOperations) {
  if (!run("cop1_exceptions")) GTEST_SKIP() << "cop1_exceptions not built (no MIPS toolchain)";
  EXPECT_TRUE(result_.passed()) << result_.describe();
  EXPECT_EQ(occurrences(out_, "Invalid operation"), 0u) << out_;
  EXPECT_EQ(occurrences(out_, "NI:"), 0u) << out_;
}

std::vector<CoreKind> cores() { return {CORE_PURE_INTERPRETER, CORE_INTERPRETER, CORE_RECOMPILER}; }

INSTANTIATE_TEST_SUITE_P(Cores, Cop1Rom, ::testing::ValuesIn(cores()), core_name);

}  // namespace
