/*
 * Keeps the ROM list in records_, filled from the compressed cache or, failing that, by walking
 * the listed directories and reading image headers. Names and comments come from the ROM database,
 * keyed by header code or MD5. Sorting and rescanning move records, so code that must find one
 * again searches by path and treats an old index as a hint. Emptying or replacing records_ resets
 * selected_, and changed_ marks edits the cache does not hold yet. The digest thread works on
 * copied jobs and reports through callbacks; apply_digest then brings its results into the
 * records.
 */
#include "rom/rom_catalogue.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "core/ui/ui_services.h"
#include "platform/ascii.h"
#include "platform/atomic_file.h"
#include "platform/dir_list.h"
#include "platform/gzip.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "plugins/plugin_host.h"
#include "rom/rom_database.h"
#include "rom/rom_image.h"

namespace {

// Status bar parts of the idle layout: the last message, the ROM count.
constexpr int kMessagePart = 0;
constexpr int kTotalPart = 1;

// Two texts for an MD5 the database lacks: this one is appended to the internal name and stored in
// the record, the next is only returned for display.
const char kNotFoundSuffix[] = " (not found in INI file)";
const char kGoodNameNotFound[] = "(goodname not found in tarvane.ini)";

// Cache record offsets.
constexpr size_t kOffPath = 0, kOffInternal = 520, kOffGood = 542, kOffComment = 1245,
                 kOffSize = 1572, kOffCountry = 1577, kOffCrc1 = 1580, kOffCrc2 = 1584,
                 kOffMd5 = 1588;
// These checks tie the offsets to the field widths in the header, so changing a width without
// moving the later fields stops the build. The bytes at 1576, 1578 and 1579 belong to no field and
// stay zero.
static_assert(kOffMd5 + kCacheMd5Field == kCacheRecordSize);
static_assert(kOffInternal == kOffPath + kCachePathField);
static_assert(kOffGood == kOffInternal + kCacheInternalNameField);
static_assert(kOffComment == kOffGood + kCacheGoodNameField);
static_assert(kOffSize == kOffComment + kCacheCommentField);

// An empty std::function throws when called, so the text passes through unchanged when no
// translator is set.
std::string tr(const Translator& t, std::string_view text) {
  return t ? t(text) : std::string(text);
}

std::string cut(std::string_view s, size_t max) { return std::string(s.substr(0, max)); }

// Writes the lowest byte first by shifting, so the cache layout does not depend on the byte order
// of the machine: 0x11223344 becomes 44 33 22 11.
void put_le32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint32_t get_le32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
// Copies at most width - 1 bytes and writes no terminator: the caller must pass a field that is
// already zero-filled, as cache_bytes does.
void put_text(unsigned char* field, size_t width, const std::string& s) {
  std::memcpy(field, s.data(), std::min(s.size(), width - 1));
}
// The last byte of the field is never read as text, so a field without a zero still ends inside
// its own bounds.
std::string get_text(const unsigned char* field, size_t width) {
  const char* p = reinterpret_cast<const char*>(field);
  return std::string(p, strnlen(p, width - 1));
}

// The country table: name and flag.
struct Country {
  const char* name;
  int icon;
};
// Several letters share one name. A null name marks a letter without an entry, which country_name
// turns into a number; such letters still get flag 8.
Country country_of(uint8_t letter) {
  switch (letter) {
    case 0: return {"Demo", 9};
    case ' ': case '!': case '8': case 'P': case 'X': case 'p': return {"Europe", 3};
    case '7': return {"Beta", 10};
    case 'A': return {"USA/Japan", 8};
    case 'D': return {"German", 0};
    case 'E': return {"USA", 1};
    case 'F': return {"France", 6};
    case 'I': return {"Italy", 5};
    case 'J': return {"Japan", 2};
    case 'S': return {"Spain", 7};
    case 'U': return {"Australia", 4};
    case 'Y': return {"Australia", 8};
    default: return {nullptr, 8};
  }
}

}  // namespace

