// --stop-when-done and --dump-result: a test ROM's run ends at its DONE word
// and leaves the verdict, result words and the Count total for scripts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "paths.h"
#include "run_program.h"

namespace fs = std::filesystem;

namespace {

// Runs small test ROMs through the emulator and checks the exit status together with the text file
// that --dump-result leaves. Each test goes through the fixture's run(), which points the program
// directory at a fresh folder, and three of them then parse the dump with read_dump(). The ROMs
// differ in how they end: smoke and smoke_fail write the DONE word, demo does not.
std::string rom(const std::string& name) { return testpaths::built_roms() + "/" + name + ".z64"; }

struct Dump {
  std::map<std::string, uint64_t> values;
  std::vector<uint32_t> result;
};

// Each line is a key and its value: one decimal number, except for result, whose hex words are
// appended in order until the line ends. False means the file did not open or a decimal value did
// not parse, as on an empty line; a decimal key given twice keeps its last value.
bool read_dump(const fs::path& path, Dump& d) {
  std::ifstream f(path);
  if (!f) return false;
  std::string line;
  while (std::getline(f, line)) {
    std::istringstream in(line);
    std::string key;
    in >> key;
    if (key == "result") {
      uint32_t w;
      while (in >> std::hex >> w) d.result.push_back(w);
    } else {
      uint64_t v;
      if (!(in >> v)) return false;
      d.values[key] = v;
    }
  }
  return true;
}

class RunResult : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("tarvane_run_result_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The name depends only on the seed and the test, so an earlier run may have left files here;
    // an old dump must not pass for a new one.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  ProgramResult run(std::vector<std::string> args) {
    return run_tarvane(args, {{"TARVANE_PROGRAM_DIR", dir.string()}});
  }
  fs::path dir;
};

TEST_F(RunResult, DoneWordEndsTheRunAndTheDumpHoldsTheVerdict) {
  // The passing ROM and the one that fails case 3 both write DONE; the
  // frame cap is far beyond what either needs.
  const struct {
    const char* rom;
    uint32_t verdict;
  } cases[] = {{"smoke", 0xFFFFFFFF}, {"smoke_fail", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rom);
    const fs::path out = dir / (std::string(c.rom) + ".txt");
    ProgramResult r = run({"--headless", "--core", "pure", "--frames", "100000", "--stop-when-done",
                           "--dump-result", out.string(), rom(c.rom)});
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    Dump d;
    ASSERT_TRUE(read_dump(out, d));
    EXPECT_EQ(d.values["done"], 1u);
    EXPECT_GE(d.values["vis"], 1u);
    EXPECT_LT(d.values["vis"], 100u) << "the run did not stop at DONE";
    ASSERT_EQ(d.result.size(), 16u);
    EXPECT_EQ(d.result[0], 0x444F4E45u);
    EXPECT_EQ(d.result[1], c.verdict);
    EXPECT_GT(d.values["count_total"], 0u);
    // Equal totals are allowed, since the run may end at its very first VI.
    EXPECT_LE(d.values["first_vi_count_total"], d.values["count_total"]);
  }
}

TEST_F(RunResult, FrameCapWithoutDoneIsReported) {
  // The demo ROM never writes DONE.
  const fs::path out = dir / "demo.txt";
  ProgramResult r = run({"--headless", "--frames", "6", "--stop-when-done", "--dump-result", out.string(),
                         rom("demo")});
  EXPECT_EQ(r.exit_status, 4) << r.out << r.err;
  EXPECT_NE(r.err.find("without the DONE word"), std::string::npos) << r.err;
  Dump d;
  ASSERT_TRUE(read_dump(out, d));
  EXPECT_EQ(d.values["done"], 0u);
  EXPECT_EQ(d.values["vis"], 6u);
  // Count runs through the VIs: more at the sixth VI than at the first.
  EXPECT_GT(d.values["count_total"], d.values["first_vi_count_total"]);
}

TEST_F(RunResult, DumpAloneKeepsTheFrameCount) {
  const fs::path out = dir / "smoke.txt";
  // Without --stop-when-done the DONE word is still reported but does not end the run, so all 9
  // frames pass.
  ProgramResult r = run({"--headless", "--frames", "9", "--dump-result", out.string(), rom("smoke")});
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  Dump d;
  ASSERT_TRUE(read_dump(out, d));
  EXPECT_EQ(d.values["vis"], 9u);
  EXPECT_EQ(d.values["done"], 1u);
}

TEST_F(RunResult, UnwritableDumpFails) {
  // SetUp makes only dir itself, so the parent directories of r.txt are absent and the dump cannot
  // be written.
  ProgramResult r = run({"--headless", "--frames", "2", "--dump-result", (dir / "no" / "such" / "r.txt").string(),
                         rom("smoke")});
  EXPECT_EQ(r.exit_status, 1) << r.out << r.err;
}

}  // namespace
