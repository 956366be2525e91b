// The krom RSP test ROMs (scalar unit, vector unit, loads and stores, SP
// DMA, IMEM, XBUS) on the pure interpreter with the bundled video and RSP
// plug-ins bound, as a run binds them. Each ROM draws its PASS/FAIL table
// with the main processor; its screen must equal the reference PNG beside
// it. The suite prints one line per ROM with its result.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "paths.h"
#include "plugins/plugin_host.h"
#include "recording_ui.h"
#include "thirdparty_run.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kFolder = "krom/RSPTest";

// ---- Expectations ------------------------------------------------------------
//
// Most ROMs must match their reference exactly. Three kinds of ROM differ:
//  - the reference is a capture of the picture that repeats a scan line
//    here and there (display row 40 shows row 39 again, row 121 row 120)
//    and in one ROM moves the lowest lines one pixel left. The ROMs draw
//    their text at the same rows with the same code (RSPCPUADD and
//    RSPCPUAND both start text lines at framebuffer rows 8, 16, 24, 32,
//    48, 56, ...; only ADD's reference shows row 48 one line lower), so
//    the framebuffer holds no repeated line. From each step's row on,
//    the screen is compared with the reference `shift` lines lower and
//    `left` pixels to the left, and every row the reference shows must be
//    one of the screen's;
//  - the reference stretches the VI's 237 visible lines to 240 rows: row R
//    shows line (237 R + 60) / 240, a quarter row below the row's top;
//  - a known difference: the screen must still differ, only inside the
//    stated rows, and the reason is printed, so a change either way shows.

struct Step {
  uint32_t from_row;
  uint32_t shift;
  uint32_t left = 0;
};

struct Expectation {
  std::vector<Step> steps;      // empty: rows compared in place
  const char* reason = "";      // for known differences
  uint32_t y0 = 1, y1 = 0;      // known difference: rows where the screens may differ (y0 > y1: none)
  bool stretched = false;       // 237 lines stretched to 240 rows
  bool known() const { return y0 <= y1; }
};

// Most of the captures that repeat lines: rows 39 and 120 shown twice.
const std::vector<Step> kRepeatedLines = {{40, 1}, {120, 2}};

const Expectation* expectation(const std::string& name) {
  static const std::vector<std::pair<std::string, Expectation>> table = {
      {"RSPCPUADD", {kRepeatedLines}},
      {"RSPCPUADDU", {kRepeatedLines}},
      {"RSPCPUOR", {{{120, 1}}}},
      {"RSPCPUXOR", {{{120, 1}}}},
      {"RSPCP2V056", {kRepeatedLines}},
      {"RSPCP2VADDB", {kRepeatedLines}},
      {"RSPCP2VCL", {kRepeatedLines}},
      {"RSPCP2VCR", {kRepeatedLines}},
      {"RSPCP2VRNDP", {kRepeatedLines}},
      {"RSPCP2VSUT", {kRepeatedLines}},
      // This capture also moves the last case one pixel left.
      {"RSPCP2VMULQ", {{{40, 1}, {120, 2}, {352, 2, 1}}}},
      // Their second function codes (VINST, VINSQ, VINSN, VNULL, VSUM; VACC and
      // VSUS) use the accumulator.
      {"RSPCP2VEXTT", {kRepeatedLines}},
      {"RSPCP2VEXTQ", {kRepeatedLines}},
      {"RSPCP2VEXTN", {kRepeatedLines}},
      {"RSPCP2V073", {kRepeatedLines}},
      {"RSPCP2VSAC", {kRepeatedLines}},
      {"RSPCP2VACC", {kRepeatedLines}},
      // Drawn by the RDP from a command list in data memory (XBUS).
      {"RSPXBUSRDP", {{}, "", 1, 0, true}},
  };
  for (const auto& [rom, e] : table)
    if (rom == name) return &e;
  return nullptr;
}

const Step* step_at(const std::vector<Step>& steps, uint32_t y) {
  const Step* at = nullptr;
  for (const Step& s : steps)
    if (y >= s.from_row) at = &s;
  return at;
}

bool blank_row(const screen::Image& img, uint32_t y) {
  for (uint32_t x = 0; x < img.width; ++x) {
    const uint8_t* p = img.pixel(x, y);
    if (p[0] || p[1] || p[2]) return false;
  }
  return true;
}

