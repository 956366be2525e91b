// The tarvane program driven headless, as batch users and CI drive it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "paths.h"
#include "run_program.h"
#include "screen_compare.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

std::string rom(const std::string& name) { return testpaths::built_roms() + "/" + name + ".z64"; }

class Headless : public ::testing::Test {
 protected:
  ProgramResult run(std::vector<std::string> args) {
    return run_tarvane(args, {{"TARVANE_PROGRAM_DIR", dir.string()}});
  }
  TempDir scratch;
  const fs::path dir{scratch.path()};
};

TEST_F(Headless, DemoRomRunsForFramesAndWritesItsPicture) {
  const std::string shot = (dir / "demo.png").string();
  ProgramResult r = run({"--headless", "--frames", "30", "--screenshot", shot, rom("demo")});
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("memory initialized"), std::string::npos);
  // The default core is the recompiler, which falls back for now.
  EXPECT_NE(r.err.find("Core = Dynamic Recompiler"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("running the Pure Interpreter"), std::string::npos) << r.err;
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
  for (size_t i = 0; i + 2 < rgb.size(); i += 3)
    colours.insert(uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2]);
  EXPECT_GT(colours.size(), 4u) << "the demo draws colour bars";
}

TEST_F(Headless, SameRunTwiceGivesTheSamePicture) {
  const std::string a = (dir / "a.png").string(), b = (dir / "b.png").string();
  ASSERT_EQ(run({"--headless", "--core", "pure", "--frames", "12", "--screenshot", a, rom("demo")}).exit_status, 0);
  ASSERT_EQ(run({"--headless", "--frames", "12", "--screenshot", b, rom("demo")}).exit_status, 0);
  const auto p1 = screen::read_png(a), p2 = screen::read_png(b);
  ASSERT_TRUE(p1);
  ASSERT_TRUE(p2);
  EXPECT_EQ(p1->rgb, p2->rgb);
}

TEST_F(Headless, ExitStatusTellsWhatHappened) {
  EXPECT_EQ(run({"--frames", "x", rom("demo")}).exit_status, 2);
  EXPECT_EQ(run({"--bogus"}).exit_status, 2);
  EXPECT_EQ(run({"--headless"}).exit_status, 2);  // no ROM
  ProgramResult missing = run({"--headless", "--frames", "5", (dir / "none.z64").string()});
  EXPECT_EQ(missing.exit_status, 1);
  EXPECT_NE(missing.err.find("Failed to open rom"), std::string::npos) << missing.err;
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
  EXPECT_NE((r.out + r.err).find("Choose graphics plugin in Configuration Dialog."), std::string::npos)
      << r.out << r.err;
}

}  // namespace
