/*
 * Checks hotkey records from the default table through matching, storing and display. A record
 * lists a key, the shift, ctrl and alt flags and a command, in that order. Records with a key are
 * matched when that key goes down, while records with modifiers and no key are found by polling
 * the modifier state. Each test that needs a table builds its own from default_hotkeys(), so an
 * entry edited in one test does not reach another.
 */
#include "main/win/config/hotkeys.h"

#include <gtest/gtest.h>

#include "main/win/config/commands.h"
#include "platform/ini_file.h"

namespace {

TEST(Hotkeys, DefaultTable) {
  // The positions left out, 14 to 20, 23 to 29 and 32 to 38, lie inside the Save, Load and Select
  // runs, which are checked at their first and last entries.
  struct Case { int pos; const char* name; int key, shift, ctrl, alt, command; };
  const Case cases[] = {
      {0, "Fast Forward", 9, 0, 0, 0, 0},          {1, "Speed Up", 187, 0, 0, 0, 2262},
      {2, "Slow Down", 189, 0, 0, 0, 2263},        {3, "Frame Advance", 220, 0, 0, 0, 1063},
      {4, "Pause Resume", 19, 0, 0, 0, 1062},      {5, "ReadOnly", 56, 1, 0, 0, 1067},
      {6, "Play", 'P', 1, 1, 0, 9203},             {7, "PlayStop", 'S', 1, 1, 0, 9204},
      {8, "Record", 'R', 1, 1, 0, 9200},           {9, "RecordStop", 'S', 1, 1, 0, 9202},
      {10, "Screenshot", 123, 0, 0, 0, 5015},      {11, "Save Current", 116, 0, 1, 0, 3000},
      {12, "Load Current", 118, 0, 1, 0, 3002},    {13, "Save 1", 112, 1, 0, 0, 3014},
      {21, "Save 9", 120, 1, 0, 0, 3022},          {22, "Load 1", 112, 0, 0, 0, 3023},
      {30, "Load 9", 120, 0, 0, 0, 3031},          {31, "Select 1", '1', 0, 0, 0, 3005},
      {39, "Select 9", '9', 0, 0, 0, 3013},        {40, "Lua Script Reload", 114, 0, 1, 0, 9600},
      {41, "Lua Script CloseAll", 115, 0, 1, 0, 6021},
  };
  HotkeyTable t = default_hotkeys();
  for (const Case& c : cases) {
    EXPECT_EQ(hotkey_name(c.pos), c.name);
    EXPECT_EQ(t[size_t(c.pos)], (Hotkey{c.key, c.shift, c.ctrl, c.alt, c.command})) << c.name;
  }
  // A code packs the key into the low byte with the modifier bits above it. Position 6 is 'P' with
  // Shift and Ctrl, hence 0x300, and 0x400 on the next line is Alt.
  EXPECT_EQ(hotkey_default_code(6), 0x300 | 'P');
  EXPECT_EQ(hotkey_from_code(0x400 | 65, 7), (Hotkey{65, 0, 0, 1, 7}));
}

TEST(Hotkeys, DisplayStrings) {
  struct Case { Hotkey h; const char* text; };
  // Modifier names come out as Ctrl, Shift, Alt, whatever the field order, each followed by a
  // space, so a record without a key keeps the trailing space. A key that has no name is shown as
  // its number in parentheses, like 108 between Num* and Num.
  const Case cases[] = {
      {{0, 0, 0, 0}, "(nothing)"},    {{9, 0, 0, 0}, "Tab"},           {{8, 0, 0, 0}, "Backspace"},
      {{83, 1, 1, 0}, "Ctrl Shift S"}, {{65, 1, 1, 1}, "Ctrl Shift Alt A"}, {{0, 1, 0, 0}, "Shift "},
      {{0, 0, 1, 1}, "Ctrl Alt "},    {{48, 0, 0, 0}, "0"},            {{90, 0, 0, 0}, "Z"},
      {{96, 0, 0, 0}, "Num0"},        {{105, 0, 0, 0}, "Num9"},        {{106, 0, 0, 0}, "Num*"},
      {{110, 0, 0, 0}, "Num."},       {{108, 0, 0, 0}, "(108)"},       {{112, 0, 0, 0}, "F1"},
      {{135, 0, 0, 0}, "F24"},        {{136, 0, 0, 0}, "(136)"},       {{34, 0, 0, 0}, "PageDn"},
      {{44, 0, 0, 0}, "PrintScrn"},   {{43, 0, 0, 0}, "(43)"},         {{145, 0, 0, 0}, "ScrollLock"},
      {{186, 0, 0, 0}, ";:"},         {{220, 0, 0, 0}, "\\|"},         {{222, 0, 0, 0}, "'\""},
      {{192, 0, 0, 0}, "`~"},         {{91, 0, 0, 0}, "(91)"}, {{255, 0, 0, 0}, "(255)"},
  };
  for (const Case& c : cases) EXPECT_EQ(describe_hotkey(c.h), c.text) << c.h.key;
}

TEST(Hotkeys, SharedDefaultKeyFiresBothMovieStops) {
  HotkeyTable t = default_hotkeys();
  HotkeyFired f = match_key_down(t, 'S', {.shift = true, .ctrl = true});
  // Positions 7 and 9 share this key and both modifiers, so one key-down has to yield two
  // commands, in table order.
  EXPECT_EQ(f.commands, (std::vector<int>{CMD_STOP_PLAYBACK, CMD_STOP_RECORDING}));
  // Modifiers must be exactly as recorded.
  EXPECT_FALSE(match_key_down(t, 'S', {.ctrl = true}).any());
  EXPECT_FALSE(match_key_down(t, 'S', {.shift = true, .ctrl = true, .alt = true}).any());
  // Key 112 is in the table twice, with Shift at position 13 and bare at position 22, so the
  // modifiers alone decide between the two commands.
  EXPECT_EQ(match_key_down(t, 112, {.shift = true}).commands, std::vector<int>{3014});
  EXPECT_EQ(match_key_down(t, 112, {}).commands, std::vector<int>{3023});
}

TEST(Hotkeys, FastForwardHoldAndRelease) {
  HotkeyTable t = default_hotkeys();
  HotkeyFired f = match_key_down(t, 9, {});
  EXPECT_TRUE(f.fast_forward_on);
  // Fast forward has command 0, so it is reported through its own flag and adds nothing to the
  // command list.
  EXPECT_TRUE(f.commands.empty());
  EXPECT_FALSE(match_key_down(t, 9, {.shift = true}).fast_forward_on);
  // The release check takes no modifiers, so a hold ends when the key goes up, whatever else is
  // down by then.
  EXPECT_TRUE(is_fast_forward_release(t, 9));
  EXPECT_FALSE(is_fast_forward_release(t, 10));
  // Nothing but modifier-only records take part in the poll.
  ModifierHotkeys none = poll_modifier_hotkeys(t, {.shift = true});
  EXPECT_TRUE(none.commands.empty());
  // No value means that the poll has no say, because the fast forward record has a key. False
  // would mean that its modifiers are not held.
  EXPECT_FALSE(none.fast_forward.has_value());
}

TEST(Hotkeys, ModifierOnlyHotkeys) {
  HotkeyTable t = default_hotkeys();
  t[13] = {0, 1, 0, 0, t[13].command};              // "Save 1" captured as Shift alone
  t[kFastForwardHotkey] = {0, 0, 1, 1, 0};          // fast forward on Ctrl+Alt
  ModifierHotkeys shift = poll_modifier_hotkeys(t, {.shift = true});
  EXPECT_EQ(shift.commands, std::vector<int>{3014});
  // The fast forward record is now modifier-only, so the poll answers with a definite false.
  EXPECT_EQ(shift.fast_forward, false);
  EXPECT_EQ(poll_modifier_hotkeys(t, {.shift = true}).commands, std::vector<int>{3014});  // again each poll
  EXPECT_TRUE(poll_modifier_hotkeys(t, {.shift = true, .ctrl = true}).commands.empty());

  ModifierHotkeys ff = poll_modifier_hotkeys(t, {.ctrl = true, .alt = true});
  EXPECT_EQ(ff.fast_forward, true);
  EXPECT_TRUE(ff.commands.empty());
  // Ctrl alone is not the recorded Ctrl+Alt. The poll has to report the end of the hold, since no
  // key release will.
  EXPECT_EQ(poll_modifier_hotkeys(t, {.ctrl = true}).fast_forward, false);
  // A key-down never matches a record without a key.
  EXPECT_FALSE(match_key_down(t, 0, {.shift = true}).any());
  // The fast forward record now holds key 0, so comparing the keys alone would report a release
  // here.
  EXPECT_FALSE(is_fast_forward_release(t, 0));
}

TEST(Hotkeys, StoredAsFourKeysEach) {
  HotkeyTable t = default_hotkeys();
  // A stored key of 0 has to survive the round trip and not turn back into the default 9.
  t[0] = {0, 1, 0, 0, 0};
  IniFile ini;
  store_hotkeys(ini, t);
  EXPECT_EQ(ini.get_int("Hotkeys", "Fast Forward Key", -1), 0);
  EXPECT_EQ(ini.get_int("Hotkeys", "Fast Forward Shift", -1), 1);
  EXPECT_EQ(ini.get_int("Hotkeys", "Lua Script CloseAll Ctrl", -1), 1);
  // The command is not written, so the equality below also shows that load_hotkeys supplies it by
  // itself.
  EXPECT_EQ(ini.find("Hotkeys", "Fast Forward Command"), nullptr);
  EXPECT_EQ(load_hotkeys(ini), t);
}

TEST(Hotkeys, MenuKeyText) {
  HotkeyTable t = default_hotkeys();
  EXPECT_EQ(hotkey_text_for_command(t, CMD_SAVE_STATE), "Ctrl F5");
  EXPECT_EQ(hotkey_text_for_command(t, CMD_EXIT), "");
  // Position 11 is the record for this command. With no key and no modifiers the menu text is
  // empty, not "(nothing)".
  t[11] = {0, 0, 0, 0, CMD_SAVE_STATE};
  EXPECT_EQ(hotkey_text_for_command(t, CMD_SAVE_STATE), "");
  EXPECT_EQ(hotkey_text_for_command(t, 0), "");  // fast forward has no command
}

}  // namespace
