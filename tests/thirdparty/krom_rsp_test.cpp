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
// Most ROMs must match their reference exactly. Two kinds of ROM differ:
//  - the reference was captured from another build of the ROM, whose text
//    rows lie lower: from each step's row on, the screen is compared with
//    the reference `shift` lines lower, and every row the reference shows
//    must be one of the screen's;
//  - a known difference: the screen must still differ, only inside the
//    stated rows, and the reason is printed, so a change either way shows.

struct Step {
  uint32_t from_row;
  uint32_t shift;
};

struct Expectation {
  std::vector<Step> steps;      // empty: rows compared in place
  const char* reason = "";      // for known differences
  uint32_t y0 = 1, y1 = 0;      // known difference: rows where the screens may differ (y0 > y1: none)
  bool known() const { return y0 <= y1; }
};

// Most of the other build's screens: one line lower from row 40, two from row 120.
const std::vector<Step> kOtherBuild = {{40, 1}, {120, 2}};

constexpr const char* kStaleVt =
    "an undefined vector function code adds to the accumulator's low part what the vt "
    "register held before the load just ahead of it (the reference's VA rows are the "
    "previous accumulator plus the previous case's vt); the interpreter gives every "
    "undefined code one rule, accumulator low = vs + vt and vd = 0, from the documented "
    "behaviour of the unused codes, and does not model this pipeline effect";
constexpr const char* kHostSpDma =
    "the main processor's SP DMA is the host's (memory/sp/dma.cpp): it repeats count + 1 "
    "rows with skip as the console does, but copies RD_LEN + 1 bytes at any alignment and "
    "leaves the registers as written, where the console rounds to 8 bytes and advances "
    "MEM_ADDR and DRAM_ADDR (kept: recorded runs depend on these results; the RSP's own "
    "DMA through COP0 does all of it)";
constexpr const char* kRdp =
    "the picture is drawn by the RDP from a command list in data memory (XBUS); the "
    "bundled video plug-in does not rasterise RDP commands yet";

const Expectation* expectation(const std::string& name) {
  static const std::vector<std::pair<std::string, Expectation>> table = {
      {"RSPCPUADD", {kOtherBuild}},
      {"RSPCPUADDU", {kOtherBuild}},
      {"RSPCPUOR", {{{120, 1}}}},
      {"RSPCPUXOR", {{{120, 1}}}},
      {"RSPCP2V056", {kOtherBuild}},
      {"RSPCP2VADDB", {kOtherBuild}},
      {"RSPCP2VCL", {kOtherBuild}},
      {"RSPCP2VCR", {kOtherBuild}},
      {"RSPCP2VRNDP", {kOtherBuild}},
      {"RSPCP2VSUT", {kOtherBuild}},
      {"RSPCP2VMULQ",
       {kOtherBuild,
        "the reference's last case and the line below it are drawn three lines lower and "
        "cut off by the capture; every other row matches",
        352, 479}},
      // The second function code of these ROMs: VINST, VINSQ, VINSN, VNULL, VSUM.
      {"RSPCP2VEXTT", {kOtherBuild, kStaleVt, 232, 399}},
      {"RSPCP2VEXTQ", {kOtherBuild, kStaleVt, 232, 399}},
      {"RSPCP2VEXTN", {kOtherBuild, kStaleVt, 232, 399}},
      {"RSPCP2V073", {kOtherBuild, kStaleVt, 232, 399}},
      {"RSPCP2VSAC", {kOtherBuild, kStaleVt, 232, 399}},
      // Both function codes of this ROM (0x1E, 0x1F).
      {"RSPCP2VACC", {kOtherBuild, kStaleVt, 40, 399}},
      {"DMAAlignment-SP-FROM", {{}, kHostSpDma, 0, 479}},
      {"DMAAlignment-SP-TO", {{}, kHostSpDma, 0, 479}},
      {"RSPXBUSRDP", {{}, kRdp, 0, 479}},
  };
  for (const auto& [rom, e] : table)
    if (rom == name) return &e;
  return nullptr;
}

uint32_t shift_at(const std::vector<Step>& steps, uint32_t y) {
  uint32_t shift = 0;
  for (const Step& s : steps)
    if (y >= s.from_row) shift = s.shift;
  return shift;
}

bool blank_row(const screen::Image& img, uint32_t y) {
  for (uint32_t x = 0; x < img.width; ++x) {
    const uint8_t* p = img.pixel(x, y);
    if (p[0] || p[1] || p[2]) return false;
  }
  return true;
}

bool same_row(const screen::Image& a, uint32_t ya, const screen::Image& b, uint32_t yb) {
  return std::equal(a.pixel(0, ya), a.pixel(0, ya) + size_t(a.width) * 3, b.pixel(0, yb));
}

struct Comparison {
  std::vector<uint32_t> rows;         // rows of the screen that differ from their reference row
  std::vector<uint32_t> unseen;       // non-blank reference rows the screen does not show
};

// The screen against the reference, rows moved by the steps.
Comparison compare(const screen::Image& a, const screen::Image& ref, const std::vector<Step>& steps) {
  Comparison c;
  if (a.width != ref.width || a.height != ref.height) {
    for (uint32_t y = 0; y < std::max(a.height, ref.height); ++y) c.rows.push_back(y);
    return c;
  }
  for (uint32_t y = 0; y < a.height; ++y) {
    const uint32_t ry = y + shift_at(steps, y);
    const bool ok = ry < ref.height ? same_row(a, y, ref, ry) : blank_row(a, y);
    if (!ok) c.rows.push_back(y);
  }
  for (uint32_t ry = 0; ry < ref.height; ++ry) {
    if (blank_row(ref, ry)) continue;
    bool seen = false;
    for (uint32_t y = ry >= 3 ? ry - 3 : 0; y <= ry && !seen; ++y) seen = same_row(a, y, ref, ry);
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
    const Comparison c = compare(*now, *ref, steps);
    return c.rows.empty() && c.unseen.empty();
  };
  const thirdparty::ThirdPartyRun run = thirdparty::run_third_party(rom.path, {.vis = kVis}, setup);
  ASSERT_TRUE(run.error.empty()) << run.error;
  ASSERT_EQ(bound_rsp, "Tarvane RSP") << "the bundled RSP plug-in was not bound";

  const auto shown = run.shown(ref->height);
  ASSERT_TRUE(shown) << rom.name << ": the VI shows no picture; " << run.describe();
  const Comparison c = compare(*shown, *ref, steps);
  const bool differs = !c.rows.empty() || !c.unseen.empty();
  std::string verdict = !differs ? (steps.empty() ? "PASS (screen matches)"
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
