// The main window's commands as data: the menu bar, the ROM browser's
// pop-up menu, the accelerators, the toolbar, the commands whose feature is
// not built yet, and which commands are enabled while idle and while a ROM
// runs.
#pragma once
#include <QKeyCombination>
#include <optional>
#include <span>
#include <string>

// One line of a menu: a top-level menu (depth 0), an item or submenu of it
// (depth 1), or an item of a submenu (depth 2). Submenus and top-level menus
// have command 0 and a text; separators have command 0 and no text.
enum class MenuFill { None, RecentRoms, Languages };  // submenus filled at run time
struct MenuLine {
  int depth;
  int command;
  const char* text;                   // English text, without the key text
  const char* key_text = nullptr;     // fixed accelerator text ("Ctrl O")
  bool checkable = false;
  const char* translation_key = nullptr;  // top-level menus: looked up under this key
  MenuFill fill = MenuFill::None;
};

std::span<const MenuLine> menu_bar_lines();
std::span<const MenuLine> browser_menu_lines();

// The accelerators: a key with its modifiers, and its command.
struct Accelerator {
  QKeyCombination keys;
  int command;
};
std::span<const Accelerator> accelerators();

// The toolbar buttons in order; the tooltip is the English text.
struct ToolbarButton {
  int command;
  const char* tooltip;
  bool checkable;  // start and pause show a pressed state
};
std::span<const ToolbarButton> toolbar_buttons();

// Whether a built command is enabled in the menus while idle and while a
// ROM runs. A movie's stop
// item is enabled only while a recording or a playback (started or waiting
// for its start) runs.
struct RunActivity {
  bool running = false;
  bool recording = false;
  bool playing = false;
  bool capturing = false;  // AVI capture: its stop item on, its start and full screen off
  bool rom_selected = true;  // the browser has a selected ROM (ROM Properties)
  bool scanning = false;     // a scan fills the browser: nothing else touches the list
};
bool command_enabled(int command, RunActivity activity);

// The menu text of a command without '&' and key text ("Load ROM...");
// empty for a command without a menu item.
std::string command_text(int command);
