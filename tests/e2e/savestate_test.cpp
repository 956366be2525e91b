// Savestates through the batch runner: --save-state FILE@N and --load-state
// FILE, across processes, and every way they can fail.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "paths.h"
#include "run_program.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Saves the machine in one emulator run, loads it in another and checks that both go on alike by
// comparing their per-VI digests. The first test covers states that load, the next two cover loads
// and saves that must fail, and the last covers the option syntax. The fixture's scratch directory
// carries the state files from one run to the next within a test.
std::string rom(const std::string& name) { return testpaths::built_roms() + "/" + name + ".z64"; }

// The digests of a --state-digest file, in VI order.
std::vector<std::string> digests(const std::string& path) {
  // The VI number is read and dropped, so lists from runs that start at different VIs can be
  // compared by position.
  std::vector<std::string> out;
  std::istringstream in(read_text(path));
  std::string vi, digest;
  while (in >> vi >> digest) out.push_back(digest);
  return out;
}

class RunnerSavestates : public ::testing::Test {
 protected:
  // Only savestate_soak is looked for, but the tests use demo as well, so the two must be built
  // together.
  void SetUp() override {
    if (!fs::exists(rom("savestate_soak"))) GTEST_SKIP() << "test ROMs not built (no MIPS toolchain)";
  }
  ProgramResult run(std::vector<std::string> args) {
    args.insert(args.begin(), "--headless");
    return run_tarvane(args, {{"TARVANE_PROGRAM_DIR", scratch.path()}});
  }
  std::string at(const std::string& name) const { return scratch / name; }
  TempDir scratch;
};

// States saved on the pure interpreter load on the cached interpreter too,
// and the two cores write the same state at the same VI.
TEST_F(RunnerSavestates, ALoadedRunRepeatsTheSavedOneVIByVI) {
  for (const char* name : {"savestate_soak", "demo"}) {
    SCOPED_TRACE(name);
    const std::string a = at(std::string(name) + "_8.st"), b = at(std::string(name) + "_15.st");
    ProgramResult r = run({"--core", "pure", "--frames", "24", "--save-state", a + "@8", "--save-state", b + "@15",
                           "--state-digest", at("first.txt"), rom(name)});
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Saved state " + a + " after VI 8\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Saved state " + b + " after VI 15\n"), std::string::npos) << r.out;
    const std::vector<std::string> first = digests(at("first.txt"));
    ASSERT_EQ(first.size(), 24u);

    for (const auto& [file, vi] : {std::pair{a, 8u}, std::pair{b, 15u}}) {
      // The loaded run covers what was left: from VI 8 it runs 24 - 8 = 16 frames, and its digests
      // must equal first[8] to first[23], which are VIs 9 to 24. From VI 15 it runs 9 frames.
      r = run({"--core", "interpreter", "--frames", std::to_string(24 - vi), "--load-state", file,
               "--state-digest", at("again.txt"), rom(name)});
      ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
      EXPECT_NE(r.out.find("Loaded state " + file + "\n"), std::string::npos) << r.out;
      EXPECT_EQ(digests(at("again.txt")), std::vector<std::string>(first.begin() + vi, first.end()))
          << "after VI " << vi;
    }

    // The same command writes the same file, on either core.
    const std::string again = at("again.st");
    r = run({"--core", "interpreter", "--frames", "8", "--save-state", again + "@8", rom(name)});
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    // The earlier state came from a 24-frame run on the pure core, so neither the core, the frames
    // that follow nor the second save may leave a mark in the file.
    EXPECT_EQ(read_bytes(again), read_bytes(a));
  }
}

