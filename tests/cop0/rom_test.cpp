// The COP0 test ROMs (tests/roms/cop0) on every core that can run them.
#include <gtest/gtest.h>

#include <filesystem>

#include "rom_runner.h"

namespace {

// One line per core that runs the ROMs.
constexpr CoreKind kCores[] = {CORE_PURE_INTERPRETER, CORE_INTERPRETER, CORE_RECOMPILER};

void expect_rom_passes(const char* name) {
  const std::string path = romtest::built_rom(name);
  if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " not built (no MIPS cross toolchain)";
  for (CoreKind core : kCores) {
    romtest::RomRun r = romtest::run_rom(path, core);
    EXPECT_TRUE(r.passed()) << name << " on core " << core << ": " << r.describe();
  }
}

TEST(Cop0Roms, Exceptions) { expect_rom_passes("cop0_exceptions"); }
TEST(Cop0Roms, Tlb) { expect_rom_passes("cop0_tlb"); }
TEST(Cop0Roms, CountCompare) { expect_rom_passes("cop0_count"); }
TEST(Cop0Roms, InstructionExceptions) { expect_rom_passes("cop0_raise"); }
TEST(Cop0Roms, MovesAndRegisters) { expect_rom_passes("cop0_moves"); }

}  // namespace
