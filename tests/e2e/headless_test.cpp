// The tarvane program driven headless, as batch users and CI drive it.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "paths.h"
#include "run_program.h"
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

// Reads a PNG's pixels as RGB triples.
bool read_png(const std::string& path, int& w, int& h, std::vector<uint8_t>& rgb) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
  img.format = PNG_FORMAT_RGB;
  rgb.resize(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, rgb.data(), 0, nullptr)) return false;
  w = int(img.width);
  h = int(img.height);
  return true;
}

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
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;
  ASSERT_TRUE(read_png(shot, w, h, rgb)) << r.out << r.err;
  EXPECT_EQ(w, 320);
  // The visible height follows the VI timing registers (NTSC: 237 lines of
  // the 240-line buffer).
  EXPECT_GE(h, 200);
  EXPECT_LE(h, 240);
  std::set<uint32_t> colours;
  for (size_t i = 0; i + 2 < rgb.size(); i += 3)
    colours.insert(uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2]);
  EXPECT_GT(colours.size(), 4u) << "the demo draws colour bars";
}

TEST_F(Headless, SameRunTwiceGivesTheSamePicture) {
  const std::string a = (dir / "a.png").string(), b = (dir / "b.png").string();
  ASSERT_EQ(run({"--headless", "--core", "pure", "--frames", "12", "--screenshot", a, rom("demo")}).exit_status, 0);
  ASSERT_EQ(run({"--headless", "--frames", "12", "--screenshot", b, rom("demo")}).exit_status, 0);
  int w1, h1, w2, h2;
  std::vector<uint8_t> p1, p2;
  ASSERT_TRUE(read_png(a, w1, h1, p1));
  ASSERT_TRUE(read_png(b, w2, h2, p2));
  EXPECT_EQ(p1, p2);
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
  EXPECT_NE(stop.out.find("NI:d"), std::string::npos) << stop.out;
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
