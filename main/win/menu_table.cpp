/*
 * Holds the window's menus, accelerators and toolbar as constant tables and answers two questions
 * about a command number: whether it is enabled and what it is called. Callers read the tables
 * through spans. command_enabled() combines the two state lists with tests for single commands,
 * and command_text() searches the menu bar, then the toolbar. Nothing here changes at run time;
 * the current state arrives as a RunActivity argument.
 */
#include "main/win/menu_table.h"

#include <Qt>

#include "main/win/config/commands.h"

namespace {

// Order carries the structure: a line belongs to the nearest earlier line of smaller depth, so
// "Freeze" (2) sits under "Recent ROMs" (1), which sits under "&File" (0). The key text does not
// feed kAccelerators, so a changed key must be edited in both tables. The slot items need nine
// consecutive command numbers from CMD_SELECT_SLOT_1; slot 9 is that number + 8.
constexpr MenuLine kMenuBar[] = {
    {0, 0, "&File", nullptr, false, "File"},
    {1, CMD_LOAD_ROM, "&Load ROM...", "Ctrl O"},
    {1, CMD_CLOSE_ROM, "&Close ROM", "Ctrl F4"},
    {1, CMD_RESET_ROM, "&Reset ROM", "Ctrl R"},
    {1, CMD_REFRESH_ROM_LIST, "&Refresh ROM List", "Ctrl Alt R"},
    {1, 0, nullptr},
    {1, 0, "Recent ROMs", nullptr, false, nullptr, MenuFill::RecentRoms},
    {2, CMD_RECENT_RESET, "Reset"},
    {2, CMD_RECENT_FREEZE, "Freeze", nullptr, true},
    {2, 0, nullptr},
    {1, 0, "Language", nullptr, false, nullptr, MenuFill::Languages},
    {1, CMD_LANGUAGE_INFO, "Language information..."},
    {1, 0, nullptr},
    {1, CMD_EXIT, "E&xit", "Alt F4"},

    {0, 0, "&Emulation", nullptr, false, "Run"},
    {1, CMD_PAUSE, "Pause", nullptr, true},
    {1, CMD_FRAME_ADVANCE, "Frame Advance"},
    {1, 0, nullptr},
    {1, CMD_GENERATE_BITMAP, "Generate Bitmap"},
    {1, 0, nullptr},
    {1, CMD_SAVE_STATE, "&Save State"},
    {1, CMD_SAVE_STATE_AS, "Save State As...", "Ctrl A"},
    {1, CMD_LOAD_STATE, "&Restore State"},
    {1, CMD_LOAD_STATE_AS, "Load State...", "Ctrl L"},
    {1, 0, "Current Save S&tate"},
    {2, CMD_SELECT_SLOT_1 + 0, "Slot 1", nullptr, true},
    {2, CMD_SELECT_SLOT_1 + 1, "Slot 2", nullptr, true},
    {2, CMD_SELECT_SLOT_1 + 2, "Slot 3", nullptr, true},
    {2, CMD_SELECT_SLOT_1 + 3, "Slot 4", nullptr, true},
    {2, CMD_SELECT_SLOT_1 + 4, "Slot 5", nullptr, true},
    {2, CMD_SELECT_SLOT_1 + 5, "Slot 6", nullptr, true},
    {2, CMD_SELECT_SLOT_1 + 6, "Slot 7", nullptr, true},
    {2, CMD_SELECT_SLOT_1 + 7, "Slot 8", nullptr, true},
    {2, CMD_SELECT_SLOT_1 + 8, "Slot 9", nullptr, true},

    {0, 0, "&Options", nullptr, false, "Options"},
    {1, CMD_FULL_SCREEN, "&Full Screen", "Alt Enter"},
    {1, 0, nullptr},
    {1, CMD_VIDEO_SETTINGS, "&Video Settings..."},
    {1, CMD_INPUT_SETTINGS, "&Input Settings..."},
    {1, CMD_AUDIO_SETTINGS, "&Audio Settings..."},
    {1, CMD_RSP_SETTINGS, "&RSP Settings..."},
    {1, 0, nullptr},
    {1, CMD_SHOW_TOOLBAR, "Show &Toolbar", "Alt T", true},
    {1, CMD_SHOW_STATUSBAR, "Show Status&bar", "Alt S", true},
    {1, 0, nullptr},
    {1, CMD_SETTINGS, "&Settings...", "Ctrl S"},

    {0, 0, "&Utilities", nullptr, false, "Utilities"},
    {1, CMD_ROM_PROPERTIES, "Rom Properties...", "Ctrl P"},
    {1, 0, nullptr},
    {1, CMD_AUDIT_ROMS, "&Audit ROMs..."},
    {1, CMD_GENERATE_ROM_INFO, "&Generate ROM Info..."},
    {1, CMD_SHOW_LOG_WINDOW, "&Show Log Window"},
    {1, 0, nullptr},
    {1, 0, "Movie"},
    {2, CMD_START_RECORDING, "Start Movie Recording..."},
    {2, CMD_STOP_RECORDING, "Stop Movie Recording"},
    {2, CMD_START_PLAYBACK, "Start Movie Playback..."},
    {2, CMD_STOP_PLAYBACK, "Stop Movie Playback"},
    {2, CMD_TOGGLE_READ_ONLY, "Toggle Read-Only", nullptr, true},
    {2, CMD_START_AVI, "Start AVI Capture..."},
    {2, CMD_STOP_AVI, "Stop AVI Capture"},
    {1, CMD_TRACE_LOGGER, "Start &Trace Logger..."},

    {0, 0, "&Help", nullptr, false, "Help"},
    {1, CMD_HELP_CONTENTS, "&Contents..."},
    {1, CMD_WHATS_NEW, "&Whats new..."},
    {1, 0, nullptr},
    {1, CMD_ABOUT, "&About Tarvane..."},

    {0, 0, "&Lua Script", nullptr, false, "Lua Script"},
    {1, CMD_LUA_NEW_INSTANCE, "New Instance..."},
    {1, CMD_LUA_CLOSE_ALL, "Close ALL Instance"},
};

// There is no depth 0 line, since the pop-up itself is the parent of these items.
constexpr MenuLine kBrowserMenu[] = {
    {1, CMD_PLAY_GAME, "Play Game", "Enter"},
    {1, CMD_ROM_PROPERTIES, "ROM Properties...", "Ctrl P"},
    {1, 0, nullptr},
    {1, CMD_REFRESH_ROM_LIST, "Refresh", "Ctrl Shift R"},
};

// Qt reports the main Return key and the keypad's Enter as different keys, so each of their
// commands is listed twice. Plain Enter sends CMD_PLAY_GAME_ENTER, which is limited to idle, and
// not the pop-up menu's CMD_PLAY_GAME.
constexpr Accelerator kAccelerators[] = {
    {Qt::CTRL | Qt::Key_R, CMD_RESET_ROM},
    {Qt::CTRL | Qt::Key_F4, CMD_CLOSE_ROM},
    {Qt::ALT | Qt::Key_F4, CMD_EXIT},
    {Qt::CTRL | Qt::Key_O, CMD_LOAD_ROM},
    {Qt::CTRL | Qt::Key_L, CMD_LOAD_STATE_AS},
    {Qt::CTRL | Qt::Key_A, CMD_SAVE_STATE_AS},
    {Qt::ALT | Qt::Key_Return, CMD_FULL_SCREEN},
    {Qt::ALT | Qt::Key_Enter, CMD_FULL_SCREEN},
    {Qt::Key_Return, CMD_PLAY_GAME_ENTER},
    {Qt::Key_Enter, CMD_PLAY_GAME_ENTER},
    {Qt::CTRL | Qt::Key_S, CMD_SETTINGS},
    {Qt::CTRL | Qt::Key_P, CMD_ROM_PROPERTIES},
    {Qt::CTRL | Qt::ALT | Qt::Key_R, CMD_REFRESH_ROM_LIST},
    {Qt::ALT | Qt::Key_T, CMD_SHOW_TOOLBAR},
    {Qt::ALT | Qt::Key_S, CMD_SHOW_STATUSBAR},
};

// Tooltips may differ from the menu text of the same command: CMD_CLOSE_ROM is "Stop Emulation"
// here and "&Close ROM" in the menu.
constexpr ToolbarButton kToolbar[] = {
    {CMD_LOAD_ROM, "Load ROM...", false},
    {CMD_START_RESUME, "Start/Resume Emulation", true},
    {CMD_PAUSE, "Pause Emulation", true},
    {CMD_CLOSE_ROM, "Stop Emulation", false},
    {CMD_FULL_SCREEN, "Full Screen", false},
    {CMD_VIDEO_SETTINGS, "Video Settings...", false},
    {CMD_AUDIO_SETTINGS, "Audio Settings...", false},
    {CMD_INPUT_SETTINGS, "Input Settings...", false},
    {CMD_RSP_SETTINGS, "RSP Settings...", false},
    {CMD_SETTINGS, "Settings...", false},
};

// Enabled only while a ROM runs, or only while idle.
constexpr int kRunningOnly[] = {
    CMD_CLOSE_ROM, CMD_PAUSE, CMD_FRAME_ADVANCE, CMD_FULL_SCREEN, CMD_SAVE_STATE,
    CMD_SAVE_STATE_AS, CMD_LOAD_STATE, CMD_LOAD_STATE_AS, CMD_GENERATE_BITMAP, CMD_RESET_ROM,
    CMD_START_RECORDING, CMD_STOP_RECORDING, CMD_START_PLAYBACK, CMD_STOP_PLAYBACK,
    CMD_TOGGLE_READ_ONLY, CMD_START_AVI, CMD_STOP_AVI,
};
// Refreshing the list needs more than idle: command_enabled() also refuses it during a scan.
constexpr int kIdleOnly[] = {CMD_REFRESH_ROM_LIST, CMD_PLAY_GAME_ENTER};

// Taking the array by reference lets N be deduced, so a list can grow without a separate count.
template <class T, size_t N>
bool contains(const T (&list)[N], int command) {
  for (const T& c : list)
    if (c == command) return true;
  return false;
}

// Drops every '&', so "E&xit" becomes "Exit" and a doubled "&&" would vanish too. The text must
// not be null, because the loop reads it at once.
std::string without_ampersands(const char* text) {
  std::string s;
  for (const char* p = text; *p; ++p)
    if (*p != '&') s += *p;
  return s;
}

}  // namespace

