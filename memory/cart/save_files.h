// Cartridge and PIF save memories and their files: one file per ROM and
// kind in the save directory. Each memory is read from its file at its
// first use in a run and kept in memory from then on; every change is
// written through to the file whole (temporary file, flush, rename).
//
// A write that fails leaves the old file as it was. The game goes on from
// the memory copy, so it reads back what it wrote; the failure is reported
// once per file (one line on standard error), the next change tries the
// write again, and save_write_failed() tells the runner.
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

enum SaveMemoryId : int {
  SAVE_MEM_EEPROM,    // ".eep", 2048 bytes, console byte order; missing file: zeros
  SAVE_MEM_MEMPAK,    // ".mpk", four 32 KB controller paks in port order; missing: formatted
  SAVE_MEM_SRAM,      // ".sra", 32768 bytes as host words; missing: zeros
  SAVE_MEM_FLASHRAM,  // ".fla", 131072 bytes as host words; missing: 0xFF
  kSaveMemoryCount
};

// The image of a save memory (4-byte aligned), read from its file first
// when this run has not used it yet. A missing file reads as the blank
// memory above; a short file fills the start of it.
uint8_t* save_memory(SaveMemoryId id);
size_t save_memory_size(SaveMemoryId id);
// After a change of the image: writes it whole to its file.
void save_memory_changed(SaveMemoryId id);
// The image when this run has read it, else null; reads nothing.
const uint8_t* save_memory_if_loaded(SaveMemoryId id);

// Part of the memory initialisation of each run: the next use of each
// memory reads its file again, so a new ROM (or a file changed between
// runs) is seen. A copy whose file could not be written keeps its contents
// across a new run of the same file, so the data written by the game is
// not lost to the older file.
void drop_save_memories();

// Overwrites the battery saves of the running ROM for a movie recorded from
// power-on: each of the ".sra", ".eep" and ".mpk" files that exists is
// replaced by zeros of its full size, and the memory copies are zeroed with
// it. FlashRAM is left alone.
void wipe_battery_saves();

// True once a save file could not be written (since the start, or the last
// clear_save_write_failed).
bool save_write_failed();
void clear_save_write_failed();
