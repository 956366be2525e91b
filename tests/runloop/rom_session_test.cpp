// What the run takes from the settings when it loads a ROM.
#include <gtest/gtest.h>

#include <fstream>

#include "core/emu/rom_session.h"
#include "settings/settings.h"
#include "paths.h"
#include "recording_ui.h"
#include "rom/rom_database.h"
#include "rom/rom_image.h"
#include "temp_dir.h"

namespace {

// The demo ROM listed in a database only by its header code: a bad dump,
// which the bad-dump alert asks about.
TEST(RomSession, BadDumpQuestionFollowsTheAlertSetting) {
  TempDir dir;
  const std::string demo = testpaths::built_roms() + "/demo.z64";
  RomHeaderStart header;
  ASSERT_GT(read_rom_header_only(demo, header), 0);
  const std::string db = dir.path() + "/tarvane.ini";
  std::ofstream(db) << "[00112233445566778899AABBCCDDEEFF]\nGood Name=Demo (U)\nHeader Code="
                    << header_code(header.bytes) << "\n";
  free_rom_database();
  set_rom_database_path(db);
  RecordingUi ui;
  ui.answer = false;
  const int saved = settings.alert_bad_roms.get();

  settings.alert_bad_roms = 0;
  EXPECT_EQ(load_rom_session(demo), 0);
  EXPECT_TRUE(ui.questions().empty());
  free_rom_session();

  settings.alert_bad_roms = 1;
  EXPECT_EQ(load_rom_session(demo), 1);  // declined
  EXPECT_EQ(ui.questions().size(), 1u);

  settings.alert_bad_roms = saved;
  free_rom_database();
  set_rom_database_path("");
}

}  // namespace
