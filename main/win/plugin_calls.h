// What the windows pass to the plug-ins while a ROM runs: key messages to
// the input plug-in, window moves to the graphics plug-in. The bound entry
// sets are used only while the emulation runs.
#pragma once

class QKeyEvent;
class QWidget;

// The emulation thread has opened the plug-ins and runs.
bool emulation_running();
// WM_KeyDown / WM_KeyUp with the event's virtual key code and key data;
// nothing for a key without a code or while no ROM runs. Auto-repeated
// releases are not passed on.
void send_key_to_input(const QKeyEvent& e, bool down);
// MoveScreen with the new position of `client` on the screen (x in the low
// 16 bits, y signed in the next 16).
void send_window_moved(const QWidget& client);
