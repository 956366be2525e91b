/*
 * Holds the list of languages found on disk and the one file in use, and answers text lookups from
 * it. discover() must come before select(), since it replaces the list and clears the choice.
 * current_ indexes entries_ and current_file_ is the file of that entry, so the three are changed
 * together under m_. With current_ at -1 texts pass through unchanged, which is how the built-in
 * English works.
 */
#include "main/win/config/language.h"

#include "settings/settings.h"
#include "platform/ascii.h"
#include "platform/dir_list.h"
#include "platform/paths.h"

Languages languages;

// Files are read before the lock is taken, so lookups on other threads are not held up by the
// disk; a file that fails to load is skipped.
void Languages::discover(const std::string& dir) {
  std::vector<LanguageEntry> found;
  std::vector<DirEntry> files;
  list_directory(dir, "*.lng", files, ListWhat::Files);
  for (const DirEntry& f : files) {
    IniFile ini;
    std::string path = join_path(dir, f.name);
    if (!ini.load(path)) continue;
    for (std::string& section : ini.section_names()) found.push_back({path, std::move(section)});
  }
  std::lock_guard<std::mutex> l(m_);
  entries_ = std::move(found);
  current_ = -1;
  current_file_ = IniFile();
}

std::vector<LanguageEntry> Languages::entries() const {
  std::lock_guard<std::mutex> l(m_);
  return entries_;
}

bool Languages::select(const std::string& name) {
  std::lock_guard<std::mutex> l(m_);
  // Cleared first, so an unknown name or an unreadable file leaves English and not the former
  // language.
  current_ = -1;
  current_file_ = IniFile();
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (!iequals(entries_[i].name, name)) continue;
    if (!current_file_.load(entries_[i].file)) return false;
    current_ = int(i);
    return true;
  }
  return false;
}

std::string Languages::current_name() const {
  std::lock_guard<std::mutex> l(m_);
  return current_ < 0 ? std::string() : entries_[size_t(current_)].name;
}

std::string Languages::translate(std::string_view text) const {
  std::lock_guard<std::mutex> l(m_);
  if (current_ < 0) return std::string(text);
  const std::string* v = current_file_.find(entries_[size_t(current_)].name, text);
  return v ? v->substr(0, kTranslationMax) : std::string(text);
}

LanguageInfo Languages::info() const {
  std::lock_guard<std::mutex> l(m_);
  LanguageInfo r;
  if (current_ < 0) return r;
  const std::string& section = entries_[size_t(current_)].name;
  r.author = current_file_.get_string(section, "Translation Author", "", kTranslationMax);
  r.version = current_file_.get_string(section, "Version", "", kTranslationMax);
  r.creation_date = current_file_.get_string(section, "Creation Date", "", kTranslationMax);
  return r;
}

std::vector<MenuItem> Languages::menu() const {
  std::lock_guard<std::mutex> l(m_);
  bool english_current = current_ < 0 || iequals(entries_[size_t(current_)].name, "English");
  std::vector<MenuItem> items{{CMD_LANGUAGE_FIRST, "English", english_current}};
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (iequals(entries_[i].name, "English")) continue;
    // Numbered by place in the menu, not in entries_: German, English, French give 10001 for
    // German and 10002 for French.
    int command = CMD_LANGUAGE_FIRST + int(items.size());
    if (command > CMD_LANGUAGE_LAST) break;
    items.push_back({command, entries_[i].name, int(i) == current_});
  }
  return items;
}

std::optional<std::string> Languages::name_for_command(int command) const {
  if (command < CMD_LANGUAGE_FIRST || command > CMD_LANGUAGE_LAST) return std::nullopt;
  // menu() takes m_ itself, and std::mutex is not recursive, so the lock must not be held here.
  for (const MenuItem& item : menu())
    if (item.command == command) return item.text;
  return std::nullopt;
}

std::string translate(std::string_view text) { return languages.translate(text); }

void init_languages() {
  languages.discover(data_subdir(ProgramDir::Lang));
  languages.select(settings.language);
}

bool select_language_command(int command) {
  std::optional<std::string> name = languages.name_for_command(command);
  if (!name) return false;
  settings.language = *name;
  // The result is ignored: picking English with no entry of that name makes select() return false,
  // yet leaves the right state.
  languages.select(*name);
  return true;
}
