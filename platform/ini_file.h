// INI profile files with the lookup and update rules of the Windows profile
// functions, used for the settings file, language files and per-ROM files.
//
// Reading:
//  - "[name]" starts a section; "key=value" lines are entries; lines whose
//    first non-blank character is ';' and lines without '=' are ignored
//    (kept in the file, never found). Lines before the first section are
//    kept and never found.
//  - Section and key names match whatever their letter case; blanks around
//    names and values are ignored. A value enclosed in a pair of double (or
//    single) quotes loses the quotes.
//  - When a section or a key appears twice, the first one wins.
//  - LF and CRLF line ends are both read; a leading UTF-8 byte-order mark is
//    skipped (and kept on save).
// Writing updates the first matching entry in place, appends a new key after
// the last entry of its section, and appends a new section at the end of
// the file; every other line keeps its text and place. Files are written with
// CRLF line ends through write_file_atomic.
//
// Names and values are byte strings; CR and LF inside a name or value given
// to a setter become blanks so that a value can never add lines.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class IniFile {
 public:
  static constexpr size_t kNoLimit = std::string::npos;

  IniFile() = default;
  static IniFile parse(std::string_view text);
  // Replaces the contents with the file's. False when the file cannot be
  // read (the object is then empty, as for a missing file).
  bool load(const std::string& path);
  // Writes the whole file atomically; false (with one stderr line) on failure.
  bool save(const std::string& path) const;
  // The file text as save() writes it.
  std::string text() const;

  // Section names in file order, each once (the first spelling).
  std::vector<std::string> section_names() const;
  bool has_section(std::string_view section) const;
  // Keys of a section in file order, each once.
  std::vector<std::string> keys(std::string_view section) const;
  // (key, value) pairs of a section in file order, first occurrences only.
  std::vector<std::pair<std::string, std::string>> entries(std::string_view section) const;

  // The value, or null when the section or key is missing.
  const std::string* find(std::string_view section, std::string_view key) const;
  // GetPrivateProfileString: the value, or `def` when missing, cut to at
  // most `max_chars` characters (the caller's buffer size minus one).
  std::string get_string(std::string_view section, std::string_view key, std::string_view def = {},
                         size_t max_chars = kNoLimit) const;
  // GetPrivateProfileInt: `def` when the key is missing or its value empty;
  // otherwise an optional '+' or '-' and the leading decimal digits (0 when
  // there are none), wrapping modulo 2^32 like the 32-bit original.
  int get_int(std::string_view section, std::string_view key, int def) const;

  void set_string(std::string_view section, std::string_view key, std::string_view value);
  void set_int(std::string_view section, std::string_view key, int value);  // written with "%d"
  // Removes the first matching entry / the first matching section with all
  // its lines. False when there was none.
  bool remove_key(std::string_view section, std::string_view key);
  bool remove_section(std::string_view section);

  // Parses an integer with the get_int rules (def for an empty text).
  static int parse_int(std::string_view text, int def);

 private:
  struct Line {
    std::string raw;    // the text as in the file, without line end
    std::string key;    // trimmed key (entries only)
    std::string value;  // trimmed, unquoted value (entries only)
    bool entry = false;
  };
  struct Section {
    std::string name;    // trimmed name ("" for the lines before the first section)
    std::string header;  // the header line as in the file
    std::vector<Line> lines;
    std::unordered_map<std::string, size_t> index;  // lower-case key -> first entry line
    void reindex();
  };

  const Section* find_section(std::string_view name) const;
  Section* find_section(std::string_view name);
  void reindex();

  std::vector<Section> sections_{1};  // sections_[0] holds the lines before the first header
  std::unordered_map<std::string, size_t> section_index_;  // lower-case name -> first section
  bool bom_ = false;
};
