/*
 * Checks that settings survive the trip between a Settings object and the program's ini file.
 * Loading fills the fields from the file, with a default for what is missing, and saving merges
 * the values into the existing file, so foreign lines stay. Hotkeys share the file but are not
 * part of Settings: they are read from an IniFile separately and written through a callback passed
 * to the save. Plug-in choices have a store function of their own.
 */
#include "settings/settings.h"

#include <gtest/gtest.h>

#include "main/win/config/hotkeys.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "temp_dir.h"

namespace {

// Sets the program directory for one scope. The destructor resets it even when an ASSERT leaves
// the test early, so later tests do not inherit a temporary path.
struct ProgramDirOverride {
  explicit ProgramDirOverride(const std::string& d) { set_program_dir(d); }
  ~ProgramDirOverride() { set_program_dir(""); }
};

TEST(SettingsFile, MissingFileGivesEveryDefault) {
  TempDir dir;
  ProgramDirOverride o(dir.path());
  Settings s;
  s.fps_modifier = 321;  // must be overwritten
  // The result is false for a missing file, yet the fields are filled in all the same. The last
  // two arguments are the screen size used to centre the window, which gives 640 and 300 here.
  EXPECT_FALSE(load_settings_file(s, settings_path(), 1920, 1080));
  EXPECT_EQ(settings_path(), dir.path() + "/tarvane.cfg");

  EXPECT_EQ(s.window_width, 640);
  EXPECT_EQ(s.window_height, 480);
  EXPECT_EQ(s.window_x, (1920 - 640) / 2);  // centred
  EXPECT_EQ(s.window_y, (1080 - 480) / 2);
  EXPECT_EQ(s.language.get(), "English");
  EXPECT_EQ(s.fps_modifier, 100);
  EXPECT_EQ(s.limit_vis, 1);
  EXPECT_EQ(s.core, 1);
  EXPECT_EQ(s.pause_when_not_active, 1);
  EXPECT_EQ(s.use_toolbar, 0);
  EXPECT_EQ(s.no_compiled_jump, 0);
  EXPECT_EQ(s.avi_codec, 0);  // raw frames
  EXPECT_EQ(s.sort_method.get(), "ASC");
  // Hidden columns have a default width as well, such as column 1 with 150.
  const int shown[] = {1, 0, 1, 1, 1, 0, 0}, widths[] = {250, 150, 70, 70, 200, 100, 100};
  for (int i = 0; i < kRomBrowserColumns; ++i) {
    EXPECT_EQ(s.column_shown[size_t(i)], shown[i]) << i;
    EXPECT_EQ(s.column_width[size_t(i)], widths[i]) << i;
  }
  EXPECT_EQ(s.plugins_dir.get(), dir.path() + "/plugin/");
  EXPECT_EQ(s.saves_dir.get(), dir.path() + "/Save/");
  EXPECT_EQ(s.screenshots_dir.get(), dir.path() + "/ScreenShots/");
  EXPECT_EQ(saves_directory(s), dir.path() + "/Save/");
  for (const std::string& r : s.recent_roms) EXPECT_EQ(r, "");
  EXPECT_EQ(s.plugin_graphics.get(), "");
  EXPECT_EQ(load_hotkeys(IniFile()), default_hotkeys());
}

TEST(SettingsFile, RoundTripKeepsForeignSectionsAndKeys) {
  TempDir dir;
  // The input mixes letter case, puts spaces round names and values and holds keys that no setting
  // uses. A double backslash here is a single one in the file.
  const std::string path = dir.write("tarvane.cfg",
      "; written by hand\n"
      "[general]\n"
      "  show fps = 0 \n"
      "FPS MODIFIER=150\n"
      "Some Future Key=keep me\n"
      "[My Tool]\n"
      "anything=1\n"
      "[ Directories ]\n"
      "Default Saves Directory=0\n"
      "Saves Directory=C:\\Games\\N64\\Save\n"
      "[hotkeys]\n"
      "frame advance key=70\n"
      "Frame Advance Ctrl = 1\n"
      "[Recent Roms]\n"
      "RecentRom0=D:\\roms\\Game.z64\n"
      "[avi]\n"
      "codec=1\n");
  Settings s;
  ASSERT_TRUE(load_settings_file(s, path, 800, 600));
  EXPECT_EQ(s.avi_codec, 1);
  EXPECT_EQ(s.show_fps, 0);
  // This key is not in the file, so the default applies.
  EXPECT_EQ(s.show_vis, 1);
  EXPECT_EQ(s.fps_modifier, 150);
  EXPECT_EQ(s.default_saves_dir, 0);
  // The final slash is added on loading, as the stored path has none.
  EXPECT_EQ(s.saves_dir.get(), "C:/Games/N64/Save/");  // Windows separators read as '/'
  EXPECT_EQ(s.recent_roms[0], "D:/roms/Game.z64");
  // The shell's hotkeys live in the same file.
  IniFile loaded;
  ASSERT_TRUE(loaded.load(path));
  HotkeyTable hotkeys = load_hotkeys(loaded);
  // Key and Ctrl come from the file, while the command has no line there and comes from the
  // program.
  EXPECT_EQ(hotkeys[3].key, 70);
  EXPECT_EQ(hotkeys[3].ctrl, 1);
  EXPECT_EQ(hotkeys[3].command, 1063);

  s.show_vis = 0;
  s.fps_modifier = 75;
  hotkeys[3].shift = 1;
  s.script_path = "/home/u/s.lua";
  // The callback puts the hotkeys into the same IniFile, so one save writes both and neither
  // overwrites the other.
  ASSERT_TRUE(save_settings_file(s, path, true, [&](IniFile& f) { store_hotkeys(f, hotkeys); }));

  IniFile ini;
  ASSERT_TRUE(ini.load(path));
  EXPECT_EQ(ini.get_string("General", "Some Future Key"), "keep me");
  EXPECT_EQ(ini.get_int("My Tool", "anything", 0), 1);
  // Existing lines are updated where they stand, in the file's spelling.
  std::string text = read_text(path);
  // The spaces round the first key and its value are gone, but section and key keep their letter
  // case and the comment line stays on top.
  EXPECT_NE(text.find("; written by hand\r\n[general]\r\nshow fps=0\r\nFPS MODIFIER=75\r\n"), std::string::npos)
      << text;
  // The header keeps its inner spaces, although its settings were found without them.
  EXPECT_LT(text.find("[My Tool]"), text.find("[ Directories ]"));
  // The input had bare LF line ends. The first '\n' must now sit right behind a '\r', so the line
  // ends were rewritten.
  EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);  // CRLF