// A letter without a name is shown by its value: 'B' is 66, so the untranslated result is "Unknown
// (66)".
std::string country_name(uint8_t letter, const Translator& translate) {
  const Country c = country_of(letter);
  if (c.name) return tr(translate, c.name);
  // The number goes where the (translated) text has "%d"; the text itself
  // is never a format.
  std::string text = tr(translate, "Unknown (%d)");
  // A translation that lacks the placeholder is returned as it is, without the number.
  const size_t at = text.find("%d");
  if (at == std::string::npos) return text;
  return text.replace(at, 2, std::to_string(int(letter)));
}

int country_icon(uint8_t letter) { return country_of(letter).icon; }

// The result is also the key for database lookups, so its format must not change. It is always 21
// characters long: two groups of eight digits, two dashes, a C and two digits.
std::string record_header_code(const RomRecord& r) {
  char text[32];
  std::snprintf(text, sizeof text, "%08X-%08X-C%02X", r.crc1, r.crc2, unsigned(r.country));
  return text;
}

std::string size_text(int32_t size) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MBit", double(size) / 131072.0);
  return text;
}

// Sorting, the list view and the exported text all go through here, so a record sorts by the text
// that is shown for it, apart from the size column.
std::string column_text(const RomRecord& r, int column, const Translator& translate) {
  switch (column) {
    case kColumnGoodName: return r.good_name.empty() ? r.internal_name : r.good_name;
    case kColumnInternalName: return r.internal_name;
    case kColumnCountry: return country_name(r.country, translate);
    case kColumnSize: return size_text(r.size);
    case kColumnComments: return r.comment;
    case kColumnFileName: return r.path;
    case kColumnMd5: return r.md5;
    default: return {};
  }
}

void sort_records(std::vector<RomRecord>& records, int column, bool ascending,
                  const Translator& translate) {
  // Negative: a before b.
  auto compare = [&](const RomRecord& a, const RomRecord& b) -> int64_t {
    // Sizes are compared as numbers, since as text "128.0 MBit" would come before "64.0 MBit".
    // Widening to 64 bits first keeps the difference from overflowing.
    if (column == kColumnSize) return int64_t(a.size) - int64_t(b.size);
    // Both texts are built anew for each comparison, including the translation of the country
    // name.
    const std::string x = column_text(a, column, translate), y = column_text(b, column, translate);
    if (iless(x, y)) return -1;
    return iless(y, x) ? 1 : 0;
  };
  // Descending tests for > 0 instead of negating the ascending test: equal records must give false
  // both ways, or the ordering would be invalid for stable_sort and ties would lose their order.
  std::stable_sort(records.begin(), records.end(), [&](const RomRecord& a, const RomRecord& b) {
    return ascending ? compare(a, b) < 0 : compare(a, b) > 0;
  });
}

std::vector<unsigned char> cache_bytes(const std::vector<RomRecord>& records) {
  size_t count = 0;
  // The comparison adds 1 or 0. It must stay the same test as the skip in the loop below, because
  // the count sizes the buffer that loop fills.
  for (const RomRecord& r : records) count += r.path.size() <= kCachePathMax;
  // The zero fill supplies the terminators put_text leaves out and the bytes between fields.
  std::vector<unsigned char> out(4 + count * kCacheRecordSize, 0);
  put_le32(out.data(), uint32_t(count));
  unsigned char* p = out.data() + 4;
  for (const RomRecord& r : records) {
    if (r.path.size() > kCachePathMax) continue;
    put_text(p + kOffPath, kCachePathField, r.path);
    put_text(p + kOffInternal, kCacheInternalNameField, r.internal_name);
    put_text(p + kOffGood, kCacheGoodNameField, r.good_name);
    put_text(p + kOffComment, kCacheCommentField, r.comment);
    put_le32(p + kOffSize, uint32_t(r.size));
    p[kOffCountry] = r.country;
    put_le32(p + kOffCrc1, r.crc1);
    put_le32(p + kOffCrc2, r.crc2);
    put_text(p + kOffMd5, kCacheMd5Field, r.md5);
    p += kCacheRecordSize;
  }
  return out;
}

