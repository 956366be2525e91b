/*
 * Applies the three speed commands to the fps_modifier setting and formats that setting for
 * display; other commands return before the frame period is updated.
 */
#include "main/win/config/speed.h"

#include "main/win/config/commands.h"
#include "main/win/config/language.h"
#include "settings/settings.h"

bool apply_speed_command(int command, bool pal) {
  switch (command) {
    case CMD_SPEED_UP: settings.fps_modifier = speed_up(settings.fps_modifier); break;
    case CMD_SLOW_DOWN: settings.fps_modifier = slow_down(settings.fps_modifier); break;
    case CMD_SPEED_RESET: settings.fps_modifier = kSpeedDefault; break;
    default: return false;
  }
  update_frame_period(pal);
  return true;
}

std::string speed_limit_text() {
  // A setting of 150 gives "Speed Limit: 150%" when no language is current.
  return translate("Speed Limit") + ": " + std::to_string(settings.fps_modifier.get()) + "%";
}
