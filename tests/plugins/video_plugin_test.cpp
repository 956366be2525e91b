// The bundled video plug-in through the host: scan-out of known 16-bit and
// 32-bit framebuffers as the VI registers describe them, the read-back for
// capture, and screenshots.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <filesystem>

#include "memory/memory.h"
#include "memory/vi/registers.h"
#include "plugin_test_support.h"
#include "temp_dir.h"
#include "plugins/host_video.h"
#include "screen_compare.h"

namespace {

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  return os << "(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << ")";
}

class VideoPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    use_bundled_plugins({"Tarvane Video", "", "", ""});
    search_plugins();
    bind_plugins();
    ASSERT_EQ(bound_plugin_names[SLOT_GFX], "Tarvane Video");
    gfx_plugin.RomOpen();
    vi_register = vi_register_block{};
    std::memset(rdram, 0, kRdramSize);
  }
  void TearDown() override {
    gfx_plugin.RomClosed();
    use_plugins("", {});
    bind_plugins();
  }

  // The display span: h output pixels and lines lines, NTSC positions.
  static void set_span(uint32_t h, uint32_t lines) {
    vi_register.vi_h_start = (108u << 16) | (108 + h);
    vi_register.vi_v_start = (37u << 16) | (37 + 2 * lines);
  }

  VideoFrame present() {
    gfx_plugin.UpdateScreen();
    VideoFrame f;
    EXPECT_TRUE(host_video_last_frame(f));
    return f;
  }

  static Rgb pixel(const VideoFrame& f, int x, int y) {
    const uint8_t* p = f.rgba.data() + (size_t(y) * size_t(f.width) + size_t(x)) * 4;
    EXPECT_EQ(p[3], 0xFF);
    return {p[0], p[1], p[2]};
  }

  RecordingUi ui_;
};

