// Each benchmark workload computes the same checksum as a ROM on every core
// as it does natively, for the same iteration count (the quick ROMs).
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "rom_runner.h"
#include "run_program.h"

#ifndef TARVANE_BENCH_QUICK
#error "TARVANE_BENCH_QUICK (the workloads and their quick iteration counts) comes from bench/workloads"
#endif

namespace {

struct Workload {
  std::string name;
  uint32_t quick_iterations;
};

// "hash:1 sort:1 ..." from the workload list in bench/workloads/CMakeLists.txt.
std::vector<Workload> workloads() {
  std::vector<Workload> v;
  std::istringstream in(TARVANE_BENCH_QUICK);
  std::string item;
  // Items are split at whitespace and then at the colon: "hash:1" gives the name "hash" and the
  // count 1. std::stoul throws on a count that is not a number.
  while (in >> item) {
    const size_t colon = item.find(':');
    v.push_back({item.substr(0, colon), uint32_t(std::stoul(item.substr(colon + 1)))});
  }
  return v;
}

struct BenchCase {
  Workload workload;
  CoreKind core;
};

std::string case_name(const ::testing::TestParamInfo<BenchCase>& info) {
  // Indexed by the CoreKind value, so the order of the names must follow the enum. A workload
  // "hash" on the pure interpreter becomes "hash_Pure".
  static const char* const cores[] = {"Interpreter", "Recompiler", "Pure"};
  return info.param.workload.name + "_" + cores[info.param.core];
}

// The checksum printed by the native program: "<name> iterations=N checksum=<16 hex>".
bool native_checksum(const Workload& w, uint64_t& checksum, std::string& error) {
  const std::string path = std::string(TARVANE_BENCH_NATIVE_DIR) + "/" + w.name;
  const ProgramResult r = run_program(path, {std::to_string(w.quick_iterations)});
  const std::string expected_head = w.name + " iterations=" + std::to_string(w.quick_iterations) + " checksum=";
  // The head is compared before the scan because the scan starts at its length, which would lie
  // past the end of a shorter output. The head holds the iteration count too, so a program that
  // ran another count fails here.
  if (r.exit_status != 0 || r.out.compare(0, expected_head.size(), expected_head) != 0 ||
      std::sscanf(r.out.c_str() + expected_head.size(), "%16" SCNx64, &checksum) != 1) {
    error = path + " exited " + std::to_string(r.exit_status) + ": " + r.out + r.err;
    return false;
  }
  return true;
}

class BenchChecksum : public ::testing::TestWithParam<BenchCase> {};

TEST_P(BenchChecksum, RomAgreesWithNative) {
  const Workload& w = GetParam().workload;
  const std::string rom = romtest::built_rom("bench_" + w.name + "_quick");
  // A ROM that was not built skips the case instead of failing it, and the native program is then
  // not run either.
  if (!std::filesystem::exists(rom)) GTEST_SKIP() << rom << " not built (no MIPS toolchain)";

  uint64_t native = 0;
  std::string error;
  ASSERT_TRUE(native_checksum(w, native, error)) << error;

  const romtest::RomRun r = romtest::run_rom(rom, GetParam().core, 200'000'000);
  ASSERT_TRUE(r.passed()) << r.describe();
  EXPECT_EQ(r.result[4], w.quick_iterations) << "iteration count left by the ROM";
  // The ROM leaves the checksum as two 32-bit words, high word first: 1 and 2 make
  // 0x0000000100000002. The cast comes before the shift because a 32-bit value cannot be shifted
  // by 32.
  const uint64_t emulated = uint64_t(r.result[2]) << 32 | r.result[3];
  EXPECT_EQ(emulated, native) << std::hex << "ROM checksum " << emulated << ", native " << native;
}

// One line per core that runs the workloads.
std::vector<BenchCase> all_cases() {
  std::vector<BenchCase> v;
  for (const Workload& w : workloads()) v.push_back({w, CORE_PURE_INTERPRETER});
  for (const Workload& w : workloads()) v.push_back({w, CORE_INTERPRETER});
  for (const Workload& w : workloads()) v.push_back({w, CORE_RECOMPILER});
  return v;
}

// The name generator must give each case a different name, which workload plus core does as long
// as no workload is listed twice.
INSTANTIATE_TEST_SUITE_P(Cores, BenchChecksum, ::testing::ValuesIn(all_cases()), case_name);

}  // namespace
