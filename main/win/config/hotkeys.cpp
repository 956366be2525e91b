/*
 * Describes the hotkeys by their position in a table and finds which of them a key event fires.
 * Name, default and command all derive from the position, with the fixed entries in kHead and
 * kTail and the 27 slot hotkeys computed between them. Loading starts from the defaults and
 * overlays the stored values, so commands do not come from the settings. Matching keeps no state:
 * key-downs go through match_key_down(), hotkeys made of modifiers alone through
 * poll_modifier_hotkeys(), and position 0 is reported apart because it has no command.
 */
#include "main/win/config/hotkeys.h"

#include "main/win/config/commands.h"
#include "platform/ini_file.h"

namespace {

constexpr uint16_t SHIFT = 0x100, CTRL = 0x200, ALT = 0x400;
constexpr int VK_F1 = 112;

struct FixedHotkey {
  const char* name;
  uint16_t code;
  int command;
};

// Positions 0-12 and 40-41; 13-39 are the numbered slot hotkeys.
constexpr FixedHotkey kHead[] = {
    {"Fast Forward", 9, 0},
    {"Speed Up", 187, CMD_SPEED_UP},
    {"Slow Down", 189, CMD_SLOW_DOWN},
    {"Frame Advance", 220, CMD_FRAME_ADVANCE},
    {"Pause Resume", 19, CMD_PAUSE},
    {"ReadOnly", SHIFT | 56, CMD_TOGGLE_READ_ONLY},
    {"Play", CTRL | SHIFT | 'P', CMD_START_PLAYBACK},
    {"PlayStop", CTRL | SHIFT | 'S', CMD_STOP_PLAYBACK},
    {"Record", CTRL | SHIFT | 'R', CMD_START_RECORDING},
    {"RecordStop", CTRL | SHIFT | 'S', CMD_STOP_RECORDING},
    {"Screenshot", 123, CMD_GENERATE_BITMAP},
    {"Save Current", CTRL | 116, CMD_SAVE_STATE},
    {"Load Current", CTRL | 118, CMD_LOAD_STATE},
};
constexpr int kSlotsStart = 13;  // Save 1-9, Load 1-9, Select 1-9
constexpr FixedHotkey kTail[] = {
    {"Lua Script Reload", CTRL | 114, CMD_LUA_RELOAD},
    {"Lua Script CloseAll", CTRL | 115, CMD_LUA_CLOSE_ALL},
};
// 13 + 27 = 40, so the tail holds positions 40 and 41; the asserts below stop the build if kHead
// or kHotkeyCount changes alone.
constexpr int kTailStart = kSlotsStart + 27;
static_assert(kTailStart + 2 == kHotkeyCount);
static_assert(sizeof kHead / sizeof kHead[0] == kSlotsStart);

bool valid(int position) { return position >= 0 && position < kHotkeyCount; }

// The match is exact: a modifier held but not asked for also fails it. This keeps F5 (Load 5),
// Shift+F5 (Save 5) and Ctrl+F5 (Save Current) apart.
bool modifiers_match(const Hotkey& h, KeyModifiers held) {
  return (h.shift != 0) == held.shift && (h.ctrl != 0) == held.ctrl && (h.alt != 0) == held.alt;
}

bool modifier_only(const Hotkey& h) { return h.key == 0 && (h.shift || h.ctrl || h.alt); }

}  // namespace

std::string hotkey_name(int position) {
  if (!valid(position)) return {};
  if (position < kSlotsStart) return kHead[position].name;
  if (position >= kTailStart) return kTail[position - kTailStart].name;
  static const char* const kSlotWords[] = {"Save ", "Load ", "Select "};
  // Groups of nine: position 17 gives i = 4, group 0, number 5, thus Save 5; position 22 gives i =
  // 9 and Load 1.
  int i = position - kSlotsStart;
  return kSlotWords[i / 9] + std::to_string(i % 9 + 1);
}

uint16_t hotkey_default_code(int position) {
  if (!valid(position)) return 0;
  if (position < kSlotsStart) return kHead[position].code;
  if (position >= kTailStart) return kTail[position - kTailStart].code;
  int i = position - kSlotsStart, n = i % 9;
  switch (i / 9) {
    // For position 17, n is 4: 112 + 4 = 116 with bit 8 set, or 0x174.
    case 0: return uint16_t(SHIFT | (VK_F1 + n));  // Save n: Shift+Fn
    case 1: return uint16_t(VK_F1 + n);            // Load n: Fn
    default: return uint16_t('1' + n);             // Select n: digit
  }
}

int hotkey_command(int position) {
  if (!valid(position)) return 0;
  if (position < kSlotsStart) return kHead[position].command;
  if (position >= kTailStart) return kTail[position - kTailStart].command;
  int i = position - kSlotsStart, n = i % 9;
  // Only the first command of each group is listed, so the nine commands of a group must be
  // numbered consecutively.
  static const int kFirst[] = {CMD_SAVE_SLOT_1, CMD_LOAD_SLOT_1, CMD_SELECT_SLOT_1};
  return kFirst[i / 9] + n;
}

Hotkey hotkey_from_code(uint16_t code, int command) {
  Hotkey h;
  h.key = code & 0xFF;
  h.shift = (code & SHIFT) ? 1 : 0;
  h.ctrl = (code & CTRL) ? 1 : 0;
  h.alt = (code & ALT) ? 1 : 0;
  h.command = command;
  return h;
}

HotkeyTable default_hotkeys() {
  HotkeyTable t;
  for (int i = 0; i < kHotkeyCount; ++i) t[size_t(i)] = hotkey_from_code(hotkey_default_code(i), hotkey_command(i));
  return t;
}

