// The pure interpreter and the cached interpreter give the same machine at
// every VI of every test ROM, and the differential runner that shows it
// finds and describes a difference when there is one.
#include "differential.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "core/r4300/state.h"
#include "paths.h"
#include "rom_runner.h"

namespace {

namespace fs = std::filesystem;

difftest::Options options(uint32_t vis, bool after_every_branch = false) {
  difftest::Options o;
  o.vis = vis;
  o.after_every_branch = after_every_branch;
  return o;
}

std::string rom_or_skip(const std::string& name) {
  const std::string path = romtest::built_rom(name);
  return fs::exists(path) ? path : std::string();
}

TEST(DifferentialRunner, FindsAndDescribesAPlantedDifference) {
  const std::string path = rom_or_skip("cpu_arith");
  if (path.empty()) GTEST_SKIP() << "cpu_arith not built (no MIPS toolchain)";
  difftest::Options o;
  o.vis = 20;
  o.on_vi = [](uint32_t vi, int run) {
    if (vi == 7 && run == 1) r4300.gpr[9] ^= 0x100;
  };
  const difftest::Report r = difftest::compare_cores(path, o);
  ASSERT_TRUE(r.error.empty()) << r.error;
  ASSERT_TRUE(r.differ);
  EXPECT_EQ(r.first_vi, 7u);
  EXPECT_EQ(r.first_branch, 0u) << "every branch before VI 7 agreed";
  ASSERT_FALSE(r.differences.empty());
  EXPECT_EQ(r.differences[0].rfind("gpr[9]: ", 0), 0u) << r.describe();
  EXPECT_EQ(r.differences.size(), 1u) << r.describe();
  EXPECT_FALSE(r.first_history.empty());
  EXPECT_EQ(r.first_history, r.second_history) << "both ran the same instructions";
  EXPECT_NE(r.describe().find("first difference at VI 7"), std::string::npos) << r.describe();
}

// A difference that arises between two VIs is found at the branch after
// which the machines part. The planted one: at VI 3 the second run forgets
// two instructions' worth of the count it has charged (last_addr is core
// bookkeeping, outside the digest), so its Count runs ahead from the next
// charge on, which the branch that makes it shows.
TEST(DifferentialRunner, NarrowsADifferenceDownToTheBranch) {
  const std::string path = rom_or_skip("demo");
  if (path.empty()) GTEST_SKIP() << "demo not built (no MIPS toolchain)";
  difftest::Options o;
  o.vis = 6;
  o.on_vi = [](uint32_t vi, int run) {
    if (vi == 3 && run == 1) r4300.last_addr -= 8;
  };
  for (const bool every_branch : {false, true}) {
    o.after_every_branch = every_branch;
    const difftest::Report r = difftest::compare_cores(path, o);
    ASSERT_TRUE(r.differ) << r.describe();
    EXPECT_EQ(r.first_vi, 4u) << r.describe();
    EXPECT_GT(r.first_branch, 0u) << r.describe();
    if (every_branch) {
      EXPECT_GT(r.branches_compared, 100u);
    }
    ASSERT_FALSE(r.differences.empty());
    EXPECT_EQ(r.differences[0].rfind("cop0[9]: ", 0), 0u) << r.describe();
  }
}

TEST(DifferentialRunner, AgreesAfterEveryBranch) {
  const std::string path = rom_or_skip("demo");
  if (path.empty()) GTEST_SKIP() << "demo not built (no MIPS toolchain)";
  const difftest::Report r = difftest::compare_cores(path, options(10, true));
  EXPECT_FALSE(r.differ) << r.describe();
  EXPECT_EQ(r.vis_compared, 10u);
  EXPECT_GT(r.branches_compared, 1000u);
}

TEST(DifferentialRunner, UnloadableRomIsAnError) {
  const difftest::Report r = difftest::compare_cores("/nonexistent/rom.z64", options(5));
  EXPECT_FALSE(r.error.empty());
  EXPECT_FALSE(r.differ);
}

// ---- Every test ROM, 600 VIs ------------------------------------------------------

// Our ROMs as built, without the full-size benchmark ones (their _quick
// twins run the same code) and the country variants of one program.
std::vector<std::string> built_roms() {
  std::vector<std::string> v;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(testpaths::built_roms(), ec)) {
    const std::string name = e.path().stem().string();
    if (e.path().extension() != ".z64") continue;
    if (name.rfind("bench_", 0) == 0 && name.find("_quick") == std::string::npos) continue;
    // The country variants of capture_av run the same program.
    if (name == "capture_av_pal" || name == "capture_av_unknown") continue;
    v.push_back(name);
  }
  std::sort(v.begin(), v.end());
  if (v.empty()) v.push_back("none");  // a skipped case rather than no case
  return v;
}

class OurRom : public ::testing::TestWithParam<std::string> {};

TEST_P(OurRom, CoresAgreeAtEveryVi) {
  const std::string path = rom_or_skip(GetParam());
  if (path.empty()) GTEST_SKIP() << "no test ROMs built (no MIPS toolchain)";
  const difftest::Report r = difftest::compare_cores(path, options(600));
  ASSERT_TRUE(r.error.empty()) << r.error;
  EXPECT_FALSE(r.differ) << r.describe();
  EXPECT_GT(r.vis_compared, 0u);
}

// The recompiler against the cached interpreter.
TEST_P(OurRom, RecompilerAgreesWithTheInterpreterAtEveryVi) {
  const std::string path = rom_or_skip(GetParam());
  if (path.empty()) GTEST_SKIP() << "no test ROMs built (no MIPS toolchain)";
  difftest::Options o = options(600);
  o.first = CORE_INTERPRETER;
  o.second = CORE_RECOMPILER;
  const difftest::Report r = difftest::compare_cores(path, o);
  ASSERT_TRUE(r.error.empty()) << r.error;
  EXPECT_FALSE(r.differ) << r.describe();
  EXPECT_GT(r.vis_compared, 0u);
}

INSTANTIATE_TEST_SUITE_P(Differential, OurRom, ::testing::ValuesIn(built_roms()),
                         [](const auto& info) { return info.param; });

// ---- Every third-party ROM, 20 VIs ------------------------------------------------
// (The 600-VI comparison of these is bin/differential's, outside the suite:
// see tests/tools/differential.cpp.)

std::vector<std::string> third_party_roms() {
  std::vector<std::string> v = difftest::third_party_roms();
  if (v.empty()) v.push_back("");  // a skipped case rather than no case
  return v;
}

std::string case_name(const ::testing::TestParamInfo<std::string>& info) {
  std::string n = info.param.empty() ? "none" : info.param;
  for (char& c : n)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
}

class ThirdPartyRom : public ::testing::TestWithParam<std::string> {};

TEST_P(ThirdPartyRom, CoresAgreeAtEveryVi) {
  if (GetParam().empty()) GTEST_SKIP() << "third-party test ROMs not found at " << testpaths::third_party();
  const difftest::Report r =
      difftest::compare_cores(testpaths::third_party() + "/" + GetParam(), options(20));
  ASSERT_TRUE(r.error.empty()) << r.error;
  EXPECT_FALSE(r.differ) << r.describe();
  EXPECT_GT(r.vis_compared, 0u);
}

INSTANTIATE_TEST_SUITE_P(Differential, ThirdPartyRom, ::testing::ValuesIn(third_party_roms()),
                         case_name);

}  // namespace
