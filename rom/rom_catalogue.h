// The ROM browser's catalogue: the ROM directories and their list file
// "tarvane.cch", the scan that reads each image's header, the list records
// and their cache "tarvane.cache", the columns with their texts and sort
// order, the data of the ROM properties dialog, the per-ROM plug-in file
// "romsettings.ini" and the list-wide digest. No user interface: the shell
// shows the records and calls these operations on its window thread.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <vector>

#include "settings/settings.h"

// One listed image. Texts are cut to their cache field widths when filled.
struct RomRecord {
  std::string path;
  std::string internal_name;  // the header's 20 bytes up to the first zero
  std::string good_name;      // from the database; empty when unknown
  std::string comment;
  int32_t size = 0;           // file size in bytes
  uint8_t country = 0;        // header byte 0x3E
  uint32_t crc1 = 0, crc2 = 0;
  std::string md5;            // 32 hex digits; empty until a digest was computed
};

// The cache record: fixed fields, little-endian numbers, zero-terminated texts.
constexpr size_t kCacheRecordSize = 1624;
constexpr size_t kCachePathField = 520;
constexpr size_t kCachePathMax = kCachePathField - 1;  // longer paths are listed, not cached
constexpr size_t kCacheInternalNameField = 22;
constexpr size_t kCacheGoodNameField = 703;
constexpr size_t kCacheCommentField = 327;
constexpr size_t kCacheMd5Field = 36;
// Longest comment the properties dialog takes.
constexpr size_t kPropertiesCommentMax = 127;

enum RomColumn {
  kColumnGoodName, kColumnInternalName, kColumnCountry, kColumnSize,
  kColumnComments, kColumnFileName, kColumnMd5,
};

// Texts shown to the user pass through this (the language file); the
// catalogue works without one.
using Translator = std::function<std::string(std::string_view)>;

// The country name of a letter, translated ("Unknown (%d)" for letters
// without a name), and the index of its flag among the 11 small flags.
std::string country_name(uint8_t letter, const Translator& translate = {});
int country_icon(uint8_t letter);

// "%08X-%08X-C%02X" from the record's CRC1, CRC2 and country letter.
std::string record_header_code(const RomRecord& r);
// The size as "%.1f MBit" (size / 131072).
std::string size_text(int32_t size);
// The text of a column (the good name column falls back to the internal
// name when the good name is empty).
std::string column_text(const RomRecord& r, int column, const Translator& translate = {});

// Sorts by a column: texts compared without regard to case (the country by
// its translated name), the size by bytes; descending reverses. Records
// that compare equal keep their order.
void sort_records(std::vector<RomRecord>& records, int column, bool ascending,
                  const Translator& translate = {});

// The cache contents before compression: the record count, then the
// records. Records whose path is too long for the field are left out.
std::vector<unsigned char> cache_bytes(const std::vector<RomRecord>& records);
// Reads those contents; false (with the reason) when the count disagrees
// with the data. Text fields are read up to their zero or their end.
bool parse_cache(const unsigned char* data, size_t size, std::vector<RomRecord>& out,
                 std::string& error);

// "romlist.txt": the title line "Tarvane  0.5", a dashed line, then one
// "%-60s %s" line per record (the "Good Name" column's text, the path).
std::string rom_list_text(const std::vector<RomRecord>& records);

// "romsettings.ini": four plug-in display names per internal name.
struct RomPluginChoices {
  std::string graphics, input, sound, rsp;
  bool operator==(const RomPluginChoices&) const = default;
};
constexpr size_t kPluginNameMax = 100;
// Blanks at both ends removed, inner runs of white space made one blank;
// done in place, and the result returned.
std::string& normalise_rom_section(std::string& internal_name);

// The choices of one ROM in a "romsettings.ini"; empty names when absent.
RomPluginChoices read_rom_plugin_choices(const std::string& ini_path, std::string internal_name);
// Lets the plug-in host take the per-ROM choices of that file when a run
// starts (on the emulation thread: only the file is read).
void install_rom_plugin_choices_hook(const std::string& ini_path);

// Progress and results of the list-wide digest. Every callback runs on the
// digest's own thread: the shell forwards them to its window thread, which
// alone touches the records (RomCatalogue::apply_digest).
struct DigestCallbacks {
  std::function<void(size_t number, const std::string& path)> record;  // starts record `number`
  std::function<void(int percent)> progress;                           // of the current file
  // md5 is the record's digest, empty when the file could not be read.
  std::function<void(size_t index, const std::string& path, const std::string& md5)> result;
  std::function<void(bool stopped)> finished;
};

struct DigestJob {
  size_t index;      // the record's place when the job was made
  std::string path;
  std::string md5;   // known digest (not computed again), or empty
};

// The list-wide digest's thread. One run at a time; the destructor stops
// and joins it. The callbacks must not call start() or stop() (they run on
// the thread those wait for).
class CatalogueDigest {
 public:
  CatalogueDigest() = default;
  ~CatalogueDigest();
  CatalogueDigest(const CatalogueDigest&) = delete;
  CatalogueDigest& operator=(const CatalogueDigest&) = delete;

  // False when a run is still going.
  bool start(std::vector<DigestJob> jobs, DigestCallbacks callbacks);
  // Asks the run to stop after the current file and waits for it.
  void stop();
  bool running() const { return running_.load(); }

 private:
  void join();
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> running_{false};
};

// What the ROM properties dialog shows for a record.
struct RomProperties {
  std::string path, good_name, internal_name, size, country, header_code, md5, comment;
};