// Row ya of a against row yb of b, b moved `left` pixels left (its last
// `left` pixels black).
bool same_row(const screen::Image& a, uint32_t ya, const screen::Image& b, uint32_t yb, uint32_t left = 0) {
  const size_t n = size_t(a.width - left) * 3;
  if (!std::equal(a.pixel(left, ya), a.pixel(left, ya) + n, b.pixel(0, yb))) return false;
  return std::all_of(b.pixel(0, yb) + n, b.pixel(0, yb) + size_t(b.width) * 3, [](uint8_t c) { return c == 0; });
}

struct Comparison {
  std::vector<uint32_t> rows;         // rows of the screen that differ from their reference row
  std::vector<uint32_t> unseen;       // non-blank reference rows the screen does not show
};

// The screen against the reference, rows moved by the steps, or each
// reference row against the line a stretched capture shows there.
Comparison compare(const screen::Image& a, const screen::Image& ref, const std::vector<Step>& steps,
                   bool stretched) {
  Comparison c;
  if (a.width != ref.width || a.height != ref.height) {
    for (uint32_t y = 0; y < std::max(a.height, ref.height); ++y) c.rows.push_back(y);
    return c;
  }
  if (stretched) {
    for (uint32_t ry = 0; ry < ref.height; ++ry)
      if (!same_row(a, (ry * 237 + 60) / 240, ref, ry)) c.rows.push_back(ry);
    return c;
  }
  auto matches = [&](uint32_t y, uint32_t ry) {
    const Step* s = step_at(steps, y);
    return same_row(a, y, ref, ry, s ? s->left : 0);
  };
  for (uint32_t y = 0; y < a.height; ++y) {
    const Step* s = step_at(steps, y);
    const uint32_t ry = y + (s ? s->shift : 0);
    const bool ok = ry < ref.height ? matches(y, ry) : blank_row(a, y);
    if (!ok) c.rows.push_back(y);
  }
  for (uint32_t ry = 0; ry < ref.height; ++ry) {
    if (blank_row(ref, ry)) continue;
    bool seen = false;
    for (uint32_t y = ry >= 3 ? ry - 3 : 0; y <= ry && !seen; ++y) seen = matches(y, ry);
    if (!seen) c.unseen.push_back(ry);
  }
  return c;
}

std::string row_list(const std::vector<uint32_t>& rows) {
  std::string s;
  for (size_t i = 0; i < rows.size() && i < 12; ++i) {
    if (i) s += ',';
    s += std::to_string(rows[i]);
  }
  return rows.size() > 12 ? s + ",..." : s;
}
constexpr uint32_t kVis = 40;  // the ROMs draw their table within a few VIs and then wait

struct RspRom {
  std::string name;  // file stem
  std::string path;
  std::string reference;
};

// The rectangle holding every differing pixel, for the failure message.
std::string differing_region(const screen::Image& a, const screen::Image& b) {
  if (a.width != b.width || a.height != b.height) return "sizes differ";
  uint32_t x0 = a.width, y0 = a.height, x1 = 0, y1 = 0;
  for (uint32_t y = 0; y < a.height; ++y)
    for (uint32_t x = 0; x < a.width; ++x)
      if (!std::equal(a.pixel(x, y), a.pixel(x, y) + 3, b.pixel(x, y))) {
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      }
  char text[96];
  std::snprintf(text, sizeof text, "within x %u..%u, y %u..%u", x0, x1, y0, y1);
  return text;
}

std::vector<RspRom> discover() {
  std::vector<RspRom> roms;
  if (!thirdparty::roms_present()) return roms;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(fs::path(thirdparty::roms_root()) / kFolder, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const fs::path& p = it->path();
    std::string ext = p.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (!it->is_regular_file() || ext != ".n64") continue;
    fs::path png = p;
    png.replace_extension(".png");
    roms.push_back({p.stem().string(), p.string(), png.string()});
  }
  std::sort(roms.begin(), roms.end(), [](const RspRom& a, const RspRom& b) { return a.path < b.path; });
  return roms;
}

const std::vector<RspRom>& all_roms() {
  static const std::vector<RspRom> roms = discover();
  return roms;
}

// The bundled plug-ins from "plugin" beside the executables; bound after
// memory is built, as the run loop binds them.
void bind_bundled_plugins() {
  plugin_settings = PluginSettings{};
  plugin_settings.plugins_directory = testpaths::bin_dir() + "/plugin";
  set_chosen_plugins({"Tarvane Video", "", "", "Tarvane RSP"});
  rom_plugin_choices_hook = nullptr;
  search_plugins();
  bind_plugins();
}

