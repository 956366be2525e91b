/*
 * Carries the settings record to and from an ini file, largely through tables that pair a key with
 * a pointer to a member, so that one row serves both loading and saving. Loading fills the record
 * from a parsed IniFile and falls back to defaults. Saving first parses the existing file, lays
 * the record's values over it and writes the result back. Plug-in choices are loaded with the rest
 * but stored by a call of their own. The directory functions work on the loaded record, choosing
 * between a built-in directory and the stored path.
 */
#include "settings/settings.h"

#include <cstdio>
#include <filesystem>

#include "platform/ini_file.h"
#include "platform/paths.h"

Settings settings;

// The position is also the index into column_shown and column_width, and each text is a key in two
// sections. Reordering the texts would attach stored values to other columns.
const char* const kRomBrowserColumnKeys[kRomBrowserColumns] = {
    "Good Name", "Internal Name", "Country", "Size", "Comments", "File Name", "MD5"};

namespace {

// Section names are part of the file format: after a change here, values stored under the old name
// are no longer found and the defaults apply.
constexpr const char* kRecent = "Recent Roms";
constexpr const char* kLanguage = "Language";
constexpr const char* kWindow = "Window";
constexpr const char* kGeneral = "General";
constexpr const char* kCpu = "CPU";
constexpr const char* kAdvanced = "Advanced";
constexpr const char* kCompat = "Compatibility";
constexpr const char* kColumns = "Rom Browser Columns";
constexpr const char* kBrowser = "Rom Browser";
constexpr const char* kDirs = "Directories";
constexpr const char* kPlugins = "Plugins";
constexpr const char* kLua = "Lua";
constexpr const char* kAvi = "Avi";

// The member pointer is bound to no object, so the same row can read the default from one Settings
// and write the result into another.
struct IntKey {
  const char* section;
  const char* key;
  Setting<int> Settings::*member;
};

// The plain integer settings in save order.
const IntKey kIntKeys[] = {
    {kRecent, "Freeze", &Settings::recent_freeze},
    {kGeneral, "Show FPS", &Settings::show_fps},
    {kGeneral, "Show VIS", &Settings::show_vis},
    {kGeneral, "Alert Bad roms", &Settings::alert_bad_roms},
    {kGeneral, "Alert Hacked roms", &Settings::alert_hacked_roms},
    {kGeneral, "Alert Saves errors", &Settings::alert_saves_errors},
    {kGeneral, "Compressed Ini", &Settings::compressed_ini},
    {kGeneral, "Use Fps Modifier", &Settings::use_fps_modifier},
    {kGeneral, "Fps Modifier", &Settings::fps_modifier},
    {kGeneral, kLimitVisKey, &Settings::limit_vis},
    {kCpu, "Core", &Settings::core},
    {kAdvanced, "Start Full Screen", &Settings::start_full_screen},
    {kAdvanced, "Pause when not active", &Settings::pause_when_not_active},
    {kAdvanced, "Overwrite Plugins Settings", &Settings::overwrite_plugins_settings},
    {kAdvanced, "Use Toolbar", &Settings::use_toolbar},
    {kAdvanced, "Use Statusbar", &Settings::use_statusbar},
    {kAdvanced, "Auto Increment Save Slot", &Settings::auto_increment_save_slot},
    {kCompat, "No Audio Delay", &Settings::no_audio_delay},
    {kCompat, "No Compiled Jump", &Settings::no_compiled_jump},
    {kAvi, "Codec", &Settings::avi_codec},
};

// Flag and path are stored independently: the path is written even while the flag selects the
// default directory, so a chosen path survives switching back and forth.
struct DirKey {
  const char* flag_key;
  const char* path_key;
  Setting<int> Settings::*flag;
  SettingText Settings::*path;
  ProgramDir dir;
};

const DirKey kDirKeys[] = {
    {"Default Plugins Directory", "Plugins Directory", &Settings::default_plugins_dir, &Settings::plugins_dir,
     ProgramDir::Plugin},
    {"Default Saves Directory", "Saves Directory", &Settings::default_saves_dir, &Settings::saves_dir,
     ProgramDir::Save},
    {"Default Screenshots Directory", "Screenshots Directory", &Settings::default_screenshots_dir,
     &Settings::screenshots_dir, ProgramDir::ScreenShots},
};

struct TextKey {
  const char* key;
  SettingText Settings::*member;
};
const TextKey kPluginKeys[] = {
    {"Graphics", &Settings::plugin_graphics},
    {"Sound", &Settings::plugin_sound},
    {"Input", &Settings::plugin_input},
    {"RSP", &Settings::plugin_rsp},
};

// "a/b" becomes "a/b/", while "a/b/" stays as it is. Empty text stays empty; a slash added there
// would turn "no path" into the root directory.
std::string with_slash(std::string s) {
  if (!s.empty() && s.back() != '/') s += '/';
  return s;
}

std::string default_dir(ProgramDir d) { return program_dir() + program_dir_name(d) + "/"; }

// An empty stored path counts as the default even when the flag is 0. Plug-ins take their default
// from data_subdir, the other directories from program_subdir.
std::string chosen_dir(int use_default, const std::string& stored, ProgramDir d) {
  if (use_default || stored.empty())
    return d == ProgramDir::Plugin ? data_subdir(d) : program_subdir(d);
  return with_slash(resolve_path(stored));
}

}  // namespace