// Parses into a local vector and moves it to out at the end, so a failure leaves out untouched.
bool parse_cache(const unsigned char* data, size_t size, std::vector<RomRecord>& out,
                 std::string& error) {
  if (size < 4) {
    error = "it is too short to hold the record count";
    return false;
  }
  const uint32_t count = get_le32(data);
  const size_t present = (size - 4) / kCacheRecordSize;
  // The count must match the data exactly, with no bytes left over: two records need 4 + 2 * 1624
  // = 3252 bytes. Checking before the vector is made also keeps a damaged count from asking for a
  // huge allocation.
  if (count != present || (size - 4) % kCacheRecordSize != 0) {
    error = "it says " + std::to_string(count) + " records but holds " + std::to_string(size - 4) +
            " bytes of records";
    return false;
  }
  std::vector<RomRecord> records(count);
  const unsigned char* p = data + 4;
  for (RomRecord& r : records) {
    r.path = get_text(p + kOffPath, kCachePathField);
    r.internal_name = get_text(p + kOffInternal, kCacheInternalNameField);
    r.good_name = get_text(p + kOffGood, kCacheGoodNameField);
    r.comment = get_text(p + kOffComment, kCacheCommentField);
    r.size = int32_t(get_le32(p + kOffSize));
    r.country = p[kOffCountry];
    r.crc1 = get_le32(p + kOffCrc1);
    r.crc2 = get_le32(p + kOffCrc2);
    r.md5 = get_text(p + kOffMd5, kCacheMd5Field);
    p += kCacheRecordSize;
  }
  out = std::move(records);
  return true;
}

std::string rom_list_text(const std::vector<RomRecord>& records) {
  std::string text = "Tarvane  0.5\n" + std::string(72, '-') + "\n";
  for (const RomRecord& r : records) {
    std::string name = column_text(r, kColumnGoodName);
    // Short names are padded to 60 characters so the paths line up; longer ones are kept whole and
    // push their path to the right.
    if (name.size() < 60) name.resize(60, ' ');
    text += name + " " + r.path + "\n";
  }
  return text;
}

// A blank is only remembered when white space is met and is written just before the next visible
// character. Leading blanks are dropped because out is still empty, trailing ones because nothing
// follows: " A \t B " becomes "A B".
std::string& normalise_rom_section(std::string& name) {
  std::string out;
  bool blank = false;
  for (char c : name) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
      blank = !out.empty();
      continue;
    }
    if (blank) out.push_back(' ');
    blank = false;
    out.push_back(c);
  }
  name = std::move(out);
  return name;
}

// ---- the list-wide digest's thread -----------------------------------------

CatalogueDigest::~CatalogueDigest() { stop(); }

// A thread that has finished its work stays joinable until it is joined, so this is needed even
// when running_ is false.
void CatalogueDigest::join() {
  if (thread_.joinable()) thread_.join();
}

// Jobs and callbacks are moved into the thread's function, so the caller need not keep them alive.
// The object itself must outlive the thread, which the destructor sees to.
bool CatalogueDigest::start(std::vector<DigestJob> jobs, DigestCallbacks cb) {
  if (running_.load()) return false;
  // The previous run may have ended without being joined, and assigning to a joinable std::thread
  // would terminate the program.
  join();
  stop_.store(false);
  // Set before the thread starts, so running() is true as soon as start() returns and a quick run
  // cannot have its own reset overwritten.
  running_.store(true);
  thread_ = std::thread([this, jobs = std::move(jobs), cb = std::move(cb)] {
    size_t number = 0;
    for (const DigestJob& job : jobs) {
      // The stop request is looked at between jobs, so a stop waits until the current file is
      // through.
      if (stop_.load()) break;
      // The number given to the record callback counts from 1, unlike job.index.
      ++number;
      if (cb.record) cb.record(number, job.path);
      std::string md5 = job.md5;
      // A known digest skips reading the file but is still reported, so applying the result can
      // refresh the record's name from the database.
      if (md5.empty()) {
        uint8_t digest[16];
        if (digest_rom_file(job.path, digest, cb.progress) == 0) md5 = md5_text(digest);
      }
      if (cb.result) cb.result(job.index, job.path, md5);
    }
    const bool stopped = stop_.load();
    // Cleared before the finished callback, so code reacting to that callback on another thread is
    // not refused by start(); start() then waits in join() until the callback has returned.
    running_.store(false);
    if (cb.finished) cb.finished(stopped);
  });
  return true;
}

