// The recent-ROM list: ten paths, most recent first.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "main/win/config/commands.h"
#include "settings/settings.h"

using RecentRoms = std::array<std::string, kRecentRomCount>;

// Puts `path` first: an equal path (compared without regard to case) is
// taken out, the others move down one place, the tenth falls off.
void recent_roms_add(RecentRoms& list, const std::string& path);
// A ROM started: adds it unless `Freeze` is set. True when the list changed.
bool note_rom_started(Settings& s, const std::string& path);
// Command 6000.
void recent_roms_clear(RecentRoms& list);

// The file name without directory and extension.
std::string recent_rom_menu_text(const std::string& path);
// One item per non-empty entry, command 6002 + its place in the list.
std::vector<MenuItem> recent_rom_menu(const RecentRoms& list);
// The path for a command 6002-6011, "" when that entry is empty or the
// command is another one.
std::string recent_rom_for_command(const RecentRoms& list, int command);
