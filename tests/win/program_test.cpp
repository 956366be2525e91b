// The tarvane program itself: which front end runs, its standard streams,
// and pictures of its window on an X server (Xvfb) checked at chosen pixels.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "paths.h"
#include "run_program.h"
#include "screen_compare.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

std::string tarvane() { return testpaths::bin_dir() + "/tarvane"; }
std::string demo() { return testpaths::built_roms() + "/demo.z64"; }
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The program run through env(1), so variables can be taken away as well.
ProgramResult run_env(const std::vector<std::string>& env_args, const std::vector<std::string>& args) {
  std::vector<std::string> all = env_args;
  all.push_back(tarvane());
  all.insert(all.end(), args.begin(), args.end());
  return run_program("/usr/bin/env", all, {{"SDL_AUDIODRIVER", "dummy"}});
}

std::string find_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
    std::error_code ec;
    if (fs::is_regular_file(candidate, ec) && access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return {};
}

class Program : public ::testing::Test {
 protected:
  TempDir scratch;
  std::string program_dir = scratch.mkdir("program");
  std::string cwd = scratch.mkdir("cwd");
  std::vector<std::string> no_display() const {
    return {"-u", "QT_QPA_PLATFORM", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY",
            "TARVANE_PROGRAM_DIR=" + program_dir};
  }
};

TEST_F(Program, WindowProgramWritesItsStreamsToFilesInTheCurrentDirectory) {
  // sh runs the program in the scratch directory.
  ProgramResult r = run_program(
      "/bin/sh",
      {"-c", "cd \"$1\" && exec \"$2\" --core pure --frames 20 -g \"$3\"", "sh", cwd, tarvane(), demo()},
      {{"QT_QPA_PLATFORM", "offscreen"}, {"TARVANE_PROGRAM_DIR", program_dir}, {"SDL_AUDIODRIVER", "dummy"}});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_FALSE(has(r.out, "demarrage r4300")) << "standard output stayed on the terminal";
  EXPECT_TRUE(has(read_text(cwd + "/stdout.txt"), "demarrage r4300"));
  EXPECT_TRUE(fs::exists(cwd + "/stderr.txt"));
  // --console keeps them on the terminal.
  r = run_program(tarvane(), {"--console", "--core", "pure", "--frames", "20", "-g", demo()},
                  {{"QT_QPA_PLATFORM", "offscreen"}, {"TARVANE_PROGRAM_DIR", program_dir},
                   {"SDL_AUDIODRIVER", "dummy"}});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_TRUE(has(r.out, "demarrage r4300"));
}

TEST_F(Program, WithoutADisplayARomRunsAsABatchRunAndNothingElseStarts) {
  ProgramResult r = run_env(no_display(), {"--frames", "5", "--core", "pure", demo()});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_TRUE(has(r.out, "demarrage r4300"));
  EXPECT_TRUE(has(r.err, "Rom closed."));  // the batch runner's log on the terminal
  r = run_env(no_display(), {});
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_TRUE(has(r.err, "no display")) << r.err;
}

TEST_F(Program, BatchOptionsWithoutHeadlessAreRefusedByTheWindowProgram) {
  ProgramResult r = run_env({"QT_QPA_PLATFORM=offscreen", "TARVANE_PROGRAM_DIR=" + program_dir},
                            {"--state-digest", scratch / "d.txt", demo()});
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_TRUE(has(r.err, "--state-digest is an option of batch runs: add --headless")) << r.err;
  EXPECT_FALSE(fs::exists(scratch / "d.txt"));
}

// ---- Pictures of the window on an X server --------------------------------------

struct Rgb {
  int r, g, b;
};

