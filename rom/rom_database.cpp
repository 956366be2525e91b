/*
 * Holds a table of known ROM images in the single file-wide db. Loading parses the file line by
 * line into entries and then threads two 256-bucket hash chains through them, one keyed by MD5
 * text and one by header code. Lookups walk those chains, and writing rebuilds the text from the
 * entries rather than patching the old file. Loading has to succeed first: until then lookups find
 * nothing and a write is a successful no-op.
 */
#include "rom/rom_database.h"

#include <zlib.h>

#include <algorithm>
#include <vector>

#include "core/ui/ui_services.h"
#include "platform/atomic_file.h"
#include "platform/gzip.h"
#include "platform/paths.h"

namespace {

// The text before the first "[" line is kept verbatim in header_text so that a write puts it back.
struct Database {
  bool loaded = false;
  std::string header_text;
  std::vector<RomDbEntry> entries;  // file order
  // Each head is an index into entries, or -1 for an empty bucket. Static storage starts them at
  // 0, which would pass for entry 0, so lookups must test loaded before using them.
  int32_t md5_heads[256];
  int32_t header_heads[256];
};

Database db;
std::string db_path_override;

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

// The bucket of a key: its first two characters read as a hexadecimal
// number (anything else counts as 0, so every key lands in 0..255).
unsigned bucket_of(std::string_view key) {
  const int hi = key.size() > 0 ? hex_digit(key[0]) : 0;
  const int lo = key.size() > 1 ? hex_digit(key[1]) : 0;
  return unsigned(hi * 16 + lo);
}

// Compares at most n characters, so a key longer than the stored field still matches on the part
// that was kept. Shorter strings must be equal in full, letter case included.
bool same_prefix(std::string_view a, std::string_view b, size_t n) {
  return a.substr(0, n) == b.substr(0, n);
}

// Lines as a 256-byte gets buffer yields them: at most 255 bytes, ending
// after a line end. A piece cut short by the end of the data is not a line.
class LineReader {
 public:
  explicit LineReader(gzFile gz) : gz_(gz), buf_(65536) {}
  // True with a line; false at the end or on a stream error (failed()).
  bool next(std::string& line) {
    line.clear();
    while (line.size() < 255) {
      if (pos_ == len_ && !refill()) return false;
      const char c = buf_[pos_++];
      line.push_back(c);
      if (c == '\n') break;
    }
    return true;
  }
  bool failed() const { return failed_; }