void CatalogueDigest::stop() {
  stop_.store(true);
  join();
}

// ---- the catalogue -----------------------------------------------------------

RomCatalogue::RomCatalogue(std::string dir, Settings& s) : dir_(std::move(dir)), settings_(s) {}

std::string RomCatalogue::directory_list_path() const {
  return join_path(dir_.empty() ? program_dir() : dir_, "tarvane.cch");
}
std::string RomCatalogue::cache_path() const {
  return join_path(dir_.empty() ? program_dir() : dir_, "tarvane.cache");
}
std::string RomCatalogue::rom_settings_path() const {
  return join_path(dir_.empty() ? program_dir() : dir_, "romsettings.ini");
}

// A failed read_cache leaves the records alone, so they are emptied here before the scan appends
// to them. The scan does not sort, because the sort at the end serves both paths.
void RomCatalogue::open_catalogue() {
  read_directory_list();
  if (!read_cache()) {
    records_.clear();
    selected_ = -1;
    notify_reset();
    scan_directories(directories_, false);
    show_total();
  }
  sort();
}

void RomCatalogue::scan_directory(const std::string& dir, bool sort_afterwards) {
  scan_directories({dir}, sort_afterwards);
}

// Runs on the calling thread and appends to the records already there; callers that want a fresh
// list clear it first.
void RomCatalogue::scan_directories(const std::vector<std::string>& dirs, bool sort_afterwards) {
  // The files are found first, so the progress has a total.
  std::vector<std::string> files;
  for (const std::string& dir : dirs) {
    // The visited list starts anew for each listed directory. Where two of them overlap during a
    // recursive scan, listed_ keeps a file from being added twice.
    std::vector<std::pair<uint64_t, uint64_t>> visited;
    collect_files(dir, visited, files);
  }
  // Seeded with the paths already in the list, so scanning a directory again with Recursion adds
  // only new files. Without Recursion the set stays empty and add_file does not consult it.
  listed_.clear();
  if (settings_.recursion.get())
    for (const RomRecord& r : records_) listed_.insert(to_lower_ascii(r.path));
  if (scan_progress_ && !files.empty()) scan_progress_(0, files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    add_file(files[i]);
    if (scan_progress_) scan_progress_(i + 1, files.size());
  }
  listed_.clear();
  // Clears the "Adding ROM to list" message left by the last file added.
  ui().status_text(kMessagePart, "");
  if (sort_afterwards) sort();
  // Written after the optional sort, so the cache takes over the order the records have at that
  // point.
  write_cache();
}

void RomCatalogue::collect_files(const std::string& dir,
                                 std::vector<std::pair<uint64_t, uint64_t>>& visited,
                                 std::vector<std::string>& files) const {
  // A directory reached twice (through a link back up the tree) is scanned
  // once, so a recursive scan always ends.
  struct stat st;
  // stat follows links, so a link and its target give the same device and inode pair. When it
  // fails, the listing is still tried and reports the error itself.
  if (stat(dir.c_str(), &st) == 0) {
    const std::pair<uint64_t, uint64_t> id{uint64_t(st.st_dev), uint64_t(st.st_ino)};
    if (std::find(visited.begin(), visited.end(), id) != visited.end()) return;
    visited.push_back(id);
  }
  std::vector<DirEntry> entries;
  if (const std::error_code ec = list_directory(dir, "*.*", entries)) {
    log_line(LogLevel::Error, "Could not read the ROM directory " + dir + ": " + ec.message());
    // A listing that failed part way still yields the entries it did return.
    if (entries.empty()) return;
  }
  const bool recursive = settings_.recursion.get() != 0;
  for (const DirEntry& e : entries) {
    const std::string path = join_path(dir, e.name);
    if (e.is_directory) {
      if (recursive) collect_files(path, visited, files);
      continue;
    }
    files.push_back(path);
  }
}

