// The tarvane program driven headless, as batch users and CI drive it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "paths.h"
#include "run_program.h"
#include "screen_compare.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Starts the built program as a child process on small test ROMs and judges it from outside, by
// exit status, printed text and the files it leaves. Each test goes through the fixture's run(),
// which points TARVANE_PROGRAM_DIR at that test's scratch directory, so settings and outputs of
// one test do not reach the next. Picture files are decoded and checked for size and colours,
// while repeated runs are compared with each other rather than with stored references.
std::string rom(const std::string& name) { return testpaths::built_roms() + "/" + name + ".z64"; }

class Headless : public ::testing::Test {
 protected:
  // Called from several threads at once by the repeat test, so it must not change the fixture; it
  // just reads dir.
  ProgramResult run(std::vector<std::string> args) {
    return run_tarvane(args, {{"TARVANE_PROGRAM_DIR", dir.string()}});
  }
  // Must stay declared above dir: members are initialised in declaration order, and dir takes its
  // path from scratch.
  TempDir scratch;
  const fs::path dir{scratch.path()};
};

TEST_F(Headless, DemoRomRunsForFramesAndWritesItsPicture) {
  const std::string shot = (dir / "demo.png").string();
  ProgramResult r = run({"--headless", "--frames", "30", "--screenshot", shot, rom("demo")});
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("memory initialized"), std::string::npos);
  // The default core is the recompiler.
  EXPECT_NE(r.err.find("Core = Dynamic Recompiler"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("dynamic recompiler"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("Emu thread: gfx plugin closed"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Rom closed."), std::string::npos) << r.err;
  std::string error;
  const auto picture = screen::read_png(shot, &error);
  ASSERT_TRUE(picture) << error << r.out << r.err;
  EXPECT_EQ(picture->width, 320u);
  // The visible height follows the VI timing registers (NTSC: 237 lines of
  // the 240-line buffer).
  EXPECT_GE(picture->height, 200u);
  EXPECT_LE(picture->height, 240u);
  const std::vector<uint8_t>& rgb = picture->rgb;
  std::set<uint32_t> colours;
  // Written as i + 2 < size rather than i < size - 2, because the unsigned subtraction would wrap
  // on an empty picture. Each pixel is packed into one number, so FF 80 00 becomes 0xFF8000 and
  // the set counts distinct colours.
  for (size_t i = 0; i + 2 < rgb.size(); i += 3)
    colours.insert(uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2]);
  EXPECT_GT(colours.size(), 4u) << "the demo draws colour bars";
}

// The register dump printed when the core stops, from "PC=" to the
// instruction count.
std::string register_dump(const std::string& out) {
  const size_t from = out.find("PC=");
  const size_t to = out.find(" instructions soit ", from);
  // If "PC=" is absent, from is npos and the second search fails too; either missing marker gives
  // an empty string, which callers must rule out before comparing dumps.
  return from == std::string::npos || to == std::string::npos ? std::string() : out.substr(from, to - from);
}

// The same batch command gives the same files and the same closing
// register dump every time, also with several runs at once loading the
// machine: the core stops inside the last VI, whatever the host's timing.
TEST_F(Headless, SameCommandGivesIdenticalOutputsEveryTime) {
  constexpr int kRuns = 4;
  // Sized before the threads start, so each one assigns its own element and the vector never
  // reallocates under them.
  std::vector<ProgramResult> results(kRuns);
  std::vector<std::thread> runs;
  for (int i = 0; i < kRuns; ++i)
    runs.emplace_back([&, i] {
      // i is captured by value because the loop goes on changing it; the number keeps the runs'
      // output files apart.
      const std::string n = std::to_string(i);
      results[size_t(i)] = run({"--headless", "--core", "pure", "--frames", "40", "--screenshot",
                                (dir / ("shot" + n + ".png")).string(), "--dump-result",
                                (dir / ("result" + n + ".txt")).string(), rom("demo")});
    });
  for (std::thread& t : runs) t.join();
  for (int i = 0; i < kRuns; ++i) {
    const std::string n = std::to_string(i);
    // These two checks come before the comparisons because failed runs could agree by all printing
    // no dump. Run 0 is compared with itself, so for it they are the real test.
    ASSERT_EQ(results[size_t(i)].exit_status, 0) << results[size_t(i)].err;
    ASSERT_FALSE(register_dump(results[size_t(i)].out).empty()) << results[size_t(i)].out;
    EXPECT_EQ(register_dump(results[size_t(i)].out), register_dump(results[0].out)) << "run " << i;
    EXPECT_EQ(read_text((dir / ("shot" + n + ".png")).string()), read_text((dir / "shot0.png").string()))
        << "run " << i;
    EXPECT_EQ(read_text((dir / ("result" + n + ".txt")).string()), read_text((dir / "result0.txt").string()))
        << "run " << i;
  }
  // Equal files could still be equally wrong, so one is checked for the 40 VIs that --frames asked
  // for.
  EXPECT_NE(read_text((dir / "result0.txt").string()).find("vis 40\n"), std::string::npos);
}

TEST_F(Headless, ExitStatusTellsWhatHappened) {
  EXPECT_EQ(run({"--frames", "x", rom("demo")}).exit_status, 2);
  EXPECT_EQ(run({"--bogus"}).exit_status, 2);
  EXPECT_EQ(run({"--headless"}).exit_status, 2);  // no ROM
  ProgramResult missing = run({"--headless", "--frames", "5", (dir / "none.z64").string()});
  EXPECT_EQ(missing.exit_status, 1);
  EXPECT_NE(missing.err.find("Failed to open rom"), std::string::npos) << missing.err;
  // The frame count is just a distant bound: status 3 shows the core stopped by itself, at the
  // address looked for below.
  ProgramResult stop = run({"--headless", "--frames", "100000", rom("e2e_unemulated")});
  EXPECT_EQ(stop.exit_status, 3) << stop.out << stop.err;
  EXPECT_NE(stop.out.find("El'addresse :80800000"), std::string::npos) << stop.out;
  EXPECT_NE(stop.out.find("PC="), std::string::npos) << "register dump";
}

TEST_F(Headless, DebugAreaPrintsToStandardOutput) {
  ProgramResult r = run({"--headless", "--frames", "3", rom("e2e_isviewer")});
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Hello IS\n"), std::string::npos) << r.out;
}

TEST_F(Headless, NoPluginsRefusesTheStart) {
  fs::create_directories(dir / "empty");
  ProgramResult r = run({"--headless", "--plugin-dir", (dir / "empty").string(), rom("demo")});
  EXPECT_EQ(r.exit_status, 1);
  // The streams are joined so the message counts whichever one it was printed to.
  EXPECT_NE((r.out + r.err).find("Choose graphics plugin in Configuration Dialog."), std::string::npos)
      << r.out << r.err;
}

}  // namespace
