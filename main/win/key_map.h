// Qt key events as the virtual-key codes of the settings file, the hotkeys
// and the input plug-in's key entries. Punctuation keys map to the code of
// their position on a US keyboard, shifted or not: "=" and "+" are both 187,
// "8" and "*" both 56; the keypad has codes of its own.
#pragma once

class QKeyEvent;

// The code for a Qt::Key value; `keypad` when the key is on the keypad.
// 0 for keys without one.
int virtual_key(int qt_key, bool keypad);
int virtual_key(const QKeyEvent& event);

// The key data of a key message: repeat count 1 in bits 0-15 and the scan
// code in bits 16-23 (the X keycode less 8 is the PC scan code set the
// plug-ins know; 0 when the platform gives none).
long key_data(const QKeyEvent& event);