class RomCatalogue {
 public:
  // The catalogue's files live in `dir` (the program directory when empty).
  explicit RomCatalogue(std::string dir = {}, Settings& s = settings);

  // The list view follows the records through these (all optional).
  struct Listener {
    std::function<void()> reset;               // everything may have changed
    std::function<void(size_t index)> added;   // a record was appended
    std::function<void(size_t index)> changed; // a record's texts changed
  };
  void set_listener(Listener l) { listener_ = std::move(l); }
  void set_translator(Translator t) { translate_ = std::move(t); }
  const Translator& translator() const { return translate_; }

  std::string directory_list_path() const;  // "tarvane.cch"
  std::string cache_path() const;           // "tarvane.cache"
  std::string rom_settings_path() const;    // "romsettings.ini"

  // At the list's creation: read the directory list and the cache; scan
  // every directory when the cache is missing or damaged; sort.
  void open_catalogue();
  // Adds the ROMs of one directory (and its subdirectories with
  // `Recursion`), sorts when asked, writes the cache.
  void scan_directory(const std::string& dir, bool sort_afterwards);
  // The same for several directories, with one progress count over all.
  void scan_directories(const std::vector<std::string>& dirs, bool sort_afterwards);
  // Called while a scan reads headers: files done of the files found (0
  // before the first). The records may be read from it, not changed.
  void set_scan_progress(std::function<void(size_t done, size_t total)> fn) {
    scan_progress_ = std::move(fn);
  }
  // "Refresh ROM List": delete the cache, write the directory list, empty
  // the list, read the directory list again, rescan, sort. The selected
  // file stays selected when it is listed again.
  void refresh_catalogue();
  // After a column setting changed: write the cache, read it again, sort
  // (the selection kept).
  void reload_catalogue();

  // The directory list (no duplicates without regard to case).
  const std::vector<std::string>& directories() const { return directories_; }
  bool add_directory(const std::string& path);     // false when listed already
  bool remove_directory(const std::string& path);  // false when not listed
  void read_directory_list();
  bool write_directory_list() const;

  bool write_cache();
  // The records differ from the cache last read or written.
  bool changed() const { return changed_; }
  // Replaces the records with the cache's; false when it is missing or
  // damaged (a damaged one is logged), the records are then unchanged.
  bool read_cache();

  const std::vector<RomRecord>& records() const { return records_; }

  // The shown columns in their order, from the settings.
  std::vector<int> shown_columns() const;
  std::string column_title(int column) const;  // translated
  std::string text(size_t index, int column) const;
  int icon(size_t index) const;

  // The sort state of the settings: column and method ("ASC" ascending).
  int sort_column() const;
  bool sort_ascending() const;
  void sort();
  // A click on a column header: the sort column's toggles the method,
  // another column becomes the sort column (ascending kept); then sorts.
  void click_column(int column);

  // The selection, -1 for none.
  void select(int index);
  int selected_index() const { return selected_; }
  const RomRecord* selected_record() const;
  // Stores the MD5 text in the selected record and names it from the
  // database (or "<internal name> (not found in INI file)").
  void set_selected_md5(const std::string& md5);
  void set_record_md5(size_t index, const std::string& md5);
  // A ROM was loaded from `path` with this MD5 text: the records of that
  // file take it and their name from it (the selection may be another ROM).
  void set_loaded_md5(const std::string& path, const std::string& md5);

  // The properties dialog.
  RomProperties properties(size_t index) const;
  // "Calculate": the file's digest into the record. Returns false when the
  // file cannot be read; otherwise md5 and the database's good name, or
  // "(goodname not found in tarvane.ini)".
  bool calculate_digest(size_t index, std::string& md5, std::string& good_name,
                        const std::function<void(int)>& progress = {});
  // The second half of "Calculate" when the digest was computed elsewhere:
  // the record of `path` (at `index` unless the list changed) takes it;
  // returns what the dialog shows as the good name.
  std::string apply_calculated_digest(size_t index, const std::string& path, const std::string& md5);
  // "OK": the comment (cut to 127 characters) into the database entry and
  // the record; nothing when the text is empty. False when not stored.
  bool set_comment(size_t index, std::string_view text);

  RomPluginChoices rom_plugin_choices(std::string internal_name) const;
  bool save_rom_plugin_choices(const RomPluginChoices& names, std::string internal_name) const;

  // The list-wide digest: one job per record, then apply_digest for each
  // result on the window thread.
  std::vector<DigestJob> digest_jobs() const;
  void apply_digest(size_t index, const std::string& path, const std::string& md5);

 private:
  void collect_files(const std::string& dir, std::vector<std::pair<uint64_t, uint64_t>>& visited,
                     std::vector<std::string>& files) const;
  void add_file(const std::string& path);
  int find_path(size_t index, const std::string& path) const;
  void reselect(const std::string& path);
  void show_total() const;
  void name_from_md5(RomRecord& r);
  void notify_reset() const { if (listener_.reset) listener_.reset(); }
  void notify_changed(size_t i) const { if (listener_.changed) listener_.changed(i); }

  std::string dir_;
  Settings& settings_;
  Listener listener_;
  Translator translate_;
  std::vector<std::string> directories_;
  std::vector<RomRecord> records_;
  int selected_ = -1;
  bool changed_ = false;
  std::function<void(size_t, size_t)> scan_progress_;
  std::unordered_set<std::string> listed_;  // lower-case paths, during a recursive scan
};
