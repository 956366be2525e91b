#include "core/emu/rom_session.h"

#include "rom/rom_image.h"

int load_rom_session(const std::string& path) { return load_rom_image(path); }

void free_rom_session() { close_rom_image(); }

std::string rom_session_good_name() { return rom_identity.good_name; }

std::string rom_session_internal_name() {
  return rom_header ? header_internal_name(rom_header) : std::string();
}
