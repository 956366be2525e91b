// The settings record, read from and written to "tarvane.cfg" in the
// program directory. Every part of the program names a setting by its key
// in the file; the members below carry those names in lower case. The
// shell keeps its own keys (hotkeys) in the same file and writes them
// through the hook of store_settings.
//
// The record is shared by the window thread and the emulation thread:
// numbers are relaxed atomics and texts mutex-guarded (shared_value.h), so
// the emulation thread may read any member while the settings dialog or a
// hotkey changes it. Whole-record copies (the dialog's working copy) are
// made and applied on the window thread.
#pragma once
#include <array>
#include <functional>
#include <string>

#include "settings/shared_value.h"

class IniFile;

constexpr int kRecentRomCount = 10;
constexpr int kRomBrowserColumns = 7;

// Key names of the ROM browser columns, in column order.
extern const char* const kRomBrowserColumnKeys[kRomBrowserColumns];

// The "Limit VIs (auto)" switch is stored under this key of section
// "General", apart from "Alert Saves errors".
inline constexpr const char* kLimitVisKey = "Limit VIs (auto)";

struct Settings {
  // [Recent Roms]
  Setting<int> recent_freeze{0};
  std::array<std::string, kRecentRomCount> recent_roms;  // window thread only

  // [Language]
  SettingText language{"English"};

  // [Window]
  Setting<int> window_width{640};
  Setting<int> window_height{480};
  Setting<int> window_x{0};
  Setting<int> window_y{0};

  // [General]
  Setting<int> show_fps{1};
  Setting<int> show_vis{1};
  Setting<int> alert_bad_roms{1};
  Setting<int> alert_hacked_roms{1};
  Setting<int> alert_saves_errors{1};
  Setting<int> compressed_ini{1};
  Setting<int> use_fps_modifier{1};
  Setting<int> fps_modifier{100};
  Setting<int> limit_vis{1};

  // [CPU]
  Setting<int> core{1};  // 0 Interpreter, 1 Dynamic Recompiler, 2 Pure Interpreter

  // [Advanced]
  Setting<int> start_full_screen{0};
  Setting<int> pause_when_not_active{1};
  Setting<int> overwrite_plugins_settings{0};
  Setting<int> use_toolbar{0};
  Setting<int> use_statusbar{1};
  Setting<int> auto_increment_save_slot{0};

  // [Compatibility]
  Setting<int> no_audio_delay{0};
  Setting<int> no_compiled_jump{0};

  // [Rom Browser Columns] and [Rom Browser]
  std::array<Setting<int>, kRomBrowserColumns> column_shown{1, 0, 1, 1, 1, 0, 0};
  std::array<Setting<int>, kRomBrowserColumns> column_width{250, 150, 70, 70, 200, 100, 100};
  Setting<int> sort_column{0};
  Setting<int> recursion{0};
  SettingText sort_method{"ASC"};

  // [Directories]; paths use '/' and end in '/'.
  Setting<int> default_plugins_dir{1};
  SettingText plugins_dir;
  Setting<int> default_saves_dir{1};
  SettingText saves_dir;
  Setting<int> default_screenshots_dir{1};
  SettingText screenshots_dir;

  // [Plugins]: file names of the chosen plug-ins.
  SettingText plugin_graphics;
  SettingText plugin_sound;
  SettingText plugin_input;
  SettingText plugin_rsp;

  // [Avi]: the capture's video codec, 0 "Full Frames (Uncompressed)" (raw
  // BGR24), 1 FFV1, 2 x264.
  Setting<int> avi_codec{0};

  // [Lua]
  SettingText script_path;
};

// The program's settings.
extern Settings settings;

// program_dir() + "tarvane.cfg".
std::string settings_path();

// Fills `s` from `ini`; missing keys take their defaults. The window is
// centred on a screen of the given size unless X and Y are stored.
void load_settings(Settings& s, const IniFile& ini, int screen_width, int screen_height);
// Reads the file (a missing or unreadable file gives every default).
// Returns whether the file was read.
bool load_settings_file(Settings& s, const std::string& path, int screen_width, int screen_height);

// Writes the shell's own keys into the settings file (the hotkeys).
using ShellKeysWriter = std::function<void(IniFile&)>;

// Writes `s` into `ini` in the save order: window rectangle; with the
// graphical interface the browser widths of shown columns, the sort state
// and the recent-ROM list; every other key; the shell's keys (when given);
// "Script Path". The [Plugins] keys are written by store_plugin_choices()
// only.
void store_settings(const Settings& s, IniFile& ini, bool gui, const ShellKeysWriter& shell_keys = {});
void store_plugin_choices(const Settings& s, IniFile& ini);
// Updates the file in place (other sections and keys kept) and replaces it
// atomically. False when it could not be written.
bool save_settings_file(const Settings& s, const std::string& path, bool gui,
                        const ShellKeysWriter& shell_keys = {});
bool save_plugin_choices_file(const Settings& s, const std::string& path);

// The directories in use: the program's own ("plugin/", "Save/",
// "ScreenShots/") while the default flag is set, the stored one otherwise.
// Each ends in '/'.
std::string plugins_directory(const Settings& s);
std::string saves_directory(const Settings& s);
std::string screenshots_directory(const Settings& s);
