// ROM database bytes in: loading, every lookup, comment edits and the
// write-back must not crash or leak, and a database written back must read
// back to the same file (writing it again gives the same bytes).
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/quiet_ui.h"
#include "platform/atomic_file.h"
#include "rom/rom_database.h"

namespace {

QuietUi quiet;
std::string dir;

std::vector<unsigned char> written(const std::string& path) {
  std::vector<unsigned char> out;
  if (!read_file(path, out)) std::abort();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  set_ui(&quiet);
  const char* base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
  std::string tmpl = std::string(base) + "/tarvane-dbfuzz-XXXXXX";
  if (!mkdtemp(tmpl.data())) std::abort();
  dir = tmpl;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input = dir + "/input.ini", first = dir + "/first.ini",
                    second = dir + "/second.ini";
  if (!write_file_atomic(input, data, size)) std::abort();
  const bool compressed = size > 0 && (data[0] & 1);

  free_rom_database();
  set_rom_database_path(input);
  load_rom_database();
  if (!rom_database_loaded()) return 0;

  // Every key of every entry, through every lookup; the results must be
  // entries with that key.
  const std::vector<RomDbEntry> entries = rom_database_entries();
  for (const RomDbEntry& e : entries) {
    const RomDbEntry* by_md5 = find_by_md5(e.md5);
    if (!by_md5 || by_md5->md5.substr(0, 32) != e.md5.substr(0, 32)) std::abort();
    (void)entry_eeprom_16k(*by_md5);
    if (e.has_header_code && !find_by_header_code(e.header_code)) std::abort();
    std::string name;
    if (!good_name_by_md5(e.md5, name)) std::abort();
    set_rom_comment(e.md5, e.header_code, e.good_name);
    (void)rom_comment("", e.header_code);
  }

  set_rom_database_path(first);
  if (!write_rom_database(compressed)) std::abort();
  free_rom_database();
  load_rom_database();
  if (!rom_database_loaded()) std::abort();
  set_rom_database_path(second);
  if (!write_rom_database(compressed)) std::abort();
  free_rom_database();
  if (!compressed && written(first) != written(second)) std::abort();
  if (compressed) {
    set_rom_database_path(first);
    load_rom_database();
    set_rom_database_path(first + ".plain");
    write_rom_database(false);
    free_rom_database();
    set_rom_database_path(second);
    load_rom_database();
    set_rom_database_path(second + ".plain");
    write_rom_database(false);
    free_rom_database();
    if (written(first + ".plain") != written(second + ".plain")) std::abort();
  }
  return 0;
}
