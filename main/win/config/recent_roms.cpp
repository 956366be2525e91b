/*
 * Keeps a fixed array of paths in order of last use and turns it into menu items whose command
 * numbers lead back to the paths.
 */
#include "main/win/config/recent_roms.h"

#include <algorithm>

#include "platform/ascii.h"

void recent_roms_add(RecentRoms& list, const std::string& path) {
  // Copied out first because the list is overwritten in place: A, B, C with C added keeps A, B and
  // becomes C, A, B.
  std::vector<std::string> kept;
  for (const std::string& p : list)
    if (!iequals(p, path)) kept.push_back(p);
  list[0] = path;
  for (size_t i = 1; i < list.size(); ++i) list[i] = i - 1 < kept.size() ? kept[i - 1] : std::string();
}

bool note_rom_started(Settings& s, const std::string& path) {
  if (s.recent_freeze) return false;
  RecentRoms before = s.recent_roms;
  recent_roms_add(s.recent_roms, path);
  return before != s.recent_roms;
}

void recent_roms_clear(RecentRoms& list) {
  for (std::string& p : list) p.clear();
}

std::string recent_rom_menu_text(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind('.');
  // A leading dot starts no extension: .z64 stays whole, while Game.v1.z64 becomes Game.v1.
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

std::vector<MenuItem> recent_rom_menu(const RecentRoms& list) {
  std::vector<MenuItem> items;
  // Empty places are skipped but still count, so a command equals the first one plus the index in
  // the list.
  for (size_t i = 0; i < list.size(); ++i)
    if (!list[i].empty()) items.push_back({CMD_RECENT_ROM_0 + int(i), recent_rom_menu_text(list[i]), false});
  return items;
}

std::string recent_rom_for_command(const RecentRoms& list, int command) {
  int i = command - CMD_RECENT_ROM_0;
  if (i < 0 || i >= int(list.size())) return {};
  return list[size_t(i)];
}
