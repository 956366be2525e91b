// Runs a test ROM on one of the cores: loads the image with the ROM loader,
// boots it through the simulated boot state (the ROM's own boot stub runs
// from SP memory at 0xA4000040), runs until the program writes the DONE
// word into the result area or an instruction cap is reached, and hands
// back GPR 30 and the result area.
//
//   RomRun r = run_rom(built_rom("cpu_arith"), CORE_PURE_INTERPRETER);
//   EXPECT_TRUE(r.passed()) << r.describe();
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/emu/run_state.h"
#include "core/emu/test_entry.h"

namespace romtest {

constexpr uint32_t kResultArea = kTestResultArea;
constexpr uint32_t kDoneWord = kTestDoneWord;
constexpr uint32_t kResultWords = 64;         // words read back
constexpr uint64_t kDefaultCap = 50'000'000;  // instructions

struct RomRun {
  std::string error;             // why the ROM could not be run; empty otherwise
  bool done = false;             // the DONE word was written
  int64_t gpr30 = 0;             // the verdict: -1 all passed, N case N failed
  std::vector<uint32_t> result;  // result area words 0..kResultWords-1
  TestStop stop = TestStop::NoCore;
  uint64_t instructions = 0;
  uint32_t pc = 0;               // address of the next instruction when the run ended

  bool passed() const { return error.empty() && done && gpr30 == -1; }
  // Verdict, failing case and detail words, for assertion messages.
  std::string describe() const;
};

// The core a whole suite runs on: TARVANE_TEST_CORE ("pure" or
// "interpreter"), the pure interpreter when unset. CTest registers the
// device and third-party suites once per core this way (tests/CMakeLists.txt).
// An unknown name ends the test program with a message.
CoreKind suite_core();

// Path of a ROM built from tests/roms.
std::string built_rom(const std::string& name);

RomRun run_rom(const std::string& path, CoreKind core, uint64_t max_instructions = kDefaultCap);

}  // namespace romtest
