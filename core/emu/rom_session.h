// The ROM of the current run, as the run loop sees it: load, identity for
// the log and title, free.
#pragma once
#include <string>

// Loads the image, its header and identity; 0 on success, 1 on failure
// (the loader has shown its message).
int load_rom_session(const std::string& path);
void free_rom_session();
std::string rom_session_good_name();
std::string rom_session_internal_name();