TEST_F(VideoPluginTest, SixteenBitFramebufferWithHalfHorizontalScale) {
  // 4 pixels wide in the framebuffer, 8 output pixels at X_SCALE 0.5, 3 lines.
  const uint32_t origin = 0x100000;
  vi_register.vi_status = 0x3302;  // 16-bit pixels (type 2), other bits ignored
  vi_register.vi_origin = origin;
  vi_register.vi_width = 4;
  vi_register.vi_x_scale = 0x200;
  vi_register.vi_y_scale = 0x400;
  set_span(8, 3);
  const uint16_t colours[4] = {0xF801, 0x07C1, 0x003F, 0x8421};  // red, green, blue, mid grey
  for (uint32_t y = 0; y < 3; ++y)
    for (uint32_t x = 0; x < 4; ++x) store16(rdram, origin + (y * 4 + x) * 2, colours[(x + y) % 4]);

  VideoFrame f = present();
  ASSERT_EQ(f.width, 4);
  ASSERT_EQ(f.height, 3);
  const Rgb expect[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {132, 132, 132}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(pixel(f, x, y), expect[(x + y) % 4]) << x << "," << y;
}

TEST_F(VideoPluginTest, ThirtyTwoBitFramebufferWiderThanTheDisplay) {
  // An 8-pixel framebuffer line of which the display shows 3 pixels.
  const uint32_t origin = 0x200000;
  vi_register.vi_status = 3;
  vi_register.vi_origin = origin;
  vi_register.vi_width = 8;
  vi_register.vi_x_scale = 0x400;
  vi_register.vi_y_scale = 0x400;
  set_span(3, 2);
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t x = 0; x < 8; ++x)
      store32(rdram, origin + (y * 8 + x) * 4, (0x10u * x) << 24 | (0x40u + y) << 16 | 0x99u << 8 | 0x00);

  VideoFrame f = present();
  ASSERT_EQ(f.width, 3);
  ASSERT_EQ(f.height, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      EXPECT_EQ(pixel(f, x, y), (Rgb{uint8_t(0x10 * x), uint8_t(0x40 + y), 0x99})) << x << "," << y;
}

TEST_F(VideoPluginTest, VisibleHeightFollowsYScaleAndVSync) {
  vi_register.vi_status = 3;
  vi_register.vi_origin = 0x1000;
  vi_register.vi_width = 2;
  vi_register.vi_x_scale = 0x400;
  struct Case {
    uint32_t lines, y_scale, v_sync;
    int height;
  };
  const Case cases[] = {
      {237, 0x400, 0x20D, 237},  // NTSC 240-line framebuffer, V_START 0x25-0x1FF
      {237, 0x800, 0x20D, 474},  // interlaced 480 lines, woven
      {100, 0x200, 0, 50},       // line doubling of a 50-line framebuffer
      {237, 0x400, 37 + 100, 50},  // V end beyond V_SYNC is cut there
  };
  for (const Case& c : cases) {
    set_span(2, c.lines);
    vi_register.vi_y_scale = c.y_scale;
    vi_register.vi_v_sync = c.v_sync;
    VideoFrame f = present();
    EXPECT_EQ(f.height, c.height) << c.lines << " lines, scale " << c.y_scale;
    EXPECT_EQ(f.width, 2);
  }
}

TEST_F(VideoPluginTest, FramebufferAtTheEndOfRdramWrapsInsteadOfOverrunning) {
  vi_register.vi_status = 2;
  vi_register.vi_origin = 0x7FFFF8;  // the second line starts at 0x800000
  vi_register.vi_width = 4;
  vi_register.vi_x_scale = 0x400;
  vi_register.vi_y_scale = 0x400;
  set_span(4, 2);
  store16(rdram, 0x7FFFF8, 0xF801);
  store16(rdram, 0, 0x07C1);
  VideoFrame f = present();
  ASSERT_EQ(f.height, 2);
  EXPECT_EQ(pixel(f, 0, 0), (Rgb{255, 0, 0}));
  EXPECT_EQ(pixel(f, 0, 1), (Rgb{0, 255, 0}));
}

TEST_F(VideoPluginTest, BlankVideoShowsBlackAtTheLastSize) {
  vi_register.vi_status = 3;
  vi_register.vi_width = 5;
  vi_register.vi_x_scale = 0x400;
  vi_register.vi_y_scale = 0x400;
  set_span(5, 4);
  std::memset(rdram, 0xFF, 0x100);
  VideoFrame shown = present();
  ASSERT_EQ(shown.width, 5);
  EXPECT_EQ(pixel(shown, 0, 0), (Rgb{255, 255, 255}));
  for (uint32_t status : {0u, 1u}) {
    vi_register.vi_status = status;  // blank, reserved
    VideoFrame f = present();
    EXPECT_EQ(f.width, 5);
    EXPECT_EQ(f.height, 4);
    EXPECT_EQ(pixel(f, 4, 3), (Rgb{0, 0, 0}));
  }
}

TEST_F(VideoPluginTest, ReadScreenReturnsBottomUpBgr) {
  ASSERT_NE(gfx_plugin.ReadScreen, nullptr);
  vi_register.vi_status = 3;
  vi_register.vi_origin = 0;
  vi_register.vi_width = 2;
  vi_register.vi_x_scale = 0x400;
  vi_register.vi_y_scale = 0x400;
  set_span(2, 2);
  store32(rdram, 0, 0x01020300);   // top left
  store32(rdram, 8, 0x0A0B0C00);   // bottom left
  store32(rdram, 12, 0x0D0E0F00);  // bottom right
  gfx_plugin.UpdateScreen();
  void* image = nullptr;
  int32_t w = 0, h = 0;
  gfx_plugin.ReadScreen(&image, &w, &h);
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(w, 2);
  ASSERT_EQ(h, 2);
  const auto* p = static_cast<const uint8_t*>(image);
  const uint8_t expect[12] = {0x0C, 0x0B, 0x0A, 0x0F, 0x0E, 0x0D, 0x03, 0x02, 0x01, 0, 0, 0};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(p[i], expect[i]) << i;
  std::free(image);
}

TEST_F(VideoPluginTest, CaptureScreenWritesNumberedPngsNamedSafely) {
  namespace fs = std::filesystem;
  TempDir scratch;
  const fs::path dir = scratch.path();

  // An internal name that tries to leave the directory.
  std::vector<uint8_t> image(0x1000, 0);
  const char name[] = "../EVIL NAME";
  for (uint32_t i = 0; name[i]; ++i) store8(image.data(), 0x20 + i, uint8_t(name[i]));
  uint8_t* saved_rom = rom;
  const uint32_t saved_size = rom_size;
  rom = image.data();
  rom_size = uint32_t(image.size());
  bind_plugins();  // the record now carries this ROM
  rom = saved_rom;
  rom_size = saved_size;

  vi_register.vi_status = 2;
  vi_register.vi_origin = 0x400;
  vi_register.vi_width = 3;
  vi_register.vi_x_scale = 0x400;
  vi_register.vi_y_scale = 0x400;
  set_span(3, 2);
  for (uint32_t i = 0; i < 6; ++i) store16(rdram, 0x400 + i * 2, i % 2 ? 0xF801 : 0x003F);
  gfx_plugin.UpdateScreen();
  gfx_plugin.CaptureScreen(dir.c_str());
  gfx_plugin.CaptureScreen(dir.c_str());  // never replaces the first

  for (const char* file : {"EVIL_NAME-0000.png", "EVIL_NAME-0001.png"}) {
    const fs::path path = dir / file;
    ASSERT_TRUE(fs::exists(path)) << path;
    std::string error;
    const auto png = screen::read_png(path.string(), &error);
    ASSERT_TRUE(png) << error;
    ASSERT_EQ(png->width, 3u);
    ASSERT_EQ(png->height, 2u);
    const std::vector<uint8_t>& rgb = png->rgb;
    for (size_t i = 0; i < 6; ++i) {
      const Rgb got{rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]};
      EXPECT_EQ(got, i % 2 ? (Rgb{255, 0, 0}) : (Rgb{0, 0, 255})) << file << " pixel " << i;
    }
  }
  size_t files = 0;
  for (auto it = fs::directory_iterator(dir); it != fs::directory_iterator(); ++it) ++files;
  EXPECT_EQ(files, 2u);
}

}  // namespace

