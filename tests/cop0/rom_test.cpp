// The COP0 test ROMs (tests/roms/cop0) on the pure interpreter.
#include <gtest/gtest.h>

#include <filesystem>

#include "rom_runner.h"

namespace {

void expect_rom_passes(const char* name) {
  const std::string path = romtest::built_rom(name);
  if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " not built (no MIPS cross toolchain)";
  romtest::RomRun r = romtest::run_rom(path, CORE_PURE_INTERPRETER);
  EXPECT_TRUE(r.passed()) << name << ": " << r.describe();
}

TEST(Cop0Roms, Exceptions) { expect_rom_passes("cop0_exceptions"); }
TEST(Cop0Roms, Tlb) { expect_rom_passes("cop0_tlb"); }
TEST(Cop0Roms, CountCompare) { expect_rom_passes("cop0_count"); }

}  // namespace
