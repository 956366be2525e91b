// The third-party RDP ROMs with the bundled video and RSP plug-ins bound:
// every ROM under krom/RDP/16BPP, krom/RDPTest and krom/RSP (RSP programs
// whose pictures the RDP draws or the RSP writes), and the RDP ones of
// krom/HelloWorld, runs on the pure interpreter; the framebuffer the VI
// shows is compared with the reference PNG beside the ROM at every VI, and
// the suite lists each ROM with its result.
//
// The references are captures, and not all of one kind: some show the
// framebuffer line for line, some were taken one or two lines lower, and
// some show the VI's 237 visible lines stretched to 240 rows. Each is
// compared with two views of the screen: the framebuffer as it lies in
// RDRAM, and the VI's output, the video plug-in's scan-out with the VI's
// filters (anti-alias, divot, dither, gamma) as the ROM's VI registers ask.
// A ROM matches when one view, seen through one of the geometries, equals
// the reference pixel for pixel; the suite prints which view and geometry.
//
// A ROM listed under the known differences must still differ (so that a
// fix shows), by no more pixels than stated; its line gives the reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "memory/vi/registers.h"
#include "paths.h"
#include "plugins/plugin_host.h"
#include "temp_dir.h"
#include "thirdparty_run.h"

namespace {

namespace fs = std::filesystem;

// How a reference shows the framebuffer: row L of the reference is
// framebuffer line source_line(L). A capture lies 0, 1 or 2 lines lower
// (the rows above it show line 0), or stretches the VI's 237 visible lines
// to 240 rows, sampling each row at one of four phases (0, 1/4, 1/2 or 3/4
// of a row from its top).
struct Geometry {
  const char* name;
  uint32_t lower;   // lines lower, when not stretched
  int32_t phase;    // stretched: quarter rows; -1 = not stretched
};

constexpr Geometry kGeometries[] = {
    {"line for line", 0, -1},       {"one line lower", 1, -1},      {"two lines lower", 2, -1},
    {"stretched, phase 0", 0, 0},   {"stretched, phase 1/4", 0, 1}, {"stretched, phase 1/2", 0, 2},
    {"stretched, phase 3/4", 0, 3},
};
constexpr int kGeometryCount = int(std::size(kGeometries));

int32_t source_line(const Geometry& g, uint32_t row) {
  if (g.phase >= 0) return int32_t((row * 237 + uint32_t(g.phase) * 60) / 240);
  return row < g.lower ? 0 : int32_t(row - g.lower);
}

struct Difference {
  uint64_t pixels = 0;
  uint32_t x0 = UINT32_MAX, y0 = UINT32_MAX, x1 = 0, y1 = 0;
  std::string describe() const {
    if (pixels == 0) return "0 pixels differ";
    char s[160];
    std::snprintf(s, sizeof s, "%llu pixels differ, within x %u..%u, y %u..%u",
                  static_cast<unsigned long long>(pixels), x0, x1, y0, y1);
    return s;
  }
};

// Compares the framebuffer (at least as many lines as the reference) seen
// through `g` with the reference. A row whose source line lies above the
// framebuffer counts as differing.
Difference compare(const screen::Image& fb, const screen::Image& ref, const Geometry& g) {
  Difference d;
  for (uint32_t y = 0; y < ref.height; ++y) {
    const int32_t line = source_line(g, y);
    for (uint32_t x = 0; x < ref.width; ++x) {
      const uint8_t* q = ref.pixel(x, y);
      const bool same = line >= 0 && uint32_t(line) < fb.height && x < fb.width &&
                        std::equal(q, q + 3, fb.pixel(x, uint32_t(line)));
      if (same) continue;
      ++d.pixels;
      d.x0 = std::min(d.x0, x);
      d.y0 = std::min(d.y0, y);
      d.x1 = std::max(d.x1, x);
      d.y1 = std::max(d.y1, y);
    }
  }
  return d;
}

struct RomCase {
  std::string name, path, reference;
};

bool is_rom(const fs::path& p) {
  std::string ext = p.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == ".n64" || ext == ".z64";
}

std::vector<RomCase> discover() {
  std::vector<RomCase> cases;
  if (!thirdparty::roms_present()) return cases;
  const fs::path root = thirdparty::roms_root();
  const struct {
    const char* folder;
    const char* must_contain;  // in the ROM name; empty = all
  } folders[] = {{"krom/RDP/16BPP", ""}, {"krom/RDPTest", ""}, {"krom/HelloWorld", "RDP"}, {"krom/RSP", ""}};
  for (const auto& f : folders) {
    std::error_code ec;
    std::vector<fs::path> roms;
    for (auto it = fs::recursive_directory_iterator(root / f.folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
      if (it->is_regular_file() && is_rom(it->path()) &&
          it->path().stem().string().find(f.must_contain) != std::string::npos)
        roms.push_back(it->path());
    std::sort(roms.begin(), roms.end());
    for (const fs::path& p : roms) {
      fs::path ref = p;
      ref.replace_extension(".png");
      // Two builds of one ROM share a file name: the second goes by its folder's.
      std::string name = p.stem().string();
      for (const RomCase& c : cases)
        if (c.name == name) name = p.parent_path().filename().string();
      cases.push_back({name, p.string(), ref.string()});
    }
  }
  return cases;
}

const std::vector<RomCase>& all_cases() {
  static const std::vector<RomCase> cases = discover();
  return cases;
}

std::string test_name(const std::string& stem) {
  std::string s = stem;
  for (char& c : s)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return s;
}

// Binds the bundled video and RSP plug-ins for the run, as the program
// binds them, with the video plug-in's VI filters on whatever settings file
// lies beside it.
void bind_bundled_plugins() {
  plugin_settings = PluginSettings{};
  plugin_settings.plugins_directory = testpaths::bin_dir() + "/plugin";
  set_chosen_plugins({"Tarvane Video", "", "", "Tarvane RSP"});
  rom_plugin_choices_hook = nullptr;
  search_plugins();
  TempDir dir;
  setenv("TARVANE_VIDEO_CONFIG", dir.write("tarvane-video.ini", "[Video]\nVI Filters=1\n").c_str(), 1);
  bind_plugins();  // InitiateGFX reads the settings
  unsetenv("TARVANE_VIDEO_CONFIG");
  gfx_plugin.RomOpen();
}

// The VI's output of the framebuffer's first `height` lines: the video
// plug-in scans out the picture its VI registers describe, filters
// included, with the vertical span widened to `height` lines when it shows
// fewer (some captures show lines below the VI's visible ones). The
// registers are restored before returning. Called only while the VI
// shows a framebuffer (a blank VI gives a black picture).
std::optional<screen::Image> vi_output(uint32_t height) {
  if (!gfx_plugin.ReadScreen) return std::nullopt;
  const vi_register_block saved = vi_register;
  const uint32_t y_scale = vi_register.vi_y_scale & 0xFFF;
  if (y_scale != 0) {
    const uint32_t v_begin = (vi_register.vi_v_start >> 16) & 0x3FF;
    const uint32_t half_lines = 2 * ((height << 10) + y_scale - 1) / y_scale;
    const uint32_t v_end = std::min<uint32_t>(v_begin + half_lines, 0x3FF);
    if (v_end > (vi_register.vi_v_start & 0x3FF)) {
      vi_register.vi_v_start = v_begin << 16 | v_end;
      vi_register.vi_v_sync = std::max(vi_register.vi_v_sync & 0x3FF, v_end);
    }
  }
  gfx_plugin.UpdateScreen();
  vi_register = saved;
  void* image = nullptr;
  int32_t w = 0, h = 0;
  gfx_plugin.ReadScreen(&image, &w, &h);
  if (!image) return std::nullopt;
  if (w <= 0 || h <= 0) {
    std::free(image);
    return std::nullopt;
  }
  // Read back bottom up as BGR.
  screen::Image out{uint32_t(w), uint32_t(h)};
  const auto* bgr = static_cast<const uint8_t*>(image);
  for (uint32_t y = 0; y < out.height; ++y)
    for (uint32_t x = 0; x < out.width; ++x) {
      const uint8_t* q = bgr + (size_t(out.height - 1 - y) * out.width + x) * 3;
      uint8_t* p = out.pixel(x, y);
      p[0] = q[2];
      p[1] = q[1];
      p[2] = q[0];
    }
  std::free(image);
  return out;
}

void unbind_plugins() {
  gfx_plugin.RomClosed();
  plugin_settings = PluginSettings{};
  set_chosen_plugins({"", "", "", ""});
  bind_plugins();
}

// ---- Known differences ------------------------------------------------------

struct KnownDifference {
  const char* reason;
  uint64_t max_pixels;  // under the closest view and geometry
};

constexpr const char* kFilteredTexels =
    "the reference's colour is the filtered texel times itself (T * T / 256 per channel: grey 128 "
    "shows 64, red 247 shows 238, white 255 shows 254, midway between black and white a quarter "
    "of white), where the combine (1 - 0) * TEXEL0 asks for the texel once; with that one change "
    "the alpha, the blend with memory and the magic-square dither reproduce every pixel of the "
    "4-bit ROMs (their differing dither is the squared white's blue, 246, rounding on 12 of 16). "
    "No documented stage squares the texel, and the YUV ROMs, same combine without filtering, "
    "match without it, so it is not emulated; it is not the VI either, whose output here is the "
    "framebuffer itself (every pixel fully covered, no dither filter or gamma asked for)";
constexpr const char* kOtherBuildLine =
    "the reference was taken from another build of the ROM: its background is (255, 255, 0), "
    "where this ROM fills with 0xFF01, (255, 231, 0); the line rotates too, and none of the "
    "first VIs shows the reference's angle";
constexpr const char* kSharedEdges =
    "an animation whose closest frame (VI 32; VIs 31 and 33 differ by 1343 and 1663) misses by "
    "one pixel along the edges of every cube, in both directions, on nearly every row; the "
    "faces match, and the reference holds exactly the 19 colours the framebuffer holds: the "
    "half intensities beside the faces ((115, 0, 115), (0, 0, 123)) are the fill colours of "
    "darker faces, and every pixel is fully covered, so the VI's output (anti-alias mode 0, no "
    "divot, dither or gamma) is the framebuffer itself; the cube turns one step per list, one "
    "list per VI, and none of the first 500 VIs shows the reference's angle";
constexpr const char* kShadeStart =
    "four of the eight triangles match, the right-major ones with a vertical major edge "
    "among them; on the others one or two channels of the reference lie a constant 2 to 4 off "
    "the plane the command gives (its DyDx are 0, which does not fit its DeDx), with no single "
    "offset rule across the triangles; the VI's output is the framebuffer itself (full "
    "coverage, no dither filter or gamma), so the cause lies before it and is not found";
constexpr const char* kSixteenBitPicture =
    "the reference is the 16-bit ROM's picture (a byte-identical file): its yellow is the 5-5-5-1 "
    "(255, 231, 0), where this ROM fills its 32-bit image with 0xFFFF00FF, (255, 255, 0), and "
    "draws its text in one-cycle mode with a forced blend, which leaves the white at 31/32 in "
    "blue (247) where the 16-bit ROM copies it";
constexpr const char* kRspDecode =
    "the RSP decodes this picture and writes it without the RDP: its grey levels differ from "
    "the reference by up to 4 over the whole screen, in the RSP's decode, not in the "
    "rasteriser (the ROM that reorders the coefficients through the RDP's TLUT first gives "
    "the same screen)";
constexpr const char* kRotation =
    "an animation: the reference is one frame of a rotation; none of the first 5000 VIs shows "
    "the same angle (the closest, about VI 350, differs by some 500 pixels along the edges of a "
    "slightly turned triangle)";

const KnownDifference* known_difference(const std::string& name) {
  static const std::vector<std::pair<std::string, KnownDifference>> table = {
      {"RotateFillLine16BPP320X240", {kOtherBuildLine, 76798}},
      {"Cycle1TextureRectangle16BPPI4B320X240", {kFilteredTexels, 2426}},
      {"Cycle1TextureRectangle16BPPI8B320X240", {kFilteredTexels, 1931}},
      {"Cycle1TextureRectangle16BPPIA16B320X240", {kFilteredTexels, 1188}},
      {"Cycle1TextureRectangle16BPPIA4B320X240", {kFilteredTexels, 1327}},
      {"Cycle1TextureRectangle16BPPIA8B320X240", {kFilteredTexels, 1188}},
      {"Cycle1TextureRectangle16BPPRGBA16B320X240", {kFilteredTexels, 1188}},
      {"Cycle1TextureRectangle16BPPRGBA32B320X240", {kFilteredTexels, 884}},
      {"Cycle1TextureRectangle16BPPTLUTIA4B320X240", {kFilteredTexels, 6355}},
      {"Cycle1TextureRectangle16BPPTLUTIA8B320X240", {kFilteredTexels, 1188}},
      {"Cycle1TextureRectangle16BPPTLUTRGBA4B320X240", {kFilteredTexels, 6355}},
      {"Cycle1TextureRectangle16BPPTLUTRGBA8B320X240", {kFilteredTexels, 1188}},
      {"CubeFillTriangle16BPP320X240", {kSharedEdges, 893}},
      {"RotateLeftMajorTriangle16BPP320X240", {kRotation, 22677}},
      {"RotateRightMajorTriangle16BPP320X240", {kRotation, 21442}},
      {"Cycle1ShadeTriangle16BPP320X240", {kShadeStart, 3132}},
      {"Cycle1TextureTriangle16BPPI4B320X240", {kFilteredTexels, 2426}},
      {"Cycle1TextureTriangle16BPPI8B320X240", {kFilteredTexels, 1931}},
      {"Cycle1TextureTriangle16BPPIA16B320X240", {kFilteredTexels, 1188}},
      {"Cycle1TextureTriangle16BPPIA4B320X240", {kFilteredTexels, 1327}},
      {"Cycle1TextureTriangle16BPPIA8B320X240", {kFilteredTexels, 1188}},
      {"Cycle1TextureTriangle16BPPRGBA16B320X240", {kFilteredTexels, 1188}},
      {"Cycle1TextureTriangle16BPPRGBA32B320X240", {kFilteredTexels, 884}},
      {"Cycle1TextureTriangle16BPPTLUTIA4B320X240", {kFilteredTexels, 6355}},
      {"Cycle1TextureTriangle16BPPTLUTIA8B320X240", {kFilteredTexels, 1188}},
      {"Cycle1TextureTriangle16BPPTLUTRGBA4B320X240", {kFilteredTexels, 6355}},
      {"Cycle1TextureTriangle16BPPTLUTRGBA8B320X240", {kFilteredTexels, 1188}},
      {"HelloWorldRDP32BPP320X240", {kSixteenBitPicture, 76032}},
      {"RSPFastQuantizationMultiBlock16BIT", {kRspDecode, 70946}},
      {"RSPFastZigZagQuantizationMultiBlock16BIT", {kRspDecode, 70946}},
      {"RSPFastZigZagQuantizationBlockDecode",
       {"one 8x8 block shows black where the reference has grey 200 in two columns; the RDP "
        "only reorders the block's 64 coefficients here (a 64-texel copy through the TLUT, "
        "which gives out[x] = in[table[x]]), the RSP decodes them; the cause is not found",
        24}},
      {"RSPFastZigZagQuantizationMultiBlock16BITYUV",
       {"the second RDP list converts YUV texels that the RSP should have decoded in place "
        "after the first list; when it runs, RDRAM from 0x16C48 on still holds the "
        "coefficients the first list reordered (texel 0 of the first block: Y 0x89, chroma 0), "
        "so the picture converts from near-zero chroma (green); the rasteriser converts what it "
        "reads, and why the decode has not written there is not found",
        76800}},
      {"RSPTrans3DRectangle",
       {"the RDP draws the eight 2x2 corner points where the RSP's transform puts them, "
        "within x 131..187, y 91..147, where the reference has them within "
        "x 138..179, y 99..141 (the ROM's other build, RSPTrans3DRectangleDouble, matches); "
        "the difference is in the transform, not the rasteriser",
        36}},
  };
  for (const auto& [rom, k] : table)
    if (rom == name) return &k;
  return nullptr;
}

constexpr uint32_t kVis = 40;

class KromRdp : public ::testing::TestWithParam<size_t> {};

TEST_P(KromRdp, MatchesItsReference) {
  if (all_cases().empty()) GTEST_SKIP() << thirdparty::roms_missing_message();
  const RomCase& c = all_cases()[GetParam()];
  std::string error;
  const auto ref = screen::read_png(c.reference, &error);
  ASSERT_TRUE(ref) << "reference " << c.reference << ": " << error;

  // The closest picture over the run, for each view and geometry.
  constexpr const char* kViews[] = {"framebuffer", "VI output"};
  constexpr int kViewCount = int(std::size(kViews));
  Difference best[kViewCount][kGeometryCount];
  for (auto& row : best)
    for (Difference& d : row) d.pixels = UINT64_MAX;
  std::optional<screen::Image> best_screen;
  uint64_t best_pixels = UINT64_MAX;
  thirdparty::RunSetup setup;
  setup.before_boot = bind_bundled_plugins;
  setup.on_vi = [&](uint32_t) {
    std::optional<screen::Image> views[kViewCount] = {thirdparty::vi_now().screen(240), std::nullopt};
    if (views[0]) views[1] = vi_output(240);
    bool matched = false;
    for (int v = 0; v < kViewCount; ++v) {
      if (!views[v]) continue;
      for (int g = 0; g < kGeometryCount; ++g) {
        const Difference d = compare(*views[v], *ref, kGeometries[g]);
        if (d.pixels <= best_pixels) {
          best_pixels = d.pixels;
          best_screen = views[v];
        }
        if (d.pixels < best[v][g].pixels) best[v][g] = d;
        matched = matched || d.pixels == 0;
      }
    }
    return matched;
  };
  const thirdparty::ThirdPartyRun run = thirdparty::run_third_party(c.path, {.vis = kVis}, setup);
  unbind_plugins();
  ASSERT_TRUE(run.error.empty()) << run.error;
  int view = 0, closest = 0;
  for (int v = 0; v < kViewCount; ++v)
    for (int g = 0; g < kGeometryCount; ++g)
      if (best[v][g].pixels < best[view][closest].pixels) {
        view = v;
        closest = g;
      }
  const Difference& nearest = best[view][closest];
  const bool matched = nearest.pixels == 0;
  const KnownDifference* known = known_difference(c.name);
  if (matched) {
    std::string views;  // each view that matched, under its first matching geometry
    for (int v = 0; v < kViewCount; ++v)
      for (int g = 0; g < kGeometryCount; ++g)
        if (best[v][g].pixels == 0) {
          views += std::string(views.empty() ? "" : "; ") + kViews[v] + ", " + kGeometries[g].name;
          break;
        }
    std::printf("[ RDP ROM  ] %s: MATCH (%s)\n", c.name.c_str(), views.c_str());
  } else {
    std::printf("[ RDP ROM  ] %s: %s, closest %s, %s: %s%s%s\n", c.name.c_str(),
                known ? "KNOWN DIFFERENCE" : "MISMATCH", kViews[view], kGeometries[closest].name,
                nearest.describe().c_str(), known ? "; " : "", known ? known->reason : "");
    if (best_screen) screen::write_png(thirdparty::screens_dir() + "/" + c.name + ".png", *best_screen);
  }
  if (known) {
    EXPECT_FALSE(matched) << c.name << " now matches its reference: remove it from the known differences";
    EXPECT_LE(nearest.pixels, known->max_pixels) << run.describe();
  } else {
    EXPECT_TRUE(matched) << run.describe();
  }
}

std::vector<size_t> case_indices() {
  std::vector<size_t> v(std::max<size_t>(all_cases().size(), 1));
  for (size_t i = 0; i < v.size(); ++i) v[i] = i;
  return v;
}

INSTANTIATE_TEST_SUITE_P(ThirdParty, KromRdp, ::testing::ValuesIn(case_indices()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           return all_cases().empty() ? std::string("TestRomsAbsent")
                                                      : test_name(all_cases()[info.param].name);
                         });

}  // namespace
