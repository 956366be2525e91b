#include "memory/cart/save_files.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "memory/cart/cart.h"
#include "memory/pif/pif.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "rom/rom_image.h"

std::string save_directory;

std::string save_file_path(const char* extension) {
  return join_path(save_directory, rom_file_stem() + extension);
}

namespace {

alignas(8) uint8_t eeprom_image[kEepromSize];
alignas(8) uint8_t pak_images[4 * kMempakSize];
alignas(8) uint8_t sram_image[kSramSize];
alignas(8) uint8_t flashram_image[kFlashramSize];

void blank_zeros(uint8_t* image, size_t size) { std::memset(image, 0, size); }
void blank_erased(uint8_t* image, size_t size) { std::memset(image, 0xFF, size); }
void blank_paks(uint8_t* image, size_t size) {
  for (size_t at = 0; at < size; at += kMempakSize) mempak_format(image + at);
}

struct SaveMemory {
  const char* extension;
  uint8_t* image;
  size_t size;
  void (*blank)(uint8_t* image, size_t size);  // contents of a missing file
  bool loaded = false;
  // The last write of the image failed: the file at `path` is older.
  bool unwritten = false;
  std::string path;  // the file the image was read from or last written to
};

SaveMemory memories[kSaveMemoryCount] = {
    {".eep", eeprom_image, sizeof eeprom_image, blank_zeros, false, false, {}},
    {".mpk", pak_images, sizeof pak_images, blank_paks, false, false, {}},
    {".sra", sram_image, sizeof sram_image, blank_zeros, false, false, {}},
    {".fla", flashram_image, sizeof flashram_image, blank_erased, false, false, {}},
};

// The image holds data its file at `path` lacks.
bool unwritten_for(const SaveMemory& m, const std::string& path) {
  return m.loaded && m.unwritten && m.path == path;
}

// Set on the emulation thread, read by the runner after the run.
std::atomic<bool> g_write_failed{false};

// The file's bytes over the blank image; bytes past the end of a short file
// stay blank.
void load(SaveMemory& m) {
  m.blank(m.image, m.size);
  m.path = save_file_path(m.extension);
  if (std::FILE* f = std::fopen(m.path.c_str(), "rb")) {
    const size_t n = std::fread(m.image, 1, m.size, f);  // a short file fills the start
    (void)n;
    std::fclose(f);
  }
  m.loaded = true;
  m.unwritten = false;
}

void store(SaveMemory& m) {
  const std::string path = save_file_path(m.extension);
  // A save directory removed while the program runs is made again rather
  // than losing the save.
  const std::filesystem::path dir = std::filesystem::path(path).parent_path();
  if (!dir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
  }
  std::string error;
  const bool ok = write_file_atomic(path, m.image, m.size, error);
  const bool reported = unwritten_for(m, path);
  if (ok && reported) std::printf("Save file %s written after the earlier failure\n", path.c_str());
  if (!ok) {
    g_write_failed = true;
    if (!reported)
      std::fprintf(stderr,
                   "Error: could not write %s (%s); the game goes on with the save in memory, "
                   "and its next change tries again\n",
                   path.c_str(), error.c_str());
  }
  m.path = path;
  m.unwritten = !ok;
}

}  // namespace

uint8_t* save_memory(SaveMemoryId id) {
  SaveMemory& m = memories[id];
  if (!m.loaded) load(m);
  return m.image;
}

size_t save_memory_size(SaveMemoryId id) { return memories[id].size; }

void save_memory_changed(SaveMemoryId id) { store(memories[id]); }

const uint8_t* save_memory_if_loaded(SaveMemoryId id) {
  return memories[id].loaded ? memories[id].image : nullptr;
}

void drop_save_memories() {
  for (SaveMemory& m : memories) {
    if (unwritten_for(m, save_file_path(m.extension))) continue;
    m.loaded = false;
    m.unwritten = false;
  }
}

void wipe_battery_saves() {
  for (SaveMemoryId id : {SAVE_MEM_SRAM, SAVE_MEM_EEPROM, SAVE_MEM_MEMPAK}) {
    SaveMemory& m = memories[id];
    const std::string path = save_file_path(m.extension);
    std::error_code ec;
    const bool kept = unwritten_for(m, path);
    if (!std::filesystem::exists(path, ec) && !kept) {
      m.loaded = false;
      m.unwritten = false;
      continue;
    }
    std::memset(m.image, 0, m.size);
    m.loaded = true;
    if (!kept) {
      m.path = path;
      m.unwritten = false;
    }
    store(m);
  }
}

bool save_write_failed() { return g_write_failed; }
void clear_save_write_failed() { g_write_failed = false; }
