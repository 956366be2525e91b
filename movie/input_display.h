// The input display: the last controller-1 word as text for the status bar.
#pragma once
#include <cstdint>
#include <string>

// Stick and buttons: "%c%d %c%d " for the stick (X first; either part alone
// when the other axis is 0, nothing when both are), then S Z A B L R for
// the held buttons, " C" and ^ v < > for held C buttons, " D" and ^ v < >
// for the held D-pad. Stick values are scaled to 0-99 (a non-zero value
// shows as at least 1).
std::string input_display_text(uint32_t word);