// Each default serves as the fallback of its own lookup, so a file may hold just a few of the
// values.
HotkeyTable load_hotkeys(const IniFile& ini) {
  HotkeyTable t = default_hotkeys();
  for (int i = 0; i < kHotkeyCount; ++i) {
    Hotkey& h = t[size_t(i)];
    std::string n = hotkey_name(i);
    h.key = ini.get_int("Hotkeys", n + " Key", h.key);
    h.shift = ini.get_int("Hotkeys", n + " Shift", h.shift);
    h.ctrl = ini.get_int("Hotkeys", n + " Ctrl", h.ctrl);
    h.alt = ini.get_int("Hotkeys", n + " Alt", h.alt);
  }
  return t;
}

// Uses the same names as load_hotkeys(); changing a name would orphan the values already stored
// under it.
void store_hotkeys(IniFile& ini, const HotkeyTable& table) {
  for (int i = 0; i < kHotkeyCount; ++i) {
    const Hotkey& h = table[size_t(i)];
    std::string n = hotkey_name(i);
    ini.set_int("Hotkeys", n + " Key", h.key);
    ini.set_int("Hotkeys", n + " Shift", h.shift);
    ini.set_int("Hotkeys", n + " Ctrl", h.ctrl);
    ini.set_int("Hotkeys", n + " Alt", h.alt);
  }
}

std::string key_code_name(int vk) {
  switch (vk) {
    case 8: return "Backspace";
    case 9: return "Tab";
    case 12: return "Clear";
    case 13: return "Enter";
    case 19: return "Pause";
    case 20: return "Caps";
    case 32: return "Space";
    case 33: return "PageUp";
    case 34: return "PageDn";
    case 35: return "End";
    case 36: return "Home";
    case 37: return "Left";
    case 38: return "Up";
    case 39: return "Right";
    case 40: return "Down";
    case 41: return "Select";
    case 42: return "Print";
    case 44: return "PrintScrn";
    case 45: return "Insert";
    case 46: return "Delete";
    case 47: return "Help";
    case 106: return "Num*";
    case 107: return "Num+";
    case 109: return "Num-";
    case 110: return "Num.";
    case 111: return "Num/";
    case 144: return "NumLock";
    case 145: return "ScrollLock";
    case 186: return ";:";
    case 187: return "=+";
    case 188: return ",";
    case 189: return "-_";
    case 190: return ".";
    case 191: return "/?";
    case 192: return "`~";
    case 219: return "[{";
    case 220: return "\\|";
    case 221: return "]}";
    case 222: return "'\"";
    default: break;
  }
  // For digits and letters the virtual-key number equals the ASCII code.
  if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) return std::string(1, char(vk));
  std::string name;
  // 101 gives 101 - 96, Num5; in the next branch 116 gives 116 - 111, F5.
  if (vk >= 96 && vk <= 105) {
    name = "Num";
    name += std::to_string(vk - 96);
  } else if (vk >= 112 && vk <= 135) {
    name = "F";
    name += std::to_string(vk - 111);
  } else {
    name = "(";
    name += std::to_string(vk);
    name += ')';
  }
  return name;
}

// A hotkey of modifiers alone keeps the trailing space, as in "Ctrl Shift ".
std::string describe_hotkey(const Hotkey& h) {
  if (!h.key && !h.shift && !h.ctrl && !h.alt) return "(nothing)";
  std::string s;
  if (h.ctrl) s += "Ctrl ";
  if (h.shift) s += "Shift ";
  if (h.alt) s += "Alt ";
  if (h.key) s += key_code_name(h.key);
  return s;
}

HotkeyFired match_key_down(const HotkeyTable& table, int vk, KeyModifiers held) {
  HotkeyFired r;
  // Key 0 marks an unbound or modifier-only hotkey, so a vk of 0 would match those.
  if (vk == 0) return r;
  for (int i = 0; i < kHotkeyCount; ++i) {
    const Hotkey& h = table[size_t(i)];
    // Several hotkeys may share a combination and all are returned: by default Ctrl+Shift+S yields
    // both the stop-playback and the stop-recording command.
    if (h.key != vk || !modifiers_match(h, held)) continue;
    if (i == kFastForwardHotkey) r.fast_forward_on = true;
    else r.commands.push_back(h.command);
  }
  return r;
}

// Modifiers are ignored, so the release counts even if Shift, Ctrl or Alt changed since the key
// went down.
bool is_fast_forward_release(const HotkeyTable& table, int vk) {
  return vk != 0 && table[kFastForwardHotkey].key == vk;
}

ModifierHotkeys poll_modifier_hotkeys(const HotkeyTable& table, KeyModifiers held) {
  ModifierHotkeys r;
  for (int i = 0; i < kHotkeyCount; ++i) {
    const Hotkey& h = table[size_t(i)];
    if (!modifier_only(h)) continue;
    bool match = modifiers_match(h, held);
    // False is stored as well, so the caller learns when the modifiers are let go. Commands are
    // reported again on each call while they match.
    if (i == kFastForwardHotkey) r.fast_forward = match;
    else if (match) r.commands.push_back(h.command);
  }
  return r;
}

std::string hotkey_text_for_command(const HotkeyTable& table, int command) {
  // 0 is the command of the fast-forward entry and would find it, so it is turned away.
  if (command == 0) return {};
  for (const Hotkey& h : table)
    if (h.command == command) {
      std::string d = describe_hotkey(h);
      return d == "(nothing)" ? std::string() : d;
    }
  return {};
}
