// Batch runs that can be trusted: the per-VI state digests of a run repeat
// exactly, and a save that cannot be written neither breaks the game nor
// ends the run looking like success.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "paths.h"
#include "run_program.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

std::string rom(const std::string& name) { return testpaths::built_roms() + "/" + name + ".z64"; }

// Each run gets a program directory of its own, so saves of one run never
// reach the next.
ProgramResult run_in(const fs::path& program_dir, const std::vector<std::string>& args) {
  fs::create_directories(program_dir);
  return run_tarvane(args, {{"TARVANE_PROGRAM_DIR", program_dir.string()}});
}

// The lines of a digest file, each checked against the documented form.
std::vector<std::pair<uint32_t, std::string>> read_digests(const fs::path& file) {
  std::vector<std::pair<uint32_t, std::string>> lines;
  const std::string text = read_text(file.string());
  EXPECT_TRUE(text.empty() || text.back() == '\n') << "the last line ends with a line feed";
  static const std::regex line_form("([1-9][0-9]*) ([0-9a-f]{16})");
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    std::smatch m;
    if (!std::regex_match(line, m, line_form)) {
      ADD_FAILURE() << "not a digest line: \"" << line << "\"";
      break;
    }
    lines.emplace_back(uint32_t(std::stoul(m[1])), m[2]);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

TEST(BatchIntegrity, StateDigestsRepeatRunAfterRunOnBothInterpreters) {
  struct Case {
    const char* rom;
    uint32_t frames;
  };
  // The demo draws and polls the controller; the SRAM program reads and
  // writes its save memory (a fresh one in every run).
  const Case cases[] = {{"demo", 40}, {"dev_sram", 6}};
  TempDir scratch;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rom);
    std::string first;
    for (int run = 0; run < 4; ++run) {
      const fs::path dir = fs::path(scratch.path()) / (std::string(c.rom) + std::to_string(run));
      const fs::path file = dir / "digests.txt";
      // Both interpreters, in turn: they must give the same file too.
      const char* core = run % 2 ? "interpreter" : "pure";
      const ProgramResult r =
          run_in(dir, {"--headless", "--core", core, "--frames", std::to_string(c.frames),
                       "--state-digest", file.string(), rom(c.rom)});
      ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
      const auto lines = read_digests(file);
      ASSERT_EQ(lines.size(), c.frames);
      for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].first, i + 1) << "VI numbers count from 1";
        // Count moves on every VI, so a digest that repeats covers nothing.
        if (i > 0) {
          EXPECT_NE(lines[i].second, lines[i - 1].second) << "VI " << i + 1;
        }
      }
      const std::string text = read_text(file.string());
      if (run == 0) {
        first = text;
      } else {
        EXPECT_EQ(text, first) << "run " << run << " (" << core << ") parted from run 0 (pure)";
      }
    }
  }
}

// The three cores give the same machine at every VI.
TEST(BatchIntegrity, EveryCoreGivesTheSameDigests) {
  struct Case {
    const char* rom;
    uint32_t frames;
  };
  const Case cases[] = {{"demo", 40}, {"dev_timing", 8}, {"dev_sram", 6}};
  TempDir scratch;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rom);
    std::string reference;
    for (const char* core : {"pure", "interpreter", "recompiler"}) {
      const fs::path dir = fs::path(scratch.path()) / (std::string(c.rom) + core);
      const fs::path file = dir / "digests.txt";
      const ProgramResult r = run_in(dir, {"--headless", "--core", core, "--frames", std::to_string(c.frames),
                                           "--state-digest", file.string(), rom(c.rom)});
      ASSERT_EQ(r.exit_status, 0) << core << "\n" << r.out << r.err;
      ASSERT_EQ(read_digests(file).size(), c.frames) << core;
      const std::string text = read_text(file.string());
      if (reference.empty()) reference = text;
      else EXPECT_EQ(text, reference) << core << " parted from the pure interpreter";
    }
  }
}

TEST(BatchIntegrity, DigestFileThatCannotBeWrittenFailsTheRun) {
  TempDir scratch;
  const fs::path target = fs::path(scratch.path()) / "no-such-dir" / "digests.txt";
  const ProgramResult r = run_in(fs::path(scratch.path()) / "prog",
                                 {"--headless", "--frames", "3", "--state-digest", target.string(), rom("demo")});
  EXPECT_EQ(r.exit_status, 1) << r.out << r.err;
  EXPECT_NE(r.err.find(target.string()), std::string::npos) << r.err;
}

TEST(BatchIntegrity, SaveThatCannotBeWrittenKeepsTheGameRightAndSetsTheStatus) {
  struct Case {
    const char* rom;
    std::vector<std::string> files;  // save files the program writes
  };
  const Case cases[] = {
      {"dev_sram", {".sra"}}, {"dev_pif_saves", {".eep", ".mpk"}}, {"dev_flashram", {".fla"}}};
  TempDir scratch;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rom);
    // The save directory's name is taken by a regular file: every save
    // write fails, for root as well.
    const fs::path dir = fs::path(scratch.path()) / c.rom;
    fs::create_directories(dir);
    std::ofstream(dir / "Save") << "not a directory";
    const fs::path dump = dir / "result.txt";
    const ProgramResult r = run_in(dir, {"--headless", "--frames", "1000", "--stop-when-done",
                                         "--dump-result", dump.string(), rom(c.rom)});
    EXPECT_EQ(r.exit_status, 6) << r.out << r.err;
    // The program read back what it wrote: every case passed.
    EXPECT_NE(read_text(dump.string()).find("result 444f4e45 ffffffff"), std::string::npos)
        << read_text(dump.string());
    size_t reports = 0;
    for (size_t at = r.err.find("Error: could not write"); at != std::string::npos;
         at = r.err.find("Error: could not write", at + 1))
      ++reports;
    EXPECT_EQ(reports, c.files.size()) << r.err;
    for (const std::string& ext : c.files)
      EXPECT_NE(r.err.find(ext + " ("), std::string::npos) << ext << "\n" << r.err;
  }
}

}  // namespace