// Appends one record built from the image header alone; the MD5 stays empty because computing it
// would mean reading the whole file.
void RomCatalogue::add_file(const std::string& path) {
  const bool recursive = settings_.recursion.get() != 0;
  if (recursive && listed_.count(to_lower_ascii(path))) return;
  RomHeaderStart header{};
  const int32_t size = read_rom_header_only(path, header);
  // Results of 10 or less give no record, and the file is passed over without a message.
  if (size <= 10) return;
  RomRecord r;
  r.path = path;
  // Texts are cut one short of the field width, leaving room for the zero, so a record reads back
  // from the cache just as it was listed.
  r.internal_name = cut(header_internal_name(header.bytes), kCacheInternalNameField - 1);
  r.country = header_country_letter(header.bytes);
  r.crc1 = header_crc1(header.bytes);
  r.crc2 = header_crc2(header.bytes);
  r.size = size;
  // Needs crc1, crc2 and country to be filled in already. With no MD5 yet, this code is what the
  // name and comment are looked up by.
  const std::string code = record_header_code(r);
  r.good_name = cut(good_name_by_header_code(code), kCacheGoodNameField - 1);
  r.comment = cut(rom_comment(r.md5, code), kCacheCommentField - 1);
  // Must come before the move below, which empties r.path.
  if (recursive) listed_.insert(to_lower_ascii(r.path));
  records_.push_back(std::move(r));
  changed_ = true;
  // Called after the append, so the listener can already read the record at that index.
  if (listener_.added) listener_.added(records_.size() - 1);
  show_total();
  ui().status_text(kMessagePart, "Adding ROM to list: " + path);
}

void RomCatalogue::show_total() const {
  ui().status_text(kTotalPart, tr(translate_, "Total ROMs") + ": " + std::to_string(records_.size()));
}

// The selected path is copied first, because the pointer from selected_record dies with the
// records.
void RomCatalogue::refresh_catalogue() {
  const RomRecord* r = selected_record();
  const std::string selected_path = r ? r->path : std::string();
  std::remove(cache_path().c_str());
  // Saved before it is read back below, so directories added or removed in memory survive the
  // refresh.
  write_directory_list();
  records_.clear();
  selected_ = -1;
  changed_ = true;
  notify_reset();
  read_directory_list();
  scan_directories(directories_, false);
  show_total();
  // Done before sort(), which carries the selection on to the record's new place.
  reselect(selected_path);
  sort();
}

// The selection is remembered by path because a successful read_cache replaces the records and
// clears it.
void RomCatalogue::reload_catalogue() {
  const RomRecord* r = selected_record();
  const std::string selected_path = r ? r->path : std::string();
  write_cache();
  read_cache();
  reselect(selected_path);
  sort();
}

void RomCatalogue::reselect(const std::string& path) {
  if (path.empty()) return;
  const int i = find_path(0, path);
  if (i >= 0) selected_ = i;
}

// Tries the given index first, which is right as long as the list has not moved, then searches
// from the start. Paths are compared exactly, case included; -1 means the file is no longer
// listed.
int RomCatalogue::find_path(size_t index, const std::string& path) const {
  if (index < records_.size() && records_[index].path == path) return int(index);
  for (size_t i = 0; i < records_.size(); ++i)
    if (records_[i].path == path) return int(i);
  return -1;
}

bool RomCatalogue::add_directory(const std::string& path) {
  for (const std::string& d : directories_)
    if (iequals(d, path)) return false;
  directories_.push_back(path);
  return true;
}

// Returns straight after the erase, which invalidates the iterator. One removal is enough, since
// add_directory lets no second spelling of a path in.
bool RomCatalogue::remove_directory(const std::string& path) {
  for (auto it = directories_.begin(); it != directories_.end(); ++it) {
    if (iequals(*it, path)) {
      directories_.erase(it);
      return true;
    }
  }
  return false;
}