std::string settings_path() { return program_dir() + "tarvane.cfg"; }

void load_settings(Settings& s, const IniFile& ini, int screen_width, int screen_height) {
  // Fallbacks come from this fresh record, not from `s`, so loading into a record already in use
  // resets the keys the file lacks.
  Settings d;  // defaults
  for (int i = 0; i < kRecentRomCount; ++i)
    s.recent_roms[size_t(i)] = stored_path(ini.get_string(kRecent, "RecentRom" + std::to_string(i)));
  s.language = ini.get_string(kLanguage, "Default", "English");

  s.window_width = ini.get_int(kWindow, "Width", d.window_width);
  s.window_height = ini.get_int(kWindow, "Height", d.window_height);
  // Needs the width and height read just above. On a 1920 x 1080 screen a 640 x 480 window gets X
  // = 640 and Y = 300; a window wider than the screen gets a negative X.
  s.window_x = ini.get_int(kWindow, "X", (screen_width - s.window_width) / 2);
  s.window_y = ini.get_int(kWindow, "Y", (screen_height - s.window_height) / 2);

  for (const IntKey& k : kIntKeys) (s.*k.member) = ini.get_int(k.section, k.key, d.*k.member);

  // The same key text is looked up in two sections: one holds the shown flag, the other the width.
  for (int i = 0; i < kRomBrowserColumns; ++i) {
    s.column_shown[size_t(i)] = ini.get_int(kColumns, kRomBrowserColumnKeys[i], d.column_shown[size_t(i)]);
    s.column_width[size_t(i)] = ini.get_int(kBrowser, kRomBrowserColumnKeys[i], d.column_width[size_t(i)]);
  }
  s.sort_column = ini.get_int(kBrowser, "Sort Column", d.sort_column);
  s.recursion = ini.get_int(kBrowser, "Recursion", d.recursion);
  s.sort_method = ini.get_string(kBrowser, "Sort Method", "ASC");

  for (const DirKey& k : kDirKeys) {
    (s.*k.flag) = ini.get_int(kDirs, k.flag_key, 1);
    (s.*k.path) = with_slash(stored_path(ini.get_string(kDirs, k.path_key, default_dir(k.dir))));
  }
  for (const TextKey& k : kPluginKeys) (s.*k.member) = ini.get_string(kPlugins, k.key);
  s.script_path = stored_path(ini.get_string(kLua, "Script Path"));
}

bool load_settings_file(Settings& s, const std::string& path, int screen_width, int screen_height) {
  IniFile ini;
  bool read = ini.load(path);
  // Runs after a failed read too, so `s` is filled either way and the result only tells where the
  // values came from.
  load_settings(s, ini, screen_width, screen_height);
  return read;
}

