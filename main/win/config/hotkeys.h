// The 42 configurable hotkeys: names in the settings file, defaults,
// command numbers, display strings and matching against key events.
// Key codes are Windows virtual-key numbers, as stored in the file.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class IniFile;

struct Hotkey {
  int key = 0;      // virtual key code, 0 = none
  int shift = 0;    // 1 = must be held
  int ctrl = 0;
  int alt = 0;
  int command = 0;  // fixed by position, never stored; 0 for fast forward
  bool operator==(const Hotkey&) const = default;
};

constexpr int kHotkeyCount = 42;
constexpr int kFastForwardHotkey = 0;  // held-key fast forward, sends no command
using HotkeyTable = std::array<Hotkey, kHotkeyCount>;

// "Fast Forward", "Speed Up", ..., "Save 1", ..., "Lua Script CloseAll".
std::string hotkey_name(int position);
// Default as one number: low byte key code, bit 8 shift, bit 9 control, bit 10 alt.
uint16_t hotkey_default_code(int position);
int hotkey_command(int position);
Hotkey hotkey_from_code(uint16_t code, int command);
HotkeyTable default_hotkeys();

// Section "Hotkeys", keys "<name> Key", "<name> Shift", "<name> Ctrl",
// "<name> Alt"; missing keys take the defaults.
HotkeyTable load_hotkeys(const IniFile& ini);
void store_hotkeys(IniFile& ini, const HotkeyTable& table);

// "(nothing)", or "Ctrl ", "Shift ", "Alt " as set, then the key's name.
std::string describe_hotkey(const Hotkey& h);
// The name of one key code ("F5", "PageUp", "(200)", ...).
std::string key_code_name(int vk);

struct KeyModifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

struct HotkeyFired {
  std::vector<int> commands;        // in table order
  bool fast_forward_on = false;     // the fast-forward hotkey matched
  bool any() const { return fast_forward_on || !commands.empty(); }
};

// A key-down: every hotkey whose key equals `vk` and whose three flags equal
// the modifiers held fires.
HotkeyFired match_key_down(const HotkeyTable& table, int vk, KeyModifiers held);
// A key-up of the fast-forward hotkey's key turns fast forward off.
bool is_fast_forward_release(const HotkeyTable& table, int vk);

struct ModifierHotkeys {
  std::vector<int> commands;           // modifier-only hotkeys matching now
  std::optional<bool> fast_forward;    // set when the fast-forward hotkey is modifier-only
};
// Tested after every window message: hotkeys with key 0 and at least one
// modifier match when the three modifiers are exactly as recorded.
ModifierHotkeys poll_modifier_hotkeys(const HotkeyTable& table, KeyModifiers held);

// The display string of the hotkey bound to `command`, for menu texts; ""
// when none is bound or it is "(nothing)".
std::string hotkey_text_for_command(const HotkeyTable& table, int command);
