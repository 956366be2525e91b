// The batch runner ends on signals and on --timeout through the normal
// close-down, and ends even when a plug-in never returns.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "paths.h"
#include "run_program.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

std::string rom(const std::string& name) { return testpaths::built_roms() + "/" + name + ".z64"; }

bool has(const std::string& text, const char* what) { return text.find(what) != std::string::npos; }

class Signals : public ::testing::Test {
 protected:
  std::vector<std::pair<std::string, std::string>> env() const {
    return {{"TARVANE_PROGRAM_DIR", dir.string()}};
  }
  // The test plug-ins with a graphics plug-in that never returns from RomOpen.
  std::vector<std::string> hung_start(std::vector<std::string> extra = {}) const {
    std::vector<std::string> args = {"--headless", "--plugin-dir", testpaths::bin_dir() + "/test-plugins",
                                     "-v", "Hanging Graphics", "-c", "Fixture Input", "-a", "Fixture Audio",
                                     "-rsp", "Tarvane RSP"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(rom("demo"));
    return args;
  }
  static bool has_sram_save(const fs::path& where) {
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(where, ec))
      if (e.path().extension() == ".sra" && fs::file_size(e.path(), ec) > 0) return true;
    return false;
  }
  TempDir scratch;
  const fs::path dir{scratch.path()};
};

// SIGTERM and SIGINT close the ROM in order with its saves on disk and end
// with 128 + the signal number.
TEST_F(Signals, SignalClosesTheRunInOrder) {
  for (int sig : {SIGTERM, SIGINT}) {
    const fs::path program_dir = dir / std::to_string(sig);
    fs::create_directory(program_dir);
    ProgramResult r = run_tarvane_signalled(
        {"--headless", "--core", "pure", rom("dev_sram")}, {{"TARVANE_PROGRAM_DIR", program_dir.string()}},
        {{sig, [&program_dir](const std::string&, const std::string&) { return has_sram_save(program_dir); }}});
    EXPECT_EQ(r.exit_status, 128 + sig) << r.err;
    EXPECT_TRUE(has(r.err, "closing the ROM")) << r.err;
    EXPECT_TRUE(has(r.err, "Emu thread: gfx plugin closed")) << r.err;
    EXPECT_TRUE(has(r.err, "Rom closed.")) << r.err;
    EXPECT_TRUE(has_sram_save(program_dir));
  }
}

// A second signal while the close waits for a hung plug-in ends the
// program at once.
TEST_F(Signals, SecondSignalDuringTheCloseExitsAtOnce) {
  ProgramResult r = run_tarvane_signalled(
      hung_start(), env(),
      {{SIGINT, [](const std::string&, const std::string& err) { return has(err, "Rom open gfx...."); }},
       {SIGINT, [](const std::string&, const std::string& err) { return has(err, "Closing emulation thread..."); }}});
  EXPECT_EQ(r.exit_status, 128 + SIGINT) << r.err;
  EXPECT_TRUE(has(r.err, "exiting at once")) << r.err;
  EXPECT_FALSE(has(r.err, "Rom closed.")) << r.err;
}

// --timeout closes a run that does not end; when the close cannot end
// either (the plug-in still hangs), the stage is reported and the program
// ends with the timeout's status.
TEST_F(Signals, TimeoutEndsARunWhosePluginHangs) {
  ProgramResult r = run_tarvane(hung_start({"--timeout", "1"}), env());
  EXPECT_EQ(r.exit_status, 5) << r.err;
  EXPECT_TRUE(has(r.err, "did not end within 1 seconds")) << r.err;
  EXPECT_TRUE(has(r.err, "there was a problem with opening graphics")) << r.err;
}

// A run that is merely long is closed the normal way at the timeout.
TEST_F(Signals, TimeoutClosesALongRunNormally) {
  ProgramResult r = run_tarvane({"--headless", "--core", "pure", "--timeout", "1", rom("demo")}, env());
  EXPECT_EQ(r.exit_status, 5) << r.err;
  EXPECT_TRUE(has(r.err, "Rom closed.")) << r.err;
}

}  // namespace