// The spans view arrays that live as long as the program, so pointers to single lines, such as
// those MainWindow keeps, stay valid.
std::span<const MenuLine> menu_bar_lines() { return kMenuBar; }
std::span<const MenuLine> browser_menu_lines() { return kBrowserMenu; }
std::span<const Accelerator> accelerators() { return kAccelerators; }
std::span<const ToolbarButton> toolbar_buttons() { return kToolbar; }

// The first matching rule decides, so the narrow tests must stay above the list lookups.
bool command_enabled(int command, RunActivity activity) {
  const bool list_command =
      command == CMD_REFRESH_ROM_LIST || command == CMD_AUDIT_ROMS || command == CMD_ROM_PROPERTIES;
  if (list_command && activity.scanning) return false;
  if (command == CMD_ROM_PROPERTIES && !activity.rom_selected) return false;
  // The stop commands are also in kRunningOnly; tested after that lookup, they would be enabled by
  // a running ROM alone. With running true and recording false, this returns false.
  if (command == CMD_STOP_RECORDING) return activity.running && activity.recording;
  if (command == CMD_STOP_PLAYBACK) return activity.running && activity.playing;
  if (command == CMD_STOP_AVI) return activity.running && activity.capturing;
  if (command == CMD_START_AVI || command == CMD_FULL_SCREEN) return activity.running && !activity.capturing;
  if (contains(kRunningOnly, command)) return activity.running;
  if (contains(kIdleOnly, command)) return !activity.running;
  // Whatever no rule names is enabled in both states, for example CMD_LOAD_ROM or CMD_EXIT.
  return true;
}

// The menu bar wins over the toolbar: CMD_PAUSE gives "Pause", not "Pause Emulation".
// CMD_START_RESUME has no menu line and gets its tooltip. The pop-up menu is not searched, so
// CMD_PLAY_GAME gives an empty string.
std::string command_text(int command) {
  for (const MenuLine& line : kMenuBar)
    if (line.command == command && line.text) return without_ampersands(line.text);
  for (const ToolbarButton& b : kToolbar)
    if (b.command == command) return b.tooltip;
  return {};
}