// The list is cleared first, so a missing file leaves it empty. Lines go through add_directory,
// which drops duplicates.
void RomCatalogue::read_directory_list() {
  directories_.clear();
  std::vector<unsigned char> data;
  std::string error;
  const std::string path = directory_list_path();
  const GzipRead r = gzip_read_file(path, data, error);
  if (r == GzipRead::Missing) return;
  if (r == GzipRead::Damaged)
    log_line(LogLevel::Error, "The ROM directory list " + path + " is damaged (" + error +
                                  "); only the directories before the damage are used");
  // One directory per line; a line cut short by damage is not used.
  size_t start = 0;
  for (size_t i = 0; i < data.size(); ++i) {
    if (data[i] != '\n') continue;
    std::string line(reinterpret_cast<const char*>(data.data()) + start, i - start);
    start = i + 1;
    // Accepts lines ending in CR LF as well, and the cut at a zero byte below keeps padding out of
    // the path.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line = line.substr(0, line.find('\0'));
    if (!line.empty()) add_directory(line);
  }
  // The last line may lack its newline, but it counts only when the file was read whole: "/a\n/b"
  // gives both directories when intact and just "/a" when damaged.
  if (r == GzipRead::Ok && start < data.size()) {
    std::string line(reinterpret_cast<const char*>(data.data()) + start, data.size() - start);
    line = line.substr(0, line.find('\0'));
    if (!line.empty()) add_directory(line);
  }
}

bool RomCatalogue::write_directory_list() const {
  std::string text;
  for (const std::string& d : directories_) text += d + "\n";
  std::vector<unsigned char> packed;
  if (!gzip_compress(text.data(), text.size(), packed)) return false;
  return write_file_atomic(directory_list_path(), packed);
}

// changed_ is cleared only after the file has been written, so a failed write leaves the list
// marked as it was.
bool RomCatalogue::write_cache() {
  const std::vector<unsigned char> plain = cache_bytes(records_);
  std::vector<unsigned char> packed;
  if (!gzip_compress(plain.data(), plain.size(), packed)) return false;
  if (!write_file_atomic(cache_path(), packed)) {
    log_line(LogLevel::Error, "Could not write the ROM list cache " + cache_path());
    return false;
  }
  changed_ = false;
  return true;
}

bool RomCatalogue::read_cache() {
  std::vector<unsigned char> data;
  std::string error;
  const std::string path = cache_path();
  const GzipRead r = gzip_read_file(path, data, error);
  // A missing cache is normal on a first start and is not logged, unlike a damaged one.
  if (r == GzipRead::Missing) return false;
  std::vector<RomRecord> records;
  // parse_cache runs only when the file unpacked properly, so error holds the reason from
  // whichever step failed.
  if (r == GzipRead::Damaged || !parse_cache(data.data(), data.size(), records, error)) {
    log_line(LogLevel::Error, "The ROM list cache " + path + " is damaged (" + error +
                                  "); the ROM directories are scanned again");
    return false;
  }
  records_ = std::move(records);
  // The old index would point at an unrelated record now; callers that want the selection kept
  // restore it by path.
  selected_ = -1;
  changed_ = false;
  notify_reset();
  show_total();
  return true;
}

std::vector<int> RomCatalogue::shown_columns() const {
  std::vector<int> out;
  for (int c = 0; c < kRomBrowserColumns; ++c)
    if (settings_.column_shown[size_t(c)].get()) out.push_back(c);
  return out;
}

std::string RomCatalogue::column_title(int column) const {
  if (column < 0 || column >= kRomBrowserColumns) return {};
  return tr(translate_, kRomBrowserColumnKeys[column]);
}

std::string RomCatalogue::text(size_t index, int column) const {
  return index < records_.size() ? column_text(records_[index], column, translate_) : std::string();
}

// An index past the end gets flag 8, the same one letters without a name have.
int RomCatalogue::icon(size_t index) const {
  return index < records_.size() ? country_icon(records_[index].country) : 8;
}

// A column number out of range in the settings falls back to 0, the good name column.
int RomCatalogue::sort_column() const {
  const int c = settings_.sort_column.get();
  return c >= 0 && c < kRomBrowserColumns ? c : 0;
}

// The value must be exactly "ASC"; anything else sorts descending.
bool RomCatalogue::sort_ascending() const { return settings_.sort_method.get() == "ASC"; }

