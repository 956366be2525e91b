// Cartridge and PIF save files: one file per ROM and kind in the save
// directory, read before every use and replaced whole after every change.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Set by the run loop before a ROM starts: the save directory (a trailing
// '/' is added when missing).
extern std::string save_directory;

// save_directory + the running ROM's good name + extension (".eep",
// ".mpk", ".sra", ".fla"). The name is taken as one file-name component
// ('/' and NUL become '_'), so it can never leave the directory.
std::string save_file_path(const char* extension);

// Reads up to size bytes of the save file into buf and returns how many
// were read; bytes past the end of a short file keep what buf held. -1 when
// the file cannot be opened (buf untouched).
long read_save_file(const char* extension, void* buf, size_t size);

// Replaces the save file with size bytes of buf (temporary file, flush,
// rename). On failure one line goes to standard error and the old file
// stays as it was.
bool write_save_file(const char* extension, const void* buf, size_t size);
