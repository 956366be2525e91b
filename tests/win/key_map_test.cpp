/*
 * Checks how Qt key presses are turned into numeric virtual key codes and into the key data word
 * that goes with them. The first test feeds virtual_key a table of Qt keys with an explicit keypad
 * flag. The second passes whole events, where the keypad flag has to come from the modifiers and
 * key_data takes the scan code from the native key code.
 */
#include <gtest/gtest.h>

#include <QKeyEvent>

#include "main/win/key_map.h"
#include "qt_support.h"

namespace {

TEST(KeyMap, QtKeysBecomeVirtualKeyCodesWithUsPositions) {
  struct Case {
    int qt;
    bool keypad;
    // 0 means that the key has no code. Function keys count up from 112, so F12 is 112 + 11 = 123,
    // and keypad digits from 96, so keypad 7 is 103.
    int vk;
  } cases[] = {
      {Qt::Key_A, false, 'A'},         {Qt::Key_Z, false, 'Z'},
      {Qt::Key_0, false, '0'},         {Qt::Key_9, false, '9'},
      {Qt::Key_F1, false, 112},        {Qt::Key_F12, false, 123},
      {Qt::Key_F24, false, 135},       {Qt::Key_Tab, false, 9},
      {Qt::Key_Backtab, false, 9},     {Qt::Key_Return, false, 13},
      {Qt::Key_Enter, false, 13},      {Qt::Key_Escape, false, 27},
      {Qt::Key_Space, false, 32},      {Qt::Key_Pause, false, 19},
      {Qt::Key_Left, false, 37},       {Qt::Key_Down, false, 40},
      {Qt::Key_Print, false, 44},      {Qt::Key_Delete, false, 46},
      {Qt::Key_Shift, false, 16},      {Qt::Key_Control, false, 17},
      {Qt::Key_Alt, false, 18},        {Qt::Key_NumLock, false, 144},
      // Shifted characters keep the code of their key on a US keyboard.
      {Qt::Key_Asterisk, false, '8'},  {Qt::Key_Exclam, false, '1'},
      {Qt::Key_ParenRight, false, '0'}, {Qt::Key_At, false, '2'},
      {Qt::Key_Equal, false, 187},     {Qt::Key_Plus, false, 187},
      {Qt::Key_Minus, false, 189},     {Qt::Key_Underscore, false, 189},
      {Qt::Key_Backslash, false, 220}, {Qt::Key_Bar, false, 220},
      {Qt::Key_Semicolon, false, 186}, {Qt::Key_Colon, false, 186},
      {Qt::Key_Comma, false, 188},     {Qt::Key_Less, false, 188},
      {Qt::Key_Period, false, 190},    {Qt::Key_Greater, false, 190},
      {Qt::Key_Slash, false, 191},     {Qt::Key_Question, false, 191},
      {Qt::Key_QuoteLeft, false, 192}, {Qt::Key_AsciiTilde, false, 192},
      {Qt::Key_BracketLeft, false, 219}, {Qt::Key_BraceRight, false, 221},
      {Qt::Key_Apostrophe, false, 222}, {Qt::Key_QuoteDbl, false, 222},
      // The keypad has its own codes for digits and operators.
      {Qt::Key_0, true, 96},           {Qt::Key_7, true, 103},
      {Qt::Key_Asterisk, true, 106},   {Qt::Key_Plus, true, 107},
      {Qt::Key_Minus, true, 109},      {Qt::Key_Period, true, 110},
      {Qt::Key_Slash, true, 111},      {Qt::Key_Enter, true, 13},
      {Qt::Key_Home, true, 36},
      // Keys without a code.
      {Qt::Key_Adiaeresis, false, 0},  {Qt::Key_unknown, false, 0},
      {Qt::Key_VolumeUp, false, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(virtual_key(c.qt, c.keypad), c.vk) << std::hex << c.qt << (c.keypad ? " keypad" : "");
}

TEST(KeyMap, EventsCarryTheKeypadAndTheScanCode) {
  qt_app();
  // Both events carry the same Qt key, so the modifier decides: the keypad star is 106, while
  // Shift+8 gives the code of the 8 key.
  QKeyEvent keypad_star(QEvent::KeyPress, Qt::Key_Asterisk, Qt::KeypadModifier);
  EXPECT_EQ(virtual_key(keypad_star), 106);
  QKeyEvent shifted_eight(QEvent::KeyPress, Qt::Key_Asterisk, Qt::ShiftModifier);
  EXPECT_EQ(virtual_key(shifted_eight), '8');
  // X keycode 38 is the A key, PC scan code 0x1E.
  QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, 38, 0x61, 0);
  // The shift binds tighter than the or, so this is 0x1E0001: a 1 in the low bits and the scan
  // code from bit 16 up. X keycodes lie 8 above the scan code here: 38 - 8 = 30 = 0x1E.
  EXPECT_EQ(key_data(a), 1 | 0x1E << 16);
  // Built without native codes, so the scan code part stays 0 and the 1 alone remains.
  QKeyEvent none(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
  EXPECT_EQ(key_data(none), 1);
}

}  // namespace