  Settings back;
  ASSERT_TRUE(load_settings_file(back, path, 800, 600));
  EXPECT_EQ(back.show_fps, 0);
  EXPECT_EQ(back.show_vis, 0);
  EXPECT_EQ(back.fps_modifier, 75);
  IniFile reread;
  ASSERT_TRUE(reread.load(path));
  EXPECT_EQ(load_hotkeys(reread), hotkeys);
  EXPECT_EQ(back.script_path.get(), "/home/u/s.lua");
  EXPECT_EQ(back.recent_roms[0], "D:/roms/Game.z64");
  EXPECT_EQ(back.window_x, (800 - 640) / 2);
}

TEST(SettingsFile, LimitVisAndAlertSavesErrorsAreSeparate) {
  TempDir dir;
  const std::string path = dir / "tarvane.cfg";
  // The two settings get opposite values, swapped on the second pass. If they shared one key, both
  // would read back the same and one check would fail.
  for (int flip = 0; flip < 2; ++flip) {
    Settings s;
    // The file does not exist on the first pass, where this returns false, so the result is not
    // checked.
    load_settings_file(s, path, 640, 480);
    s.limit_vis = flip ? 1 : 0;
    s.alert_saves_errors = flip ? 0 : 1;
    ASSERT_TRUE(save_settings_file(s, path, false));
    Settings back;
    load_settings_file(back, path, 640, 480);
    EXPECT_EQ(back.limit_vis, flip ? 1 : 0);
    EXPECT_EQ(back.alert_saves_errors, flip ? 0 : 1);
  }
  IniFile ini;
  ini.load(path);
  // The second pass wrote last, so its values, 1 and 0, are the ones in the file.
  EXPECT_EQ(ini.get_int("General", kLimitVisKey, -1), 1);
  EXPECT_EQ(ini.get_int("General", "Alert Saves errors", -1), 0);
}

TEST(SettingsFile, SaveOrderAndWhatTheGuilessModeLeavesOut) {
  Settings s;
  s.column_shown[1] = 0;  // Internal Name hidden: its width is not written
  s.recent_roms[0] = "/r/a.z64";
  IniFile ini;
  store_settings(s, ini, true, [](IniFile& f) { store_hotkeys(f, default_hotkeys()); });
  // Hotkeys stands between Directories and Lua, so the callback has to run at that point and not
  // after the other sections.
  std::vector<std::string> expected = {"Window", "Rom Browser", "Recent Roms", "Language", "General", "CPU",
                                       "Advanced", "Compatibility", "Avi", "Rom Browser Columns",
                                       "Directories", "Hotkeys", "Lua"};
  EXPECT_EQ(ini.section_names(), expected);
  EXPECT_EQ(ini.find("Rom Browser", "Internal Name"), nullptr);
  EXPECT_EQ(ini.get_int("Rom Browser", "Good Name", 0), 250);
  // Each hotkey has four lines: Key, Shift, Ctrl and Alt.
  EXPECT_EQ(ini.keys("Hotkeys").size(), size_t(4 * kHotkeyCount));
  EXPECT_EQ(ini.keys("Hotkeys")[0], "Fast Forward Key");
  // store_settings leaves the plug-in choices out; store_plugin_choices writes them further down.
  EXPECT_FALSE(ini.has_section("Plugins"));

  IniFile guiless;
  store_settings(s, guiless, false);
  // With false as the third argument the sort column and the recent ROMs are left out, while the
  // window size is still written.
  EXPECT_EQ(guiless.find("Rom Browser", "Sort Column"), nullptr);
  EXPECT_EQ(guiless.find("Recent Roms", "RecentRom0"), nullptr);
  EXPECT_NE(guiless.find("Window", "Width"), nullptr);

  s.plugin_graphics = "video.so";
  store_plugin_choices(s, guiless);
  EXPECT_EQ(guiless.get_string("Plugins", "Graphics"), "video.so");
}

TEST(SettingsFile, UnreadableFileIsNotOverwritten) {
  TempDir dir;
  // A directory where the file should be cannot be read as a file.
  std::string path = dir.mkdir("tarvane.cfg");
  Settings s;
  // Capturing has to start before the save, which must name the path on standard error when it
  // gives up.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(save_settings_file(s, path, true));
  EXPECT_NE(testing::internal::GetCapturedStderr().find(path), std::string::npos);
}

}  // namespace
