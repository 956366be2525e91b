// The third-party RDP ROMs with the bundled video and RSP plug-ins bound:
// every ROM under krom/RDP/16BPP and krom/RDPTest, and the RDP ones of
// krom/HelloWorld, runs on the pure interpreter; the framebuffer the VI
// shows is compared with the reference PNG beside the ROM at every VI, and
// the suite lists each ROM with its result.
//
// The references are captures, and not all of one kind: most show the
// framebuffer line for line, some were taken one line lower, and some show
// the VI's 237 visible lines stretched to 240 rows (each row showing the
// framebuffer line under its centre). Each ROM's geometry is listed below;
// a ROM matches when its framebuffer, seen through that geometry, equals
// the reference pixel for pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "paths.h"
#include "plugins/plugin_host.h"
#include "thirdparty_run.h"

namespace {

namespace fs = std::filesystem;

// How a reference shows the framebuffer: row L of the reference is
// framebuffer line source_line(L).
enum class Geometry {
  Lines,      // line for line
  OneLower,   // captured one line lower: row L shows line L - 1 (row 0 line 0)
  Stretched,  // 237 VI lines stretched to 240 rows
};

const char* geometry_name(Geometry g) {
  switch (g) {
    case Geometry::Lines: return "line for line";
    case Geometry::OneLower: return "one line lower";
    default: return "237 lines stretched to 240";
  }
}

int32_t source_line(Geometry g, uint32_t row) {
  switch (g) {
    case Geometry::Lines: return int32_t(row);
    case Geometry::OneLower: return row == 0 ? 0 : int32_t(row) - 1;
    default: return int32_t((2 * row + 1) * 237 / 480);
  }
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
Difference compare(const screen::Image& fb, const screen::Image& ref, Geometry g) {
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
  } folders[] = {{"krom/RDP/16BPP", ""}, {"krom/RDPTest", ""}, {"krom/HelloWorld", "RDP"}};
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
      cases.push_back({p.stem().string(), p.string(), ref.string()});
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
// binds them.
void bind_bundled_plugins() {
  plugin_settings = PluginSettings{};
  plugin_settings.plugins_directory = testpaths::bin_dir() + "/plugin";
  set_chosen_plugins({"Tarvane Video", "", "", "Tarvane RSP"});
  rom_plugin_choices_hook = nullptr;
  search_plugins();
  bind_plugins();
  gfx_plugin.RomOpen();
}

void unbind_plugins() {
  gfx_plugin.RomClosed();
  plugin_settings = PluginSettings{};
  set_chosen_plugins({"", "", "", ""});
  bind_plugins();
}

constexpr uint32_t kVis = 40;

class KromRdp : public ::testing::TestWithParam<size_t> {};

TEST_P(KromRdp, MatchesItsReference) {
  if (all_cases().empty()) GTEST_SKIP() << thirdparty::roms_missing_message();
  const RomCase& c = all_cases()[GetParam()];
  std::string error;
  const auto ref = screen::read_png(c.reference, &error);
  ASSERT_TRUE(ref) << "reference " << c.reference << ": " << error;

  // The closest picture over the run, for each geometry.
  const Geometry geometries[] = {Geometry::Lines, Geometry::OneLower, Geometry::Stretched};
  Difference best[3];
  for (Difference& d : best) d.pixels = UINT64_MAX;
  std::optional<screen::Image> best_screen;
  uint64_t best_pixels = UINT64_MAX;
  thirdparty::RunSetup setup;
  setup.before_boot = bind_bundled_plugins;
  setup.on_vi = [&](uint32_t) {
    const auto fb = thirdparty::vi_now().screen(240);
    if (!fb) return false;
    bool matched = false;
    for (int g = 0; g < 3; ++g) {
      const Difference d = compare(*fb, *ref, geometries[g]);
      if (d.pixels < best_pixels) {
        best_pixels = d.pixels;
        best_screen = fb;
      }
      if (d.pixels < best[g].pixels) best[g] = d;
      matched = matched || d.pixels == 0;
    }
    return matched;
  };
  const thirdparty::ThirdPartyRun run = thirdparty::run_third_party(c.path, {.vis = kVis}, setup);
  unbind_plugins();
  ASSERT_TRUE(run.error.empty()) << run.error;
  int found = -1;
  for (int g = 0; g < 3; ++g)
    if (best[g].pixels == 0 && found < 0) found = g;
  if (found >= 0) {
    std::printf("[ RDP ROM  ] %s: MATCH (%s)\n", c.name.c_str(), geometry_name(geometries[found]));
  } else {
    std::printf("[ RDP ROM  ] %s: MISMATCH line for line %s; one lower %s; stretched %s\n",
                c.name.c_str(), best[0].describe().c_str(), best[1].describe().c_str(),
                best[2].describe().c_str());
    if (best_screen) {
      const std::string path = thirdparty::screens_dir() + "/" + c.name + ".png";
      screen::write_png(path, *best_screen);
    }
  }
  EXPECT_GE(found, 0) << run.describe();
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
