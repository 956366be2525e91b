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
constexpr uint32_t kVis = 40;  // the ROMs draw their table within a few VIs and then wait

struct RspRom {
  std::string name;  // file stem
  std::string path;
  std::string reference;
};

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
  // The run ends at the first VI that shows the reference.
  setup.on_vi = [&](uint32_t) {
    const auto now = thirdparty::vi_now().shown(ref->height);
    return now && screen::count_differing_pixels(*now, *ref) == 0;
  };
  const thirdparty::ThirdPartyRun run = thirdparty::run_third_party(rom.path, {.vis = kVis}, setup);
  ASSERT_TRUE(run.error.empty()) << run.error;
  ASSERT_EQ(bound_rsp, "Tarvane RSP") << "the bundled RSP plug-in was not bound";

  const auto shown = run.shown(ref->height);
  const uint64_t differing = shown ? screen::count_differing_pixels(*shown, *ref) : ~uint64_t(0);
  std::printf("[ KROM RSP ] %-28s %s\n", rom.name.c_str(),
              differing == 0 ? "PASS (screen matches)" : "FAIL (screen differs)");
  if (differing != 0) {
    std::string saved = "(no screen)";
    if (shown) {
      const std::string out = thirdparty::screens_dir() + "/" + rom.name + ".png";
      saved = screen::write_png(out, *shown) ? "screen written to " + out : "could not write " + out;
    }
    ADD_FAILURE() << rom.name << ": " << (shown ? std::to_string(differing) : std::string("all"))
                  << " pixels differ from " << rom.reference << "; " << saved << "; "
                  << run.describe() << (run.output.empty() ? "" : "; output: " + run.output);
  }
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