void RomCatalogue::sort() {
  // The selection follows its record.
  std::string selected_path;
  if (const RomRecord* r = selected_record()) selected_path = r->path;
  sort_records(records_, sort_column(), sort_ascending(), translate_);
  selected_ = -1;
  if (!selected_path.empty())
    for (size_t i = 0; i < records_.size(); ++i)
      if (records_[i].path == selected_path) selected_ = int(i);
  // Sent even when the order came out the same, so callers of sort() need no reset of their own.
  notify_reset();
}

// With the size column sorted ascending, a second click on it gives descending; a click on the
// country column then sorts that descending too, as the method is left alone.
void RomCatalogue::click_column(int column) {
  if (column < 0 || column >= kRomBrowserColumns) return;
  if (column == sort_column())
    settings_.sort_method.set(sort_ascending() ? "DESC" : "ASC");
  else
    settings_.sort_column.set(column);
  sort();
}

void RomCatalogue::select(int index) {
  selected_ = index >= 0 && size_t(index) < records_.size() ? index : -1;
}

// Needs no upper bound check: select() stores only valid indexes, and the selection is reset
// whenever records are emptied or replaced. The pointer holds until the list next changes.
const RomRecord* RomCatalogue::selected_record() const {
  return selected_ >= 0 ? &records_[size_t(selected_)] : nullptr;
}

// Replaces whatever name the record had, including one found by header code; without a match the
// internal name with the suffix takes its place.
void RomCatalogue::name_from_md5(RomRecord& r) {
  std::string name;
  if (good_name_by_md5(r.md5, name))
    r.good_name = cut(name, kCacheGoodNameField - 1);
  else
    r.good_name = cut(r.internal_name + kNotFoundSuffix, kCacheGoodNameField - 1);
}

// The common path for storing a digest: it renames the record, marks the list as changed and tells
// the listener. It does not sort again, so the row stays where it is.
void RomCatalogue::set_record_md5(size_t index, const std::string& md5) {
  if (index >= records_.size()) return;
  RomRecord& r = records_[index];
  r.md5 = cut(md5, kCacheMd5Field - 1);
  name_from_md5(r);
  changed_ = true;
  notify_changed(index);
}

void RomCatalogue::set_loaded_md5(const std::string& path, const std::string& md5) {
  // An empty text is no digest, and storing it would rename the records as not found.
  if (md5.empty()) return;
  for (size_t i = 0; i < records_.size(); ++i)
    if (records_[i].path == path) set_record_md5(i, md5);
}

void RomCatalogue::set_selected_md5(const std::string& md5) {
  if (selected_ >= 0) set_record_md5(size_t(selected_), md5);
}

// An index past the end gives empty texts. The comment is looked up in the database again, not
// taken from the record, so header_code has to be filled in first.
RomProperties RomCatalogue::properties(size_t index) const {
  RomProperties p;
  if (index >= records_.size()) return p;
  const RomRecord& r = records_[index];
  p.path = r.path;
  p.good_name = r.good_name;
  p.internal_name = r.internal_name;
  p.size = size_text(r.size);
  p.country = country_name(r.country, translate_);
  p.header_code = record_header_code(r);
  p.md5 = r.md5;
  p.comment = rom_comment(r.md5, p.header_code);
  return p;
}

// Reads the file on the calling thread and returns when it is done. On failure md5 and good_name
// keep what the caller had in them.
bool RomCatalogue::calculate_digest(size_t index, std::string& md5, std::string& good_name,
                                    const std::function<void(int)>& progress) {
  if (index >= records_.size()) return false;
  uint8_t digest[16];
  const int r = progress ? digest_rom_file(records_[index].path, digest, progress)
                         : digest_rom_file(records_[index].path, digest);
  if (r != 0) return false;
  md5 = md5_text(digest);
  good_name = apply_calculated_digest(index, records_[index].path, md5);
  return true;
}

// The name is looked up apart from the record, so the dialog gets its answer even when the file
// has left the list.
std::string RomCatalogue::apply_calculated_digest(size_t index, const std::string& path,
                                                  const std::string& md5) {
  std::string good_name;
  if (!good_name_by_md5(md5, good_name)) good_name = kGoodNameNotFound;
  const int i = find_path(index, path);
  if (i >= 0) set_record_md5(size_t(i), md5);
  return good_name;
}

