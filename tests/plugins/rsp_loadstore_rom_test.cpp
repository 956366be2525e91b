// The RSP test program tests/roms/rsp/loadstore.s on the pure interpreter
// with the bundled RSP plug-in: every vector load and store at the 16
// misalignments of an address running across the end of data memory. The
// bytes it leaves are checked against a model of each instruction written
// here from the unit's documented rules, byte by byte.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/emu/test_entry.h"
#include "plugin_test_support.h"
#include "rom_runner.h"

namespace {

using Bytes = std::array<uint8_t, 16>;
constexpr uint32_t kOut = 0x00310000;  // data memory of program k at kOut + 0x1000 k

uint8_t pattern(uint32_t i) { return uint8_t((7 * (i & 0xFFF) + 1) & 0xFF); }

uint16_t lane(const Bytes& v, int i) { return uint16_t((v[2 * i] << 8) | v[2 * i + 1]); }
void set_lane(Bytes& v, int i, uint16_t x) {
  v[2 * i] = uint8_t(x >> 8);
  v[2 * i + 1] = uint8_t(x);
}

// v0 after load kind fn (0 LBV .. 9 LFV), element 0, from address a, v0 zero before.
Bytes load_model(int fn, uint32_t a) {
  Bytes v{};
  const uint32_t line = a & ~7u, idx = a & 7;
  switch (fn) {
    case 0: case 1: case 2: case 3:
      for (uint32_t i = 0; i < (1u << fn); ++i) v[i] = pattern(a + i);
      break;
    case 4:  // LQV: up to the end of the 16-byte line
      for (uint32_t i = 0; i < 16 - (a & 15); ++i) v[i] = pattern(a + i);
      break;
    case 5:  // LRV: the line's start up to the address, into the register's end
      for (uint32_t i = 0; i < (a & 15); ++i) v[16 - (a & 15) + i] = pattern((a & ~15u) + i);
      break;
    case 6: case 7:  // LPV, LUV: bytes of the 16 from the 8-byte line, as bits 15..8 / 14..7
      for (int i = 0; i < 8; ++i) set_lane(v, i, uint16_t(pattern(line + ((idx + i) & 15)) << (fn == 6 ? 8 : 7)));
      break;
    case 8:  // LHV: every other byte
      for (int i = 0; i < 8; ++i) set_lane(v, i, uint16_t(pattern(line + ((idx + 2 * i) & 15)) << 7));
      break;
    case 9:  // LFV, element 0: every fourth byte into elements 0-3
      for (int i = 0; i < 4; ++i) set_lane(v, i, uint16_t(pattern(line + ((idx + 4 * i) & 15)) << 7));
      break;
  }
  return v;
}

// The 32-byte window 0xFF0..0x00F after store kind fn (0 SBV .. 11 STV) of
// v1 (STV: v0-v7) at 0xFF0 + m, element 0.
std::array<uint8_t, 32> store_model(int fn, uint32_t m, const std::array<Bytes, 8>& group) {
  std::array<uint8_t, 32> w{};
  const Bytes& v = group[1];
  const uint32_t a = 0xFF0 + m, idx = a & 7, base = (a & ~7u) - 0xFF0;
  switch (fn) {
    case 0: case 1: case 2: case 3:
      for (uint32_t i = 0; i < (1u << fn); ++i) w[m + i] = v[i];
      break;
    case 4:
      for (uint32_t i = 0; i < 16 - (a & 15); ++i) w[m + i] = v[i];
      break;
    case 5:
      for (uint32_t i = 0; i < (a & 15); ++i) w[i] = v[16 - (a & 15) + i];
      break;
    case 6: case 7:  // SPV, SUV: one byte per element
      for (int i = 0; i < 8; ++i) w[m + i] = uint8_t(lane(v, i) >> (fn == 6 ? 8 : 7));
      break;
    case 8:  // SHV: bits 14..7 of each element, every other byte
      for (int i = 0; i < 8; ++i) w[base + ((idx + 2 * i) & 15)] = uint8_t(lane(v, i) >> 7);
      break;
    case 9:  // SFV, element 0: elements 0-3, every fourth byte
      for (int i = 0; i < 4; ++i) w[base + ((idx + 4 * i) & 15)] = uint8_t(lane(v, i) >> 7);
      break;
    case 10:  // SWV: all sixteen bytes, wrapping in the 16 from the 8-byte line
      for (uint32_t b = 0; b < 16; ++b) w[base + ((idx + b) & 15)] = v[b];
      break;
    case 11:  // STV: element r of register r
      for (int r = 0; r < 8; ++r) {
        w[base + ((idx + 2 * r) & 15)] = group[r][2 * r];
        w[base + ((idx + 2 * r + 1) & 15)] = group[r][2 * r + 1];
      }
      break;
  }
  return w;
}

uint8_t out_byte(uint32_t program, uint32_t dmem) {
  const uint32_t a = kOut + 0x1000 * program + dmem;
  return uint8_t(test_read_rdram(a & ~3u) >> (8 * (3 - (a & 3))));
}

const char* kLoads[] = {"LBV", "LSV", "LLV", "LDV", "LQV", "LRV", "LPV", "LUV", "LHV", "LFV"};
const char* kStores[] = {"SBV", "SSV", "SLV", "SDV", "SQV", "SRV", "SPV", "SUV", "SHV", "SFV", "SWV", "STV"};
const uint32_t kTransposeMisalignments[] = {0, 3, 8, 13};

TEST(RspLoadStoreRom, EveryLoadAndStoreAtEveryMisalignmentAcrossTheEndOfDataMemory) {
  RecordingUi ui;
  use_bundled_plugins({"", "", "", "Tarvane RSP"});
  search_plugins();
  bind_plugins();
  ASSERT_EQ(bound_plugin_names[SLOT_RSP], "Tarvane RSP");
  const std::string rom = romtest::built_rom("rsp_loadstore");
  const romtest::RomRun run = romtest::run_rom(rom, CORE_PURE_INTERPRETER);
  use_plugins("", {});
  bind_plugins();
  if (!run.error.empty() && run.error.find("not built") != std::string::npos) GTEST_SKIP() << run.error;
  ASSERT_TRUE(run.passed()) << run.describe();

  int wrong = 0;
  auto check = [&](const std::string& what, uint32_t program, uint32_t at, const uint8_t* want, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      const uint8_t got = out_byte(program, uint32_t(at + i));
      if (got != want[i] && ++wrong <= 20)
        ADD_FAILURE() << what << ": byte " << i << " is " << int(got) << ", expected " << int(want[i]);
    }
  };
  for (int fn = 0; fn < 10; ++fn)
    for (uint32_t m = 0; m < 16; ++m) {
      const Bytes want = load_model(fn, 0xFF0 + m);
      check(std::string(kLoads[fn]) + " at 0xFF0+" + std::to_string(m), 0, 0x20 + 16 * (fn * 16 + m), want.data(), 16);
    }
  for (int j = 0; j < 4; ++j) {
    // LTV element 0: element i of register i from the line's halfword i,
    // starting at its second half when bit 3 of the address is set.
    const uint32_t a = 0xFF0 + kTransposeMisalignments[j], line = a & ~7u;
    for (int r = 0; r < 8; ++r) {
      Bytes want{};
      const uint32_t at = ((a & 8) + 2 * r) & 15;
      want[2 * r] = pattern(line + at);
      want[2 * r + 1] = pattern(line + ((at + 1) & 15));
      check("LTV at 0xFF0+" + std::to_string(kTransposeMisalignments[j]) + " v" + std::to_string(r), 0,
            0xA20 + 128 * j + 16 * r, want.data(), 16);
    }
  }
  std::array<Bytes, 8> group{};
  for (int r = 1; r < 8; ++r)
    for (int b = 0; b < 16; ++b) group[r][b] = pattern(0x20 + 16 * (r - 1) + b);
  for (int fn = 0; fn < 11; ++fn)
    for (uint32_t m = 0; m < 16; ++m) {
      const uint32_t program = fn < 6 ? 1 : 2, n = (fn < 6 ? fn : fn - 6) * 16 + m;
      const auto want = store_model(fn, m, group);
      check(std::string(kStores[fn]) + " at 0xFF0+" + std::to_string(m), program, 0x100 + 32 * n, want.data(), 32);
    }
  for (int j = 0; j < 4; ++j) {
    const auto want = store_model(11, kTransposeMisalignments[j], group);
    check("STV at 0xFF0+" + std::to_string(kTransposeMisalignments[j]), 2, 0x100 + 32 * (80 + j), want.data(), 32);
  }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
