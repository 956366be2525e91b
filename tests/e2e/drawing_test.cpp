// Scripts drawing over the game in a batch run: the screenshot shows the
// last frame with what the screen-update callbacks drew over it, and the
// game's own pixels everywhere else.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "avi_probe.h"
#include "paths.h"
#include "run_program.h"
#include "screen_compare.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

std::string demo_rom() { return testpaths::built_roms() + "/demo.z64"; }

class ScriptDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(demo_rom())) GTEST_SKIP() << "test ROMs not built (no MIPS toolchain)";
  }
  // The screenshot after 12 VIs with the scripts given.
  screen::Image shot(const std::string& name, const std::vector<std::string>& scripts) {
    const std::string png = scratch / (name + ".png");
    std::vector<std::string> args = {"--headless", "--core", "pure", "--frames", "12", "--screenshot", png};
    for (const std::string& s : scripts) args.insert(args.end(), {"--lua", s});
    args.push_back(demo_rom());
    const ProgramResult r = run_tarvane(args, {{"TARVANE_PROGRAM_DIR", scratch.path()}});
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
    out = r.out;
    std::string error;
    auto image = screen::read_png(png, &error);
    EXPECT_TRUE(image) << error << r.out << r.err;
    return image ? *image : screen::Image();
  }
  static uint32_t rgb(const screen::Image& i, uint32_t x, uint32_t y) {
    const uint8_t* p = i.pixel(x, y);
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
  TempDir scratch;
  std::string out;
};

TEST_F(ScriptDrawing, TheScreenshotShowsWhatTheScriptsDrewOverTheLastFrame) {
  const std::string shapes = scratch.write("shapes.lua", R"(
    local i = wgui.info()
    print("target", i.width, i.height)
    gui.register(function()
      wgui.setbrush('#f00') wgui.setpen('#00f')
      wgui.rect(10, 10, 30, 20)
      wgui.setpen('null') wgui.setbrush('yellow')
      wgui.ellipse(100, 100, 141, 141)
    end))");
  const std::string words = scratch.write("words.lua", R"(
    gui.register(function()
      wgui.setcolor('white') wgui.setbk('black') wgui.setfont(10)
      wgui.text(200, 50, 'frame ' .. emu.framecount())
    end))");
  // Drawn before the first frame only: gone with it.
  const std::string early = scratch.write("early.lua", "wgui.setbrush('green') wgui.rect(0, 0, 320, 240)");
  const screen::Image plain = shot("plain", {early});
  const screen::Image drawn = shot("drawn", {shapes, words});
  EXPECT_NE(rgb(plain, 0, 0), 0x00FF00u);
  ASSERT_EQ(drawn.width, plain.width);
  ASSERT_EQ(drawn.height, plain.height);
  // Without a window the target is the game picture, 320 x 240 before its
  // first frame.
  EXPECT_NE(out.find("target\t320\t240"), std::string::npos) << out;

  struct Point {
    uint32_t x, y;
    uint32_t colour;  // 0xFFFFFFFF: the game's own pixel
  } points[] = {
      {15, 15, 0xFF0000},      {10, 10, 0x0000FF},      {29, 19, 0x0000FF},      {20, 10, 0x0000FF},
      {30, 15, 0xFFFFFFFF},    {20, 20, 0xFFFFFFFF},    {9, 9, 0xFFFFFFFF},      {120, 120, 0xFFFF00},
      {100, 120, 0xFFFF00},    {139, 120, 0xFFFF00},    {140, 120, 0xFFFFFFFF},  {120, 140, 0xFFFFFFFF},
      {101, 101, 0xFFFFFFFF},  {0, 0, 0xFFFFFFFF},      {319, 200, 0xFFFFFFFF},
  };
  for (const Point& p : points) {
    const uint32_t want = p.colour == 0xFFFFFFFF ? rgb(plain, p.x, p.y) : p.colour;
    EXPECT_EQ(rgb(drawn, p.x, p.y), want) << p.x << "," << p.y;
  }
  // The text: white letters on its black cell.
  bool white = false, black = false;
  for (uint32_t y = 50; y < 62; ++y)
    for (uint32_t x = 200; x < 260; ++x) {
      white |= rgb(drawn, x, y) == 0xFFFFFF;
      black |= rgb(drawn, x, y) == 0x000000;
    }
  EXPECT_TRUE(white && black);
  // Nothing else changed.
  screen::Image masked = drawn;
  for (uint32_t y = 0; y < drawn.height; ++y)
    for (uint32_t x = 0; x < drawn.width; ++x) {
      const bool drawn_on = (x >= 10 && x < 30 && y >= 10 && y < 20) || (x >= 100 && x < 141 && y >= 100 && y < 141) ||
                            (x >= 200 && y >= 50 && y < 70);
      if (drawn_on) std::copy_n(plain.pixel(x, y), 3, masked.pixel(x, y));
    }
  EXPECT_EQ(screen::count_differing_pixels(masked, plain), 0u);
}