 private:
  bool refill() {
    if (end_) return false;
    const int n = gzread(gz_, buf_.data(), unsigned(buf_.size()));
    // gzread returns 0 both at a proper end and when a gzip stream is cut short; only gzerror
    // tells the two apart.
    if (n <= 0) {
      end_ = true;
      int err = Z_OK;
      gzerror(gz_, &err);
      failed_ = n < 0 || err != Z_OK;
      return false;
    }
    pos_ = 0;
    len_ = size_t(n);
    return true;
  }
  gzFile gz_;
  std::vector<char> buf_;
  size_t pos_ = 0, len_ = 0;
  bool end_ = false, failed_ = false;
};

// A value as stored: line-end and carriage-return characters removed, cut
// to the field's width.
std::string field_value(std::string_view v, size_t max) {
  std::string out;
  for (char c : v)
    if (c != '\n' && c != '\r') out.push_back(c);
  // Cutting comes after the removal, so line-end characters do not use up any of the width.
  if (out.size() > max) out.resize(max);
  return out;
}

void apply_entry_line(std::string_view line, std::vector<RomDbEntry>& entries) {
  // Entry lines are text: a zero byte ends them.
  line = line.substr(0, line.find('\0'));
  if (!line.empty() && line[0] == '[') {
    RomDbEntry e;
    std::string_view inner = line.substr(1);
    // The last "]" closes the name and whatever follows it is dropped. Without one, the rest of
    // the line is the name.
    const size_t close = inner.rfind(']');
    if (close != std::string_view::npos) inner = inner.substr(0, close);
    e.md5 = field_value(inner, kDbMd5Max);
    entries.push_back(std::move(e));
    return;
  }
  const size_t eq = line.find('=');
  if (eq == std::string_view::npos || eq == 0 || entries.empty()) return;
  const std::string_view key = line.substr(0, eq);
  const std::string_view value = line.substr(eq + 1);
  RomDbEntry& e = entries.back();
  // Keys must match exactly. An unknown key is not stored, so the next write leaves it out of the
  // file. A repeated text key replaces the earlier value.
  if (key == "Good Name") {
    e.good_name = field_value(value, kDbGoodNameMax);
  } else if (key == "Header Code") {
    e.header_code = field_value(value, kDbHeaderCodeMax);
    e.has_header_code = true;
  } else if (key == "Reference") {
    e.reference = field_value(value, kDbMd5Max);
  } else if (key == "Eeprom") {
    // The value still carries its line end here, so only the first three characters are compared.
    if (value.substr(0, 3) == "16k") e.eeprom_16k = 1;
  } else if (key == "Comments") {
    e.comment = field_value(value, kDbCommentMax);
  }
}

// Both indexes, built in file order with each entry at its bucket's head,
// so the later of two equal keys is found first.
void build_indexes() {
  std::fill(std::begin(db.md5_heads), std::end(db.md5_heads), -1);
  std::fill(std::begin(db.header_heads), std::end(db.header_heads), -1);
  for (size_t i = 0; i < db.entries.size(); ++i) {
    RomDbEntry& e = db.entries[i];
    unsigned b = bucket_of(e.md5);
    // With entries 3 and 7 both starting "A0", bucket 160 ends with head 7, whose link is 3, whose
    // link is the older head or -1. The links are indexes, so the entries must not be reordered or
    // removed without a rebuild.
    e.next_by_md5 = db.md5_heads[b];
    db.md5_heads[b] = int32_t(i);
    e.next_by_header = -1;
    if (e.has_header_code) {
      b = bucket_of(e.header_code);
      e.next_by_header = db.header_heads[b];
      db.header_heads[b] = int32_t(i);
    }
  }
}

RomDbEntry* lookup_md5(std::string_view md5) {
  if (!db.loaded) return nullptr;
  for (int32_t i = db.md5_heads[bucket_of(md5)]; i >= 0; i = db.entries[size_t(i)].next_by_md5)
    if (same_prefix(db.entries[size_t(i)].md5, md5, kDbMd5Max)) return &db.entries[size_t(i)];
  return nullptr;
}

// A reference is followed one step only, and only to an entry whose header code agrees; otherwise
// the matching entry itself is returned.
RomDbEntry* lookup_header_code(std::string_view code) {
  if (!db.loaded) return nullptr;
  for (int32_t i = db.header_heads[bucket_of(code)]; i >= 0;
       i = db.entries[size_t(i)].next_by_header) {
    RomDbEntry& e = db.entries[size_t(i)];
    if (!same_prefix(e.header_code, code, kDbHeaderCodeMax)) continue;
    if (!e.reference.empty()) {
      RomDbEntry* ref = lookup_md5(e.reference);
      if (ref && same_prefix(ref->header_code, e.header_code, kDbHeaderCodeMax)) return ref;
    }
    return &e;
  }
  return nullptr;
}

// A non-empty MD5 text decides alone: when it is not found, the header code is not tried.
RomDbEntry* lookup_listed(std::string_view md5, std::string_view code) {
  return md5.empty() ? lookup_header_code(code) : lookup_md5(md5);
}

}  // namespace

// The path is looked up afresh at each load and write, so changing it between the two sends the
// write to the new file.
void set_rom_database_path(const std::string& path) { db_path_override = path; }
std::string rom_database_path() {
  return db_path_override.empty() ? join_path(program_dir(), "tarvane.ini") : db_path_override;
}
bool rom_database_loaded() { return db.loaded; }