bool RomCatalogue::set_comment(size_t index, std::string_view text) {
  if (index >= records_.size() || text.empty()) return false;
  RomRecord& r = records_[index];
  // Cut at the first zero byte, then to 127 characters, which fits the 327-byte cache field with
  // room to spare.
  const std::string comment = cut(text.substr(0, text.find('\0')), kPropertiesCommentMax);
  const bool stored = set_rom_comment(r.md5, record_header_code(r), comment);
  // The record takes the comment even when the database could not store it; the return value tells
  // the caller about that.
  r.comment = comment;
  changed_ = true;
  notify_changed(index);
  return stored;
}

// The name is taken by value because it is normalised in place, the same way as when saving, so
// both sides use the same section name.
RomPluginChoices read_rom_plugin_choices(const std::string& ini_path, std::string internal_name) {
  RomPluginChoices c;
  normalise_rom_section(internal_name);
  if (internal_name.empty()) return c;
  IniFile ini;
  ini.load(ini_path);
  c.graphics = ini.get_string(internal_name, "Graphics", "", kPluginNameMax);
  c.input = ini.get_string(internal_name, "Input", "", kPluginNameMax);
  c.sound = ini.get_string(internal_name, "Sound", "", kPluginNameMax);
  c.rsp = ini.get_string(internal_name, "RSP", "", kPluginNameMax);
  return c;
}

void install_rom_plugin_choices_hook(const std::string& ini_path) {
  // The path is captured by value, since the hook outlives this call and runs on another thread.
  // It touches no catalogue object, so it needs no lock on the records.
  rom_plugin_choices_hook = [ini_path](const std::string& internal_name) {
    const RomPluginChoices c = read_rom_plugin_choices(ini_path, internal_name);
    std::array<std::string, 4> names;
    // Filled by slot constant, so the result does not rely on the order of the members in
    // RomPluginChoices.
    names[SLOT_GFX] = c.graphics;
    names[SLOT_INPUT] = c.input;
    names[SLOT_AUDIO] = c.sound;
    names[SLOT_RSP] = c.rsp;
    return names;
  };
}

RomPluginChoices RomCatalogue::rom_plugin_choices(std::string internal_name) const {
  return read_rom_plugin_choices(rom_settings_path(), std::move(internal_name));
}

bool RomCatalogue::save_rom_plugin_choices(const RomPluginChoices& names,
                                           std::string internal_name) const {
  normalise_rom_section(internal_name);
  // Lines before the first section are never found: a blank name has no
  // section of its own.
  if (internal_name.empty()) return false;
  const std::string path = rom_settings_path();
  IniFile ini;
  // Saving writes the whole file, so going on after failing to read an existing one would lose the
  // choices of other ROMs. A file that does not exist yet is fine and is created by the save.
  if (!ini.load(path) && access(path.c_str(), F_OK) == 0) {
    log_line(LogLevel::Error, "Could not read " + path + "; the plug-in choices are not saved");
    return false;
  }
  ini.set_string(internal_name, "Graphics", cut(names.graphics, kPluginNameMax));
  ini.set_string(internal_name, "Input", cut(names.input, kPluginNameMax));
  ini.set_string(internal_name, "Sound", cut(names.sound, kPluginNameMax));
  ini.set_string(internal_name, "RSP", cut(names.rsp, kPluginNameMax));
  return ini.save(path);
}

// Paths and digests are copied, so the digest thread never reads records_ while the window thread
// sorts or rescans it.
std::vector<DigestJob> RomCatalogue::digest_jobs() const {
  std::vector<DigestJob> jobs;
  for (size_t i = 0; i < records_.size(); ++i) jobs.push_back({i, records_[i].path, records_[i].md5});
  return jobs;
}

void RomCatalogue::apply_digest(size_t index, const std::string& path, const std::string& md5) {
  // The list may have been sorted or rescanned since the job was made.
  const int i = find_path(index, path);
  // A file that could not be read keeps its name: it is not a ROM the
  // database lacks.
  if (i < 0 || md5.empty()) return;
  set_record_md5(size_t(i), md5);
}