// Each captured picture holds what the screen-update callbacks drew over
// that very frame: a square two pixels further right each time, and
// nothing left of the one before.
TEST_F(ScriptDrawing, ACaptureHoldsEachFramesOwnDrawing) {
  SKIP_WITHOUT_FFMPEG_TOOLS();
  const std::string mover = scratch.write("mover.lua", R"(
    local n = 0
    gui.register(function()
      n = n + 1
      wgui.setpen('null') wgui.setbrush('red')
      wgui.rect(2 * n, 30, 2 * n + 6, 36)
    end))");
  const std::string file = scratch / "drawn.avi";
  const ProgramResult r = run_tarvane({"--headless", "--core", "pure", "--frames", "20", "--avi", file, "--lua", mover,
                                       demo_rom()},
                                      {{"TARVANE_PROGRAM_DIR", scratch.path()}});
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  const std::vector<screen::Image> pictures = avi::decode_pictures(file);
  ASSERT_GE(pictures.size(), 15u);
  int last = -1;
  for (size_t i = 0; i < pictures.size(); ++i) {
    // The square's red pixels in row 32: five of them, side by side.
    std::vector<int> red;
    for (uint32_t x = 0; x < pictures[i].width; ++x)
      if (rgb(pictures[i], x, 32) == 0xFF0000) red.push_back(int(x));
    ASSERT_EQ(red.size(), 5u) << "picture " << i;
    EXPECT_EQ(red.back() - red.front(), 4);
    if (last >= 0) {
      EXPECT_EQ(red.front(), last + 2) << "picture " << i;
    }
    last = red.front();
    // Rows 30 to 34: the null pen leaves out one more row.
    EXPECT_EQ(rgb(pictures[i], uint32_t(last), 30), 0xFF0000u);
    EXPECT_EQ(rgb(pictures[i], uint32_t(last), 34), 0xFF0000u);
    EXPECT_NE(rgb(pictures[i], uint32_t(last), 35), 0xFF0000u);
    EXPECT_NE(rgb(pictures[i], uint32_t(last), 29), 0xFF0000u);
  }
}

// The example draws its panel in the picture's bottom-right corner.
TEST_F(ScriptDrawing, TheHudExampleDrawsItsPanel) {
  const screen::Image hud = shot("hud", {testpaths::examples() + "/lua/hud.lua"});
  ASSERT_GT(hud.width, 70u);
  const uint32_t l = hud.width - 70, t = hud.height - 70;
  EXPECT_EQ(rgb(hud, l, t), 0xFFFFFFu);
  EXPECT_EQ(rgb(hud, l + 63, t + 63), 0xFFFFFFu);
  EXPECT_EQ(rgb(hud, l + 2, t + 2), 0x202020u);
  EXPECT_EQ(rgb(hud, l + 32, t + 8), 0x808080u);  // the top of the stick's range
}

}  // namespace