TEST_F(RunnerSavestates, StatesThatCannotBeLoadedEndTheRunWithStatusOne) {
  const std::string demo_state = at("demo.st");
  ASSERT_EQ(run({"--frames", "3", "--save-state", demo_state + "@2", rom("demo")}).exit_status, 0);
  const auto bytes = read_bytes(demo_state);
  // Half of a valid file keeps the gzip header, so it is still taken for gzip and fails only when
  // the data runs out.
  const std::string cut = scratch.write("cut.st", std::string(bytes.begin(), bytes.begin() + long(bytes.size() / 2)));
  const std::string plain = scratch.write("plain.st", "not a savestate");

  // The missing file is reported in out, the other three in err. demo_state is whole and fails
  // only because the run below starts savestate_soak.
  const struct {
    const char* what;
    std::string file;
    std::string out, err;  // expected in the output
  } cases[] = {
      {"a missing file", at("missing.st"), "Savestate \"" + at("missing.st") + "\" not found.\n", ""},
      {"a cut file", cut, "", "Savestate \"" + cut + "\" was not loaded: the gzip stream is cut short.\n"},
      {"no gzip stream", plain, "", "Savestate \"" + plain + "\" was not loaded: it is not a gzip stream.\n"},
      {"another ROM's state", demo_state, "",
       "Savestate \"" + demo_state + "\" was not loaded: it is from another ROM or version.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The dump is written even when the load fails, and its vis 0 shows that none of the 50 frames
    // ran.
    const ProgramResult r =
        run({"--frames", "50", "--load-state", c.file, "--dump-result", at("result.txt"), rom("savestate_soak")});
    EXPECT_EQ(r.exit_status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Error: the savestate " + c.file + " could not be loaded; the run ends\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(read_text(at("result.txt")).find("vis 0\n"), std::string::npos) << "ended before the first VI";
  }
}

TEST_F(RunnerSavestates, SavesThatAreNotWrittenEndWithStatusOneAndKeepTheOldFile) {
  const std::string locked = scratch.write("locked.st", "precious");
  // Read-only, so the save at VI 2 must fail; the text check below shows that a failed save leaves
  // the old contents whole.
  ASSERT_EQ(chmod(locked.c_str(), 0444), 0);
  ProgramResult r = run({"--frames", "5", "--save-state", locked + "@2", rom("savestate_soak")});
  EXPECT_EQ(r.exit_status, 1) << r.out << r.err;
  EXPECT_NE(r.err.find("Savestate \"" + locked + "\" was not written: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Error: the savestate " + locked + " for VI 2 was not saved\n"), std::string::npos) << r.err;
  EXPECT_EQ(read_text(locked), "precious");

  // A VI the run never reaches.
  r = run({"--frames", "5", "--save-state", at("late.st") + "@9", rom("savestate_soak")});
  EXPECT_EQ(r.exit_status, 1) << r.out << r.err;
  EXPECT_NE(r.err.find("Error: the savestate " + at("late.st") + " for VI 9 was not saved\n"), std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(at("late.st")));
}

TEST_F(RunnerSavestates, OptionsAreCheckedAndDocumented) {
  // In turn: no VI number, VI 0, no file name, text after the number, two saves at the same VI,
  // and an option without its value. Each is refused with status 2, and no ROM is given.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--save-state", "x.st"}, {"--save-state", "x.st@0"}, {"--save-state", "@4"},
        {"--save-state", "x.st@4x"}, {"--save-state", "a@3", "--save-state", "b@3"}, {"--load-state"}}) {
    const ProgramResult r = run_tarvane(args);
    EXPECT_EQ(r.exit_status, 2) << args[0] << " " << (args.size() > 1 ? args[1] : "") << "\n" << r.err;
  }
  // A file name may hold '@': the last one starts the VI number.
  const std::string odd = at("a@b.st");
  ProgramResult r = run({"--frames", "2", "--save-state", odd + "@1", rom("savestate_soak")});
  EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_TRUE(fs::exists(odd));

  r = run_tarvane({"--help"});
  EXPECT_NE(r.out.find("--save-state FILE@N"), std::string::npos);
  EXPECT_NE(r.out.find("--load-state FILE"), std::string::npos);
}

}  // namespace
