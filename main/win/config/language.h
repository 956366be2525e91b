// User-interface languages. Every text is written in English in the program
// and translated when shown. Languages come from "*.lng" files in the
// "lang" directory; each section of such a file is one language, named by
// the section, whose keys are English texts and whose values are their
// translations. English needs no file.
#pragma once
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "main/win/config/commands.h"
#include "platform/ini_file.h"

struct LanguageEntry {
  std::string file;  // full path of the language file
  std::string name;  // section name
  bool operator==(const LanguageEntry&) const = default;
};

struct LanguageInfo {
  std::string author;         // "Translation Author"
  std::string version;        // "Version"
  std::string creation_date;  // "Creation Date"
};

// Longest translation returned, in characters.
constexpr size_t kTranslationMax = 199;

// Labels of the "Language Information" dialog (themselves translated).
inline constexpr const char* kLanguageInfoTitle = "Language Information Dialog";
inline constexpr const char* kLanguageInfoAuthorLabel = "Translation Author TEXT";
inline constexpr const char* kLanguageInfoVersionLabel = "Version TEXT";
inline constexpr const char* kLanguageInfoDateLabel = "Creation Date TEXT";

class Languages {
 public:
  // Lists the "*.lng" files of `dir` (any letter case, files only, sorted
  // by name) and appends one entry per section, in file order. A missing
  // directory gives no entries. Clears the current language.
  void discover(const std::string& dir);
  std::vector<LanguageEntry> entries() const;

  // Makes the first entry named `name` (any letter case) current and reads
  // its file. False, with no language current, when there is none; then
  // every text stays English.
  bool select(const std::string& name);
  // The current entry's name, "" while the built-in English is used.
  std::string current_name() const;

  // The current language's value for `text`, cut to 199 characters; `text`
  // itself when the key is missing or no language is current.
  std::string translate(std::string_view text) const;
  // The information keys of the current language ("" each without one).
  LanguageInfo info() const;

  // The "Language" submenu: "English" (10000), then every entry not named
  // "English", 10001, 10002, ... in list order (up to 10100). The current
  // language's item is checked; "English" when none is current.
  std::vector<MenuItem> menu() const;
  // The item text for a command 10000-10100 of that menu.
  std::optional<std::string> name_for_command(int command) const;

 private:
  mutable std::mutex m_;
  std::vector<LanguageEntry> entries_;
  int current_ = -1;
  IniFile current_file_;
};

extern Languages languages;

// languages.translate(text).
std::string translate(std::string_view text);
// Discovers the program's "lang" directory and selects the `Default`
// language of the settings.
void init_languages();
// Commands 10000-10100: the chosen item's text becomes `Default` and the
// matching entry current. False for other commands.
bool select_language_command(int command);
