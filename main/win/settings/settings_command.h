// Command 105: the settings property sheet over the program's live settings,
// hotkeys and plug-in choices; the window follows what it applies, and the
// ROM database is written once it closes.
#pragma once
#include <functional>

class Desktop;
class MainWindow;
class RomCatalogue;

// The ROM browser's part in the sheet: its directory list, and what the
// browser does when the directories (or the recursion) or the shown columns
// change. Without a catalogue the directory list is not offered.
struct SettingsBrowserHooks {
  RomCatalogue* catalogue = nullptr;
  std::function<void()> rescan;
  std::function<void()> columns_changed;
};

// Runs the sheet modally. True when it was confirmed with OK (values may
// also have been applied with Apply before a Cancel).
bool open_settings_dialog(MainWindow& window, Desktop& desktop, SettingsBrowserHooks browser = {});

// The main window after settings were applied: the bars and their menu
// marks, the speed limit, menu texts with their hotkeys, browser columns.
void follow_applied_settings(MainWindow& window, Desktop& desktop);
