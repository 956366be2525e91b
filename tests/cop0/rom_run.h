// Runs a test ROM built from tests/roms on a core until it writes its
// verdict (DONE word at RDRAM 0x00300000) or an instruction cap is reached.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/emu/boot_state.h"
#include "core/emu/test_entry.h"
#include "memory/memory.h"
#include "paths.h"

struct RomOutcome {
  bool found = false;
  bool done = false;
  int32_t verdict = 0;     // -1 all passed, N case N failed
  uint32_t detail[4] = {};  // actual (hi, lo), expected (hi, lo) of a failed case
  uint64_t instructions = 0;
};

inline RomOutcome run_test_rom(const std::string& name, CoreKind core, uint64_t cap) {
  RomOutcome out;
  static std::vector<uint8_t> image;
  std::ifstream f(testpaths::built_roms() + "/" + name + ".z64", std::ios::binary);
  if (!f) return out;
  image.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  out.found = true;
  rom = image.data();
  rom_size = uint32_t(image.size());
  test_machine_init();
  load_boot_state(image.size() > 0x3E ? image[0x3E] : 'E');
  if (!test_start(core, 0xA4000040)) return out;
  while (out.instructions < cap) {
    TestStop why = test_run({.max_instructions = 100000, .stop_address = 0});
    out.instructions = test_executed();
    if (test_read_rdram(0x300000) == 0x444F4E45 || why == TestStop::StopRequest) break;
  }
  out.done = test_read_rdram(0x300000) == 0x444F4E45;
  out.verdict = int32_t(test_read_rdram(0x300004));
  for (int i = 0; i < 4; ++i) out.detail[i] = test_read_rdram(0x300008 + 4 * i);
  rom = nullptr;
  rom_size = 0;
  return out;
}

// Runs the ROM on the pure interpreter and reports the failing case.
#define EXPECT_ROM_PASSES(name, cap)                                                         \
  do {                                                                                       \
    RomOutcome r_ = run_test_rom(name, CORE_PURE_INTERPRETER, cap);                          \
    if (!r_.found) GTEST_SKIP() << name << ".z64 not built (no MIPS cross toolchain)";      \
    ASSERT_TRUE(r_.done) << name << ": no verdict after " << r_.instructions                \
                         << " instructions, stopped at " << std::hex << r4300.interp_addr;  \
    char detail_[96];                                                                        \
    std::snprintf(detail_, sizeof detail_, "actual %08x%08x expected %08x%08x", r_.detail[0], \
                  r_.detail[1], r_.detail[2], r_.detail[3]);                                 \
    EXPECT_EQ(r_.verdict, -1) << name << ": case " << r_.verdict << " failed, " << detail_;   \
  } while (0)