class WindowShots : public Program {
 protected:
  void SetUp() override {
    xvfb = find_on_path("xvfb-run");
    if (xvfb.empty()) GTEST_SKIP() << "xvfb-run is not installed: no X server for window pictures";
  }
  // The program on a fresh X server, writing the window's picture.
  std::optional<screen::Image> shoot(const std::vector<std::string>& args) {
    const std::string shot = scratch / "window.png";
    std::vector<std::string> all = {"-a", "-s", "-screen 0 1024x768x24", "/usr/bin/env", "-u",
                                    "QT_QPA_PLATFORM", "TARVANE_PROGRAM_DIR=" + program_dir, tarvane(),
                                    "--console", "--window-shot", shot};
    all.insert(all.end(), args.begin(), args.end());
    ProgramResult r = run_program(xvfb, all, {{"SDL_AUDIODRIVER", "dummy"}});
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
    std::string error;
    auto picture = screen::read_png(shot, &error);
    EXPECT_TRUE(picture) << error << r.out << r.err;
    if (picture) fs::copy_file(shot, scratch / ("kept-" + std::to_string(++shots) + ".png"));
    return picture;
  }
  static Rgb at(const screen::Image& p, uint32_t x, uint32_t y) {
    const size_t i = (size_t(y) * p.width + x) * 3;
    return {p.rgb[i], p.rgb[i + 1], p.rgb[i + 2]};
  }
  static bool light(Rgb c) { return c.r > 200 && c.g > 200 && c.b > 200; }
  static bool dark(Rgb c) { return c.r < 110 && c.g < 110 && c.b < 110; }
  // The menu bar: a light strip along the top with the dark text of
  // "File" in its first 40 pixels.
  static void expect_menu_bar(const screen::Image& p) {
    int light_pixels = 0, text_pixels = 0;
    for (uint32_t x = 0; x < 200; ++x) light_pixels += light(at(p, x, 2));
    for (uint32_t y = 2; y < 20; ++y)
      for (uint32_t x = 2; x < 40; ++x) text_pixels += dark(at(p, x, y));
    EXPECT_GT(light_pixels, 190) << "no light menu bar along the top";
    EXPECT_GT(text_pixels, 15) << "no menu text in the menu bar";
  }
  std::string xvfb;
  int shots = 0;
};

TEST_F(WindowShots, IdleWindowShowsTheMenuBarAndTheEmptyBrowser) {
  auto p = shoot({});
  ASSERT_TRUE(p);
  EXPECT_EQ(p->width, 640u);
  EXPECT_EQ(p->height, 480u);
  expect_menu_bar(*p);
  // The browser: a light list below its column headers, no picture.
  for (uint32_t y : {200u, 300u, 400u})
    for (uint32_t x : {100u, 320u, 540u}) EXPECT_TRUE(light(at(*p, x, y))) << x << "," << y;
  // The status bar's greeting at the bottom left: dark text on light.
  int text = 0;
  for (uint32_t y = p->height - 18; y < p->height - 2; ++y)
    for (uint32_t x = 2; x < 200; ++x) text += dark(at(*p, x, y));
  EXPECT_GT(text, 30);
}

TEST_F(WindowShots, RunningWindowShowsTheDemoPictureUnderTheMenuBar) {
  auto p = shoot({"--core", "pure", "--frames", "40", "-g", demo()});
  ASSERT_TRUE(p);
  expect_menu_bar(*p);
  // The game view between the bars: the demo's colour bars (5-bit colours
  // widened: 192 shows as 198) and its white square.
  const std::map<std::string, Rgb> colours = {
      {"grey", {198, 198, 198}},  {"yellow", {198, 198, 0}}, {"cyan", {0, 198, 198}},
      {"green", {0, 198, 0}},     {"magenta", {198, 0, 198}}, {"red", {198, 0, 0}},
      {"blue", {0, 0, 198}},      {"white", {255, 255, 255}},
  };
  std::map<std::string, int> found;
  for (uint32_t y = 60; y < p->height - 40; y += 4)
    for (uint32_t x = 0; x < p->width; x += 4) {
      const Rgb c = at(*p, x, y);
      for (const auto& [name, want] : colours)
        if (std::abs(c.r - want.r) <= 2 && std::abs(c.g - want.g) <= 2 && std::abs(c.b - want.b) <= 2)
          ++found[name];
    }
  for (const auto& [name, want] : colours) EXPECT_GT(found[name], 20) << name << " is not in the picture";
  // The picture keeps its aspect ratio: black bars beside it in a window
  // wider than 4:3 would be, and never a bar colour in the corner below the
  // menu bar at the far left.
  const Rgb left_edge = at(*p, 1, p->height / 2);
  EXPECT_TRUE(dark(left_edge)) << left_edge.r << "," << left_edge.g << "," << left_edge.b;
}

}  // namespace
