// The speed commands of the shell and the status-bar text of the limit.
#pragma once
#include <string>

#include "settings/speed.h"

// Commands 2262, 2263 and 2264 on the setting, then update_frame_period().
// False for any other command.
bool apply_speed_command(int command, bool pal);
// The status-bar text: "Speed Limit" translated, as "%s: %d%%".
std::string speed_limit_text();
