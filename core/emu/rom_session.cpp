#include "core/emu/rom_session.h"

#include "settings/settings.h"
#include "settings/speed.h"
#include "memory/cart/save_files.h"
#include "rom/rom_image.h"

int load_rom_session(const std::string& path) {
  alert_bad_roms = settings.alert_bad_roms.get() != 0;
  alert_hacked_roms = settings.alert_hacked_roms.get() != 0;
  if (load_rom_image(path) != 0) return 1;
  // Where this ROM's saves go (the devices name them from its identity),
  // and the limiter's period for its video standard.
  save_directory = saves_directory(settings);
  update_frame_period(video_standard(header_country_letter(rom_header)) == VideoStandard::Pal);
  return 0;
}

void free_rom_session() { close_rom_image(); }

std::string rom_session_good_name() { return rom_identity.good_name; }

std::string rom_session_internal_name() {
  return rom_header ? header_internal_name(rom_header) : std::string();
}