void load_rom_database() {
  if (db.loaded) return;
  const std::string path = rom_database_path();
  // gzopen also reads uncompressed files, so both forms of the database take this route.
  gzFile gz = gzopen(path.c_str(), "rb");
  if (!gz) return;
  std::string header;
  std::vector<RomDbEntry> entries;
  LineReader reader(gz);
  std::string line;
  bool in_entries = false;
  while (reader.next(line)) {
    // Reading line[0] is valid because next() returns true only with at least one character.
    if (!in_entries && line[0] != '[') {
      header += line;
      continue;
    }
    in_entries = true;
    apply_entry_line(line, entries);
  }
  const bool failed = reader.failed();
  gzclose(gz);
  // Nothing in db has been touched up to here, so a damaged file leaves no partial table behind.
  if (failed) {
    log_line(LogLevel::Error,
             "The ROM database " + path + " is corrupt; it is not used and is left unchanged");
    return;
  }
  db.header_text = std::move(header);
  db.entries = std::move(entries);
  // The indexes refer to positions in db.entries, so they are built after the move, and loaded is
  // set last.
  build_indexes();
  db.loaded = true;
}

bool write_rom_database(bool compressed) {
  if (!db.loaded) return true;
  const std::string path = rom_database_path();
  std::string text = db.header_text;
  for (const RomDbEntry& e : db.entries) {
    text += "[" + e.md5 + "]\n";
    text += "Good Name=" + e.good_name + "\n";
    text += "Header Code=" + e.header_code + "\n";
    // The name and header code lines are written even when empty, while these three appear only
    // when they carry something.
    if (!e.reference.empty()) text += "Reference=" + e.reference + "\n";
    if (e.eeprom_16k == 1) text += "Eeprom=16k\n";
    if (!e.comment.empty()) text += "Comments=" + e.comment + "\n";
    text += "\n";
  }
  if (!compressed) return write_file_atomic(path, text);
  std::vector<unsigned char> packed;
  if (!gzip_compress(text.data(), text.size(), packed)) {
    log_line(LogLevel::Error, "Could not compress the ROM database " + path);
    return false;
  }
  return write_file_atomic(path, packed);
}

// The bucket heads keep their old values; clearing loaded is what stops lookups from following
// them, and it also lets the file be loaded again.
void free_rom_database() {
  db.loaded = false;
  db.header_text.clear();
  db.entries.clear();
  db.entries.shrink_to_fit();
}

const std::vector<RomDbEntry>& rom_database_entries() { return db.entries; }
const RomDbEntry* find_by_md5(std::string_view md5) { return lookup_md5(md5); }
const RomDbEntry* find_by_header_code(std::string_view code) { return lookup_header_code(code); }

// Unlike the header code lookup, this accepts the referenced entry whatever its header code is.
int32_t entry_eeprom_16k(const RomDbEntry& e) {
  if (!e.reference.empty())
    if (const RomDbEntry* ref = lookup_md5(e.reference)) return ref->eeprom_16k;
  return e.eeprom_16k;
}

bool good_name_by_md5(std::string_view md5, std::string& good_name) {
  if (const RomDbEntry* e = lookup_md5(md5)) {
    good_name = e->good_name;
    return true;
  }
  good_name = "Unknown Dump";
  return false;
}

std::string good_name_by_header_code(std::string_view code) {
  const RomDbEntry* e = lookup_header_code(code);
  return e ? e->good_name : std::string();
}

std::string rom_comment(std::string_view md5, std::string_view code) {
  const RomDbEntry* e = lookup_listed(md5, code);
  return e ? e->comment : std::string();
}

bool set_rom_comment(std::string_view md5, std::string_view code, std::string_view text) {
  // Empty text is refused, so it cannot clear a comment. A lone line end passes, is stored as an
  // empty comment, and the next write then omits the line.
  if (text.empty()) return false;
  RomDbEntry* e = lookup_listed(md5, code);
  if (!e) return false;
  // Text is cut at a zero byte because loading would cut it there too. The change stays in memory
  // until write_rom_database.
  e->comment = field_value(text.substr(0, text.find('\0')), kDbCommentMax);
  return true;
}
