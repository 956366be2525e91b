// The ROM database "tarvane.ini": known images by MD5 text, with good
// name, header code, reference, EEPROM size and comment. Read whole (plain
// or gzip) into memory once, indexed by MD5 text and by header code, and
// written back atomically.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct RomDbEntry {
  std::string good_name;    // at most 99 bytes
  int32_t eeprom_16k = 0;   // 1 for a 16 kbit EEPROM
  std::string md5;          // MD5 text, at most 32 bytes
  std::string header_code;  // at most 21 bytes
  std::string reference;    // MD5 text of another entry, at most 32 bytes
  std::string comment;      // at most 199 bytes
  bool has_header_code = false;
  int32_t next_by_header = -1;  // bucket chains (indexes into file order)
  int32_t next_by_md5 = -1;
};

constexpr size_t kDbGoodNameMax = 99;
constexpr size_t kDbMd5Max = 32;
constexpr size_t kDbHeaderCodeMax = 21;
constexpr size_t kDbCommentMax = 199;

// The database file: "tarvane.ini" in the program directory unless set
// ("" returns to that).
void set_rom_database_path(const std::string& path);
std::string rom_database_path();

// Loads the file unless loaded already. A missing, unreadable or corrupt
// file leaves the database not loaded (so nothing overwrites it at exit).
void load_rom_database();
bool rom_database_loaded();
// Writes the file (gzip when compressed is set) through a temporary file;
// nothing when not loaded. False when the write failed.
bool write_rom_database(bool compressed);
void free_rom_database();

// Every entry in file order (empty when not loaded).
const std::vector<RomDbEntry>& rom_database_entries();

// Lookups; null when not found or not loaded. Pointers stay valid until the
// database is freed.
const RomDbEntry* find_by_md5(std::string_view md5);
// With the reference rule: when the matching entry refers to an entry with
// the same header code, that one is the result.
const RomDbEntry* find_by_header_code(std::string_view code);

// The EEPROM 16k flag of an entry: its reference's when that entry exists,
// else its own.
int32_t entry_eeprom_16k(const RomDbEntry& entry);

// For the ROM browser and the properties dialog.
// The good name for an MD5 text; "Unknown Dump" and false when not found.
bool good_name_by_md5(std::string_view md5, std::string& good_name);
// The good name for a header code; empty when not found.
std::string good_name_by_header_code(std::string_view code);
// A listed ROM's comment, by MD5 text when known, else by header code.
std::string rom_comment(std::string_view md5, std::string_view code);
// Sets that comment (line ends removed, cut to 199 bytes) when text is not
// empty and the entry exists; true when stored.
bool set_rom_comment(std::string_view md5, std::string_view code, std::string_view text);
