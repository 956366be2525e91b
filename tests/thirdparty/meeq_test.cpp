// The save-type and controller ROMs: they report in text on the screen, a
// console of 8x8 cells starting at (64, 7) in a 640x240 framebuffer. The
// expected screens were read off the emulated pictures and agree with what
// the save-type ROM also prints through the ISViewer.
#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "memory/cart/cart.h"
#include "memory/cart/save_files.h"
#include "plugins/plugin_host.h"
#include "rom/rom_database.h"
#include "rom/rom_image.h"
#include "screen_text.h"
#include "thirdparty_run.h"

namespace {

using thirdparty::RunSetup;
using thirdparty::ThirdPartyRun;

constexpr thirdparty::TextGrid kConsole{64, 7, 8, 8};
constexpr uint32_t kScreenRows = 240;

std::string rom_path(const char* relative) { return thirdparty::roms_root() + "/" + relative; }

// Runs until the screen shows `lines` (or `vis` VIs) and checks it then.
void expect_screen_text(const std::string& name, const std::string& path, RunSetup setup,
                        const std::vector<std::string>& lines, uint32_t vis) {
  setup.on_vi = [&](uint32_t) {
    const auto now = thirdparty::vi_now().shown(kScreenRows);
    return now && thirdparty::check_screen_text(*now, kConsole, lines).empty();
  };
  const ThirdPartyRun run = thirdparty::run_third_party(path, {.vis = vis}, setup);
  ASSERT_TRUE(run.error.empty()) << run.error;
  const auto shown = run.shown(kScreenRows);
  ASSERT_TRUE(shown) << "the VI shows nothing: " << run.describe();
  const std::string problems = thirdparty::check_screen_text(*shown, kConsole, lines);
  if (!problems.empty()) {
    const std::string file = thirdparty::screens_dir() + "/" + name + ".png";
    screen::write_png(file, *shown);
    ADD_FAILURE() << "the screen does not show the expected text:\n"
                  << problems << "emulated screen written to " << file << "; " << run.describe()
                  << "; output: " << run.output;
  }
  EXPECT_FALSE(run.emulation_stopped) << run.describe() << "; output: " << run.output;
}

// ---- Save types ------------------------------------------------------------------

struct SaveCase {
  const char* name;
  bool eeprom_16k;   // through the ROM database
  int32_t save_kind; // cartridge save memory decided before boot (0: by first access)
  std::vector<std::string> answers;  // the Detected column, one per save type
};

void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

std::vector<std::string> savetest_screen(const std::vector<std::string>& answers) {
  static const char* const kTypes[] = {
      "EEPROM 4KBIT              |  ", "EEPROM 16KBIT             |  ",
      "FlashRAM 1MBIT            |  ", "SRAM 256KBIT              |  ",
      "SRAM 768KBIT (Banked)     |  ", "SRAM 1MBIT   (Banked)     |  ",
      "SRAM 768KBIT (Contiguous) |  ", "SRAM 1MBIT   (Contiguous) |  ",
  };
  std::vector<std::string> lines = {
      "LibDragon Save Type Detection Test ROM",
      "",
      "Cartridge Save Type       | Detected",
      "--------------------------|----------------------------------",
  };
  for (size_t i = 0; i < std::size(kTypes); ++i) lines.push_back(kTypes[i] + answers.at(i));
  lines.insert(lines.end(), 6, "");
  return lines;
}

const char* const kFlash = "YES: Macronix MX29L0000";

const SaveCase kSaveCases[] = {
    // The cartridge domain 2 memory is decided by the first access; the ROM
    // probes FlashRAM first, so an undetermined cartridge answers as one.
    {"Eeprom4k", false, SAVE_UNDETERMINED, {"YES", "NO", kFlash, "NO", "NO", "NO", "NO", "NO"}},
    {"Eeprom16k", true, SAVE_UNDETERMINED, {"YES", "YES", kFlash, "NO", "NO", "NO", "NO", "NO"}},
    {"Sram", false, SAVE_SRAM, {"YES", "NO", "NO", "YES", "NO", "NO", "NO", "NO"}},
    {"FlashRam", false, SAVE_FLASHRAM, {"YES", "NO", kFlash, "NO", "NO", "NO", "NO", "NO"}},
};

class SaveTest : public ::testing::TestWithParam<SaveCase> {};

TEST_P(SaveTest, IdentifiesTheSaveType) {
  if (!thirdparty::roms_present())
    GTEST_SKIP() << thirdparty::roms_missing_message();
  const SaveCase& c = GetParam();
  const std::string path = rom_path("meeq-SaveTest-N64/savetest.z64");
  const std::string saves = thirdparty::saves_dir() + "/savetest-" + c.name;

  RunSetup setup;
  setup.before_load = [&] {
    save_directory = saves;
    if (!c.eeprom_16k) return;
    // A ROM database that knows this image as a 16 kbit EEPROM cartridge.
    uint8_t digest[16];
    ASSERT_EQ(digest_rom_file(path, digest), 0);
    const std::string db = saves + "-tarvane.ini";
    std::ofstream(db) << "[" << md5_text(digest) << "]\nGood Name=Save Type Test (16k)\nEeprom=16k\n";
    set_rom_database_path(db);
  };
  setup.before_boot = [&] {
    EXPECT_EQ(rom_identity.eeprom_16k, c.eeprom_16k ? 1 : 0);
    flashram_state.save_kind = c.save_kind;
  };
  expect_screen_text(std::string("savetest-") + c.name, path, setup, savetest_screen(c.answers), 120);
}

INSTANTIATE_TEST_SUITE_P(ThirdParty, SaveTest, ::testing::ValuesIn(kSaveCases),
                         [](const ::testing::TestParamInfo<SaveCase>& info) {
                           return std::string(info.param.name);
                         });

// ---- Controllers -------------------------------------------------------------------

std::vector<std::string> joypad_port(int port, const char* style, const char* pak) {
  char head[96];
  std::snprintf(head, sizeof head, "Port %d Style: %-8sPak: %-13sRumble: Unavailable", port, style,
                pak);
  return {head,
          "Stick: +000,+000 C-Stick: +000,+000 L-Trig:000 R-Trig:000",
          "A:0 B:0 X:0 Y:0 L:0 R:0 Z:0 Start:0",
          "D-U:0 D-D:0 D-L:0 D-R:0 C-U:0 C-D:0 C-L:0 C-R:0",
          ""};
}

TEST(JoypadTest, ShowsControllerOneWithAControllerPak) {
  if (!thirdparty::roms_present())
    GTEST_SKIP() << thirdparty::roms_missing_message();
  std::vector<std::string> lines = {"N64/GCN Joypad Subsystem Test", ""};
  for (int port = 1; port <= 4; ++port) {
    const auto p = port == 1 ? joypad_port(1, "N64", "Memory") : joypad_port(port, "None", "None");
    lines.insert(lines.end(), p.begin(), p.end());
  }
  RunSetup setup;
  setup.before_load = [] { save_directory = thirdparty::saves_dir() + "/joypad"; };
  setup.before_boot = [] {
    controllers[0].present = 1;
    controllers[0].pak = PAK_MEMPAK;
  };
  expect_screen_text("JoypadTest", rom_path("meeq-JoypadTest-N64/JoypadTest.z64"), setup, lines, 120);
}

}  // namespace
