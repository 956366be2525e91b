/*
 * Checks the speed steps, the frame period and the list of recent ROMs. Stepping and period are
 * plain calculations; apply_speed_command ties them together by changing settings.fps_modifier and
 * publishing the new period in frame_period. The ROM list holds ten paths, newest first, and a
 * menu command number leads back to its slot. The test that changes the global settings restores
 * them at its end.
 */
#include <gtest/gtest.h>

#include "main/win/config/commands.h"
#include "main/win/config/recent_roms.h"
#include "settings/settings.h"
#include "main/win/config/speed.h"

namespace {

TEST(Speed, ModifierSteps) {
  struct Case { int from, up, down; };
  // Steps are 5, 10, 25 and 50, changing at 50, 100 and 200. On a boundary, up takes the larger
  // step and down the smaller: 100 goes to 125 or 90. Going up stops at 1000 and going down at 5,
  // so 990 gives 1000 and 6 gives 5.
  const Case cases[] = {
      {3, 8, 5},        {5, 10, 5},       {6, 11, 5},     {10, 15, 5},     {49, 54, 44},
      {50, 60, 45},     {51, 61, 41},     {99, 109, 89},  {100, 125, 90},  {101, 126, 76},
      {199, 224, 174},  {200, 250, 175},  {201, 251, 151}, {950, 1000, 900}, {990, 1000, 940},
      {999, 1000, 949}, {1000, 1000, 950}, {1200, 1000, 1150}, {-20, -15, 5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(speed_up(c.from), c.up) << c.from;
    EXPECT_EQ(slow_down(c.from), c.down) << c.from;
  }
}

TEST(Speed, FramePeriod) {
  // The second argument says whether the modifier applies, the third picks 50 frames a second
  // instead of 60. The period is 1000 / (rate * modifier / 100), so 50 at 200 % is 100 frames a
  // second, or 10 ms.
  EXPECT_DOUBLE_EQ(frame_period_ms(100, true, false), 1000.0 / 60);
  EXPECT_DOUBLE_EQ(frame_period_ms(100, true, true), 20.0);
  EXPECT_DOUBLE_EQ(frame_period_ms(200, true, true), 10.0);
  EXPECT_DOUBLE_EQ(frame_period_ms(50, true, false), 1000.0 / 30);
  EXPECT_DOUBLE_EQ(frame_period_ms(25, false, true), 20.0);  // modifier off counts as 100
  EXPECT_DOUBLE_EQ(frame_period_ms(0, true, true), 2000.0);  // counts as 1 %  // never a division by zero
  // Negative values count as 1 % too: 60 frames a second become 0.6.
  EXPECT_DOUBLE_EQ(frame_period_ms(-40, true, false), 1000.0 / 0.6);
}

TEST(Speed, CommandsUpdateSettingAndPeriod) {
  Settings saved = settings;
  settings.fps_modifier = 100;
  settings.use_fps_modifier = 1;
  EXPECT_TRUE(apply_speed_command(CMD_SPEED_UP, true));
  EXPECT_EQ(settings.fps_modifier, 125);
  // True selects the rate of 50, and 50 * 1.25 = 62.5.
  EXPECT_DOUBLE_EQ(frame_period.load(), 1000.0 / 62.5);
  EXPECT_TRUE(apply_speed_command(CMD_SLOW_DOWN, false));
  EXPECT_EQ(settings.fps_modifier, 100);
  EXPECT_DOUBLE_EQ(frame_period.load(), 1000.0 / 60);
  settings.fps_modifier = 40;
  EXPECT_TRUE(apply_speed_command(CMD_SPEED_RESET, true));
  EXPECT_EQ(settings.fps_modifier, 100);
  EXPECT_EQ(speed_limit_text(), "Speed Limit: 100%");
  // False tells the caller that this is not a speed command.
  EXPECT_FALSE(apply_speed_command(CMD_PAUSE, true));
  settings = saved;
}

TEST(RecentRoms, MostRecentFirstWithoutDuplicates) {
  RecentRoms list;
  for (int i = 0; i < 10; ++i) recent_roms_add(list, "/roms/game" + std::to_string(i) + ".z64");
  EXPECT_EQ(list[0], "/roms/game9.z64");
  EXPECT_EQ(list[9], "/roms/game0.z64");

  recent_roms_add(list, "/ROMS/GAME5.Z64");  // equal without regard to case: moves up
  EXPECT_EQ(list[0], "/ROMS/GAME5.Z64");
  EXPECT_EQ(list[1], "/roms/game9.z64");
  // Only the entries above the old place move down: game6 goes from 3 to 4, while game4 stays at
  // 5.
  EXPECT_EQ(list[4], "/roms/game6.z64");
  EXPECT_EQ(list[5], "/roms/game4.z64");
  EXPECT_EQ(list[9], "/roms/game0.z64");  // nothing fell off

  recent_roms_add(list, "/roms/new.z64");  // the tenth falls off
  EXPECT_EQ(list[0], "/roms/new.z64");
  EXPECT_EQ(list[9], "/roms/game1.z64");

  Settings s;
  s.recent_roms = list;
  s.recent_freeze = 1;
  // The result tells whether the list changed, so a frozen list gives false.
  EXPECT_FALSE(note_rom_started(s, "/roms/other.z64"));
  EXPECT_EQ(s.recent_roms, list);
  s.recent_freeze = 0;
  EXPECT_TRUE(note_rom_started(s, "/roms/other.z64"));
  EXPECT_EQ(s.recent_roms[0], "/roms/other.z64");
  EXPECT_FALSE(note_rom_started(s, "/roms/other.z64"));  // already first

  recent_roms_clear(list);
  EXPECT_TRUE(recent_rom_menu(list).empty());
}

TEST(RecentRoms, MenuItems) {
  RecentRoms list;
  list[0] = "/home/u/roms/Super Game (U) [!].v64";
  list[1] = "C:/old/NOEXT";
  list[3] = "/x/.hidden";
  list[4] = "/x/a.b.zip";
  // Empty slots give no item, but later ones keep their slot's number, so slot 3 stays
  // CMD_RECENT_ROM_0 + 3. The text is the file name without its last extension, and a leading dot
  // does not start an extension.
  std::vector<MenuItem> expect = {
      {CMD_RECENT_ROM_0, "Super Game (U) [!]", false},
      {CMD_RECENT_ROM_0 + 1, "NOEXT", false},
      {CMD_RECENT_ROM_0 + 3, ".hidden", false},
      {CMD_RECENT_ROM_0 + 4, "a.b", false},
  };
  EXPECT_EQ(recent_rom_menu(list), expect);
  // 6005 is slot 3, so slot 0 is 6002. 6004 is the empty slot 2, and 6012 lies one past the last
  // slot.
  EXPECT_EQ(recent_rom_for_command(list, 6005), "/x/.hidden");
  EXPECT_EQ(recent_rom_for_command(list, 6004), "");
  EXPECT_EQ(recent_rom_for_command(list, 6012), "");
  EXPECT_EQ(recent_rom_for_command(list, CMD_RECENT_FREEZE), "");
}

}  // namespace
