// The FPU test ROMs (tests/roms/cop1) on every core that can run them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/r4300/state.h"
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

TEST_P(Cop1Rom, SignallingCompareOnNanStopsAfterCompleting) {
  if (!run("cop1_stop")) GTEST_SKIP() << "cop1_stop not built (no MIPS toolchain)";
  ASSERT_TRUE(result_.error.empty()) << result_.error;
  EXPECT_FALSE(result_.done) << result_.describe();
  EXPECT_EQ(result_.stop, TestStop::StopRequest) << result_.describe();
  EXPECT_EQ(occurrences(out_, "Invalid operation exception in C opcode\n"), 1u) << out_;
  EXPECT_EQ(r4300.fcr31 & 0x800000, 0u);                    // the condition was written: 0
  EXPECT_EQ(result_.pc, uint32_t(r4300.gpr[20]) + 4);       // the compare completed
  EXPECT_NE(r4300.gpr[21], 1);                              // and nothing after it ran
}

std::vector<CoreKind> cores() { return {CORE_PURE_INTERPRETER}; }

INSTANTIATE_TEST_SUITE_P(Cores, Cop1Rom, ::testing::ValuesIn(cores()), core_name);

}  // namespace