void store_settings(const Settings& s, IniFile& ini, bool gui, const ShellKeysWriter& shell_keys) {
  ini.set_int(kWindow, "Width", s.window_width);
  ini.set_int(kWindow, "Height", s.window_height);
  ini.set_int(kWindow, "X", s.window_x);
  ini.set_int(kWindow, "Y", s.window_y);

  if (gui) {
    // A hidden column's width is not written, so a width already in `ini` stays there for when the
    // column is shown again.
    for (int i = 0; i < kRomBrowserColumns; ++i)
      if (s.column_shown[size_t(i)]) ini.set_int(kBrowser, kRomBrowserColumnKeys[i], s.column_width[size_t(i)]);
    ini.set_int(kBrowser, "Sort Column", s.sort_column);
    ini.set_string(kBrowser, "Sort Method", s.sort_method.get());
    // recent_roms holds plain strings without a mutex, so a call with `gui` set belongs on the
    // window thread.
    for (int i = 0; i < kRecentRomCount; ++i)
      ini.set_string(kRecent, "RecentRom" + std::to_string(i), s.recent_roms[size_t(i)]);
  }

  ini.set_string(kLanguage, "Default", s.language.get());
  for (const IntKey& k : kIntKeys) ini.set_int(k.section, k.key, s.*k.member);
  for (int i = 0; i < kRomBrowserColumns; ++i)
    ini.set_int(kColumns, kRomBrowserColumnKeys[i], s.column_shown[size_t(i)]);
  ini.set_int(kBrowser, "Recursion", s.recursion);
  for (const DirKey& k : kDirKeys) {
    ini.set_int(kDirs, k.flag_key, s.*k.flag);
    ini.set_string(kDirs, k.path_key, (s.*k.path).get());
  }

  // An empty std::function tests false here; calling it would throw std::bad_function_call.
  if (shell_keys) shell_keys(ini);
  ini.set_string(kLua, "Script Path", s.script_path.get());
}

void store_plugin_choices(const Settings& s, IniFile& ini) {
  for (const TextKey& k : kPluginKeys) ini.set_string(kPlugins, k.key, (s.*k.member).get());
}

namespace {
// Reads the current file so that what it holds besides our keys survives.
// False when it exists but cannot be read: rewriting it would lose it.
bool load_for_update(IniFile& ini, const std::string& path) {
  if (ini.load(path)) return true;
  std::error_code ec;
  // A file that does not exist is fine: the save starts from an empty IniFile. If the existence
  // check itself fails, `ec` is set and the file is treated as present but unreadable.
  if (!std::filesystem::exists(path, ec) && !ec) return true;
  std::fprintf(stderr, "Could not write %s (the file cannot be read)\n", path.c_str());
  return false;
}
}  // namespace

bool save_settings_file(const Settings& s, const std::string& path, bool gui,
                        const ShellKeysWriter& shell_keys) {
  IniFile ini;
  // Reading has to come before storing, so that the record's values replace those of the file.
  if (!load_for_update(ini, path)) return false;
  store_settings(s, ini, gui, shell_keys);
  return ini.save(path);
}

// Writes only the plug-in keys from `s`; other changes in the record stay out of the file until
// save_settings_file runs.
bool save_plugin_choices_file(const Settings& s, const std::string& path) {
  IniFile ini;
  if (!load_for_update(ini, path)) return false;
  store_plugin_choices(s, ini);
  return ini.save(path);
}

std::string plugins_directory(const Settings& s) {
  // The path argument converts to a temporary std::string, copied under the member's mutex, so
  // chosen_dir works on a text another thread cannot change.
  return chosen_dir(s.default_plugins_dir, s.plugins_dir, ProgramDir::Plugin);
}
std::string saves_directory(const Settings& s) {
  return chosen_dir(s.default_saves_dir, s.saves_dir, ProgramDir::Save);
}
std::string screenshots_directory(const Settings& s) {
  return chosen_dir(s.default_screenshots_dir, s.screenshots_dir, ProgramDir::ScreenShots);
}