namespace {

// A 5x3 16-bit picture written by the CPU (so its hidden coverage bits read
// as set), shown with the VI's filters as VI_STATUS asks for them: the
// centre pixel as the VI puts it out.
struct FilterCase {
  const char* what;
  uint32_t status;
  uint16_t field, centre;    // 5-5-5-1 pixels
  uint16_t checker;          // if not 0: the field's pixels with x + y odd
  uint8_t want;              // red, green and blue of the centre
};

class ViFilterTest : public VideoPluginTest, public ::testing::WithParamInterface<FilterCase> {};

uint16_t grey(uint32_t c5, uint32_t alpha) { return uint16_t(c5 << 11 | c5 << 6 | c5 << 1 | alpha); }

TEST_P(ViFilterTest, CentrePixel) {
  const FilterCase& c = GetParam();
  const uint32_t origin = 0x100000;
  vi_register.vi_status = c.status;
  vi_register.vi_origin = origin;
  vi_register.vi_width = 5;
  vi_register.vi_x_scale = 0x400;
  vi_register.vi_y_scale = 0x400;
  set_span(5, 3);
  for (uint32_t y = 0; y < 3; ++y)
    for (uint32_t x = 0; x < 5; ++x)
      store16(rdram, origin + (y * 5 + x) * 2, c.checker && ((x + y) & 1) ? c.checker : c.field);
  store16(rdram, origin + (1 * 5 + 2) * 2, c.centre);
  const VideoFrame f = present();
  ASSERT_EQ(f.width, 5);
  EXPECT_EQ(pixel(f, 2, 1), (Rgb{c.want, c.want, c.want})) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Video, ViFilterTest,
    ::testing::Values(
        // Gamma: the square root, 16 * sqrt(66) = 129.98.
        FilterCase{"gamma", 0x000A, grey(8, 1), grey(8, 1), 0, 129},
        FilterCase{"no gamma", 0x0202, grey(8, 1), grey(8, 1), 0, 66},
        // Dither filter: four of the eight neighbours one step up add 4/8 of a step.
        FilterCase{"dither filter", 0x10202, grey(10, 1), grey(10, 1), grey(11, 1), 84},
        FilterCase{"no dither filter", 0x0202, grey(10, 1), grey(10, 1), grey(11, 1), 82},
        // Anti-alias: a pixel with coverage 3 of 7 (alpha bit clear) moves 4/8 of
        // the way to the background its neighbours give (2 * 99 - 0).
        FilterCase{"anti-alias", 0x0002, grey(12, 1), grey(0, 0), 0, 99},
        FilterCase{"anti-alias off (AA mode 3)", 0x0302, grey(12, 1), grey(0, 0), 0, 0}),
    [](const ::testing::TestParamInfo<FilterCase>& info) {
      std::string s = info.param.what;
      for (char& ch : s)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return s;
    });

// "VI Filters" 0 in the plug-in's settings file shows the framebuffer as it is.
TEST_F(VideoPluginTest, FiltersSettingOffShowsTheFramebufferAsItIs) {
  TempDir dir;
  const std::string ini = dir.write("tarvane-video.ini", "[Video]\nVI Filters=0\n");
  setenv("TARVANE_VIDEO_CONFIG", ini.c_str(), 1);
  bind_plugins();  // InitiateGFX reads the settings
  unsetenv("TARVANE_VIDEO_CONFIG");
  vi_register.vi_status = 0x000A;  // gamma asked for
  vi_register.vi_origin = 0x100000;
  vi_register.vi_width = 2;
  vi_register.vi_x_scale = 0x400;
  vi_register.vi_y_scale = 0x400;
  set_span(2, 1);
  store16(rdram, 0x100000, grey(8, 1));
  store16(rdram, 0x100002, grey(8, 1));
  const VideoFrame f = present();
  EXPECT_EQ(pixel(f, 0, 0), (Rgb{66, 66, 66}));
  bind_plugins();  // back to the defaults for the next test
}

}  // namespace