class KromRsp : public ::testing::TestWithParam<size_t> {
 protected:
  void TearDown() override {
    set_chosen_plugins({"", "", "", ""});
    bind_plugins();
  }
  RecordingUi ui_;
};

TEST_P(KromRsp, ScreenMatchesReference) {
  if (all_roms().empty()) GTEST_SKIP() << thirdparty::roms_missing_message();
  const RspRom& rom = all_roms()[GetParam()];
  std::string error;
  const auto ref = screen::read_png(rom.reference, &error);
  ASSERT_TRUE(ref) << "reference " << rom.reference << ": " << error;

  std::string bound_rsp;
  thirdparty::RunSetup setup;
  setup.before_boot = [&] {
    bind_bundled_plugins();
    bound_rsp = bound_plugin_names[SLOT_RSP];
  };
  const Expectation* e = expectation(rom.name);
  const std::vector<Step> no_steps;
  const std::vector<Step>& steps = e ? e->steps : no_steps;
  const bool must_match = !e || !e->known();
  // A ROM that must match ends at the first VI whose screen matches.
  setup.on_vi = [&](uint32_t) {
    if (!must_match) return false;
    const auto now = thirdparty::vi_now().shown(ref->height);
    if (!now) return false;
    const Comparison c = compare(*now, *ref, steps, e && e->stretched);
    return c.rows.empty() && c.unseen.empty();
  };
  const thirdparty::ThirdPartyRun run = thirdparty::run_third_party(rom.path, {.vis = kVis}, setup);
  ASSERT_TRUE(run.error.empty()) << run.error;
  ASSERT_EQ(bound_rsp, "Tarvane RSP") << "the bundled RSP plug-in was not bound";

  const auto shown = run.shown(ref->height);
  ASSERT_TRUE(shown) << rom.name << ": the VI shows no picture; " << run.describe();
  const Comparison c = compare(*shown, *ref, steps, e && e->stretched);
  const bool differs = !c.rows.empty() || !c.unseen.empty();
  std::string verdict = !differs ? (e && e->stretched ? "PASS (matches the stretched reference)"
                                   : steps.empty()   ? "PASS (screen matches)"
                                                     : "PASS (matches the reference's rows, moved)")
                                 : must_match ? "FAIL (screen differs)"
                                              : std::string("KNOWN DIFFERENCE: ") + e->reason;
  std::printf("[ KROM RSP ] %-22s %s\n", rom.name.c_str(), verdict.c_str());

  const std::string where = run.describe() + (run.output.empty() ? "" : "; output: " + run.output);
  auto saved = [&] {
    const std::string out = thirdparty::screens_dir() + "/" + rom.name + ".png";
    return screen::write_png(out, *shown) ? "screen written to " + out : "could not write " + out;
  };
  if (must_match) {
    EXPECT_FALSE(differs) << rom.name << ": rows " << row_list(c.rows) << " differ from "
                          << rom.reference << " (" << differing_region(*shown, *ref)
                          << "), reference rows not shown: " << row_list(c.unseen) << "; "
                          << saved() << "; " << where;
    return;
  }
  // A known difference: still there, and only inside its rows.
  EXPECT_TRUE(differs) << rom.name << " now matches its reference: the known difference is gone";
  for (uint32_t y : c.rows)
    EXPECT_TRUE(y >= e->y0 && y <= e->y1) << rom.name << ": row " << y << " differs outside rows "
                                          << e->y0 << ".." << e->y1 << "; " << saved();
  for (uint32_t y : c.unseen)
    EXPECT_TRUE(y >= e->y0 && y <= e->y1 + 3) << rom.name << ": reference row " << y
                                              << " not shown, outside rows " << e->y0 << ".."
                                              << e->y1 << "; " << saved();
}

std::string test_name(const ::testing::TestParamInfo<size_t>& info) {
  if (all_roms().empty()) return "NoRoms";
  std::string s = all_roms()[info.param].name;
  for (char& c : s)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return s;
}

INSTANTIATE_TEST_SUITE_P(RspTest, KromRsp,
                         ::testing::Range(size_t(0), std::max<size_t>(all_roms().size(), 1)),
                         test_name);

}  // namespace
