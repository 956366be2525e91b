/*
 * Turns Qt key events into virtual-key codes and packs scan codes into key-message data. Digits,
 * letters and function keys are computed from their offset in a contiguous Qt range, and other
 * keys are looked up in a table. A keypad key tries the keypad codes first and then falls through
 * to the general ones, so keypad Enter still gets 13.
 */
#include "main/win/key_map.h"

#include <QKeyEvent>

namespace {

struct KeyCode {
  int qt;
  int vk;
};

// Keys whose code does not follow from their character.
constexpr KeyCode kKeys[] = {
    {Qt::Key_Backspace, 8},   {Qt::Key_Tab, 9},        {Qt::Key_Backtab, 9},
    {Qt::Key_Clear, 12},      {Qt::Key_Return, 13},    {Qt::Key_Enter, 13},
    {Qt::Key_Shift, 16},      {Qt::Key_Control, 17},   {Qt::Key_Alt, 18},
    {Qt::Key_AltGr, 18},      {Qt::Key_Pause, 19},     {Qt::Key_CapsLock, 20},
    {Qt::Key_Escape, 27},     {Qt::Key_Space, 32},     {Qt::Key_PageUp, 33},
    {Qt::Key_PageDown, 34},   {Qt::Key_End, 35},       {Qt::Key_Home, 36},
    {Qt::Key_Left, 37},       {Qt::Key_Up, 38},        {Qt::Key_Right, 39},
    {Qt::Key_Down, 40},       {Qt::Key_Select, 41},    {Qt::Key_Printer, 42},
    {Qt::Key_Execute, 43},    {Qt::Key_Print, 44},     {Qt::Key_Insert, 45},
    {Qt::Key_Delete, 46},     {Qt::Key_Help, 47},      {Qt::Key_Meta, 91},
    {Qt::Key_Super_L, 91},    {Qt::Key_Super_R, 92},   {Qt::Key_Menu, 93},
    {Qt::Key_NumLock, 144},   {Qt::Key_ScrollLock, 145},
    // US positions: the shifted digits share their digit's code.
    {Qt::Key_ParenRight, '0'}, {Qt::Key_Exclam, '1'},    {Qt::Key_At, '2'},
    {Qt::Key_NumberSign, '3'}, {Qt::Key_Dollar, '4'},    {Qt::Key_Percent, '5'},
    {Qt::Key_AsciiCircum, '6'}, {Qt::Key_Ampersand, '7'}, {Qt::Key_Asterisk, '8'},
    {Qt::Key_ParenLeft, '9'},
    {Qt::Key_Semicolon, 186},  {Qt::Key_Colon, 186},     {Qt::Key_Equal, 187},
    {Qt::Key_Plus, 187},       {Qt::Key_Comma, 188},     {Qt::Key_Less, 188},
    {Qt::Key_Minus, 189},      {Qt::Key_Underscore, 189}, {Qt::Key_Period, 190},
    {Qt::Key_Greater, 190},    {Qt::Key_Slash, 191},     {Qt::Key_Question, 191},
    {Qt::Key_QuoteLeft, 192},  {Qt::Key_AsciiTilde, 192}, {Qt::Key_BracketLeft, 219},
    {Qt::Key_BraceLeft, 219},  {Qt::Key_Backslash, 220}, {Qt::Key_Bar, 220},
    {Qt::Key_BracketRight, 221}, {Qt::Key_BraceRight, 221}, {Qt::Key_Apostrophe, 222},
    {Qt::Key_QuoteDbl, 222},
};

constexpr KeyCode kKeypad[] = {
    {Qt::Key_Asterisk, 106}, {Qt::Key_Plus, 107},   {Qt::Key_Minus, 109},
    {Qt::Key_Period, 110},   {Qt::Key_Comma, 110},  {Qt::Key_Slash, 111},
};

// Returns the first match. 0 can mean "not found" because no table entry has the code 0.
int find(const KeyCode* table, size_t n, int qt_key) {
  for (size_t i = 0; i < n; ++i)
    if (table[i].qt == qt_key) return table[i].vk;
  return 0;
}

}  // namespace

int virtual_key(int qt_key, bool keypad) {
  if (keypad) {
    // Keypad 5 gives 96 + 5 = 101, while the 5 of the main row gives '0' + 5 = 53.
    if (qt_key >= Qt::Key_0 && qt_key <= Qt::Key_9) return 96 + (qt_key - Qt::Key_0);
    if (int vk = find(kKeypad, std::size(kKeypad), qt_key)) return vk;
  }
  if (qt_key >= Qt::Key_0 && qt_key <= Qt::Key_9) return '0' + (qt_key - Qt::Key_0);
  if (qt_key >= Qt::Key_A && qt_key <= Qt::Key_Z) return 'A' + (qt_key - Qt::Key_A);
  if (qt_key >= Qt::Key_F1 && qt_key <= Qt::Key_F24) return 112 + (qt_key - Qt::Key_F1);
  return find(kKeys, std::size(kKeys), qt_key);
}

int virtual_key(const QKeyEvent& event) {
  return virtual_key(event.key(), event.modifiers().testFlag(Qt::KeypadModifier));
}

long key_data(const QKeyEvent& event) {
  const quint32 native = event.nativeScanCode();
  // The test for more than 8 keeps the unsigned subtraction from wrapping, and the upper limit
  // keeps the scan code inside bits 16-23. Keycode 38 gives 30, and key_data() then returns 1 | 30
  // << 16 = 0x1E0001.
  const long scan = native > 8 && native - 8 <= 0xFF ? long(native - 8) : 0;
  return 1 | scan << 16;
}
