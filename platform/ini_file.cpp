/*
 * Parses INI text into sections of lines, answers lookups through hash indexes and joins the lines
 * into text again. A line keeps its raw text beside the parsed key and value: lookups read the
 * parsed part and text() writes the raw part, so a setter must fill in both. The indexes map
 * lower-case names to positions in the vectors, so a change that shifts positions must rebuild
 * them before the next lookup.
 */
#include "platform/ini_file.h"

#include <cstdint>

#include "platform/ascii.h"
#include "platform/atomic_file.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// Takes off one pair, and only when both ends are the same quote. The size check keeps a lone
// quote character from counting as its own pair.
std::string_view unquote(std::string_view s) {
  if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
    return s.substr(1, s.size() - 2);
  return s;
}

// Names and values given to setters stay on one line.
std::string one_line(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c == '\r' || c == '\n') c = ' ';
  return r;
}

}  // namespace

// emplace leaves an existing key alone, so the first of several equal keys stays in the index.
// Positions count all lines, comments and blanks included.
void IniFile::Section::reindex() {
  index.clear();
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].entry) index.emplace(to_lower_ascii(lines[i].key), i);
}

void IniFile::reindex() {
  section_index_.clear();
  // Starts at 1 because sections_[0] holds the lines before the first header; left out of the
  // index, they are never found by name.
  for (size_t i = 1; i < sections_.size(); ++i) section_index_.emplace(to_lower_ascii(sections_[i].name), i);
}

IniFile IniFile::parse(std::string_view text) {
  IniFile f;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") {
    f.bom_ = true;
    text.remove_prefix(3);
  }
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view raw = text.substr(0, nl);
    // A last line without a line end gives npos; the whole rest is then taken, which ends the
    // loop.
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);

    std::string_view t = trim(raw);
    if (!t.empty() && t.front() == '[') {
      // The last ']' ends the name, so "[a]b] x" is section "a]b". A '[' line without any ']'
      // falls through and is kept as a line that is no entry.
      size_t close = t.rfind(']');
      if (close != std::string_view::npos && close > 0) {
        Section s;
        s.name = std::string(trim(t.substr(1, close - 1)));
        s.header = std::string(raw);
        f.sections_.push_back(std::move(s));
        continue;
      }
    }
    Line line;
    line.raw = std::string(raw);
    if (!t.empty() && t.front() != ';' && t.front() != '[') {
      // The first '=' splits the line: a = "b=c" gives key a and value b=c.
      size_t eq = t.find('=');
      if (eq != std::string_view::npos) {
        std::string_view key = trim(t.substr(0, eq));
        if (!key.empty()) {
          line.entry = true;
          line.key = std::string(key);
          line.value = std::string(unquote(trim(t.substr(eq + 1))));
        }
      }
    }
    f.sections_.back().lines.push_back(std::move(line));
  }
  for (Section& s : f.sections_) s.reindex();
  f.reindex();
  return f;
}

bool IniFile::load(const std::string& path) {
  std::vector<unsigned char> bytes;
  if (!read_file(path, bytes)) {
    *this = IniFile();
    return false;
  }
  *this = parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  return true;
}

std::string IniFile::text() const {
  std::string out;
  if (bom_) out += "\xEF\xBB\xBF";
  for (size_t i = 0; i < sections_.size(); ++i) {
    if (i > 0) {
      out += sections_[i].header;
      // Every line gets a line end, so a file whose last line had none gains one when saved.
      out += "\r\n";
    }
    for (const Line& l : sections_[i].lines) {
      out += l.raw;
      out += "\r\n";
    }
  }
  return out;
}

bool IniFile::save(const std::string& path) const { return write_file_atomic(path, text()); }

const IniFile::Section* IniFile::find_section(std::string_view name) const {
  auto it = section_index_.find(to_lower_ascii(trim(name)));
  return it == section_index_.end() ? nullptr : &sections_[it->second];
}

IniFile::Section* IniFile::find_section(std::string_view name) {
  return const_cast<Section*>(static_cast<const IniFile*>(this)->find_section(name));
}

std::vector<std::string> IniFile::section_names() const {
  std::vector<std::string> names;
  for (size_t i = 1; i < sections_.size(); ++i) {
    // The index names the first section of each spelling group, so a later repeat fails the
    // position test and is left out.
    auto it = section_index_.find(to_lower_ascii(sections_[i].name));
    if (it != section_index_.end() && it->second == i) names.push_back(sections_[i].name);
  }
  return names;
}

bool IniFile::has_section(std::string_view section) const { return find_section(section) != nullptr; }

std::vector<std::pair<std::string, std::string>> IniFile::entries(std::string_view section) const {
  std::vector<std::pair<std::string, std::string>> r;
  const Section* s = find_section(section);
  if (!s) return r;
  for (size_t i = 0; i < s->lines.size(); ++i) {
    const Line& l = s->lines[i];
    if (!l.entry) continue;
    auto it = s->index.find(to_lower_ascii(l.key));
    if (it != s->index.end() && it->second == i) r.emplace_back(l.key, l.value);
  }
  return r;
}

std::vector<std::string> IniFile::keys(std::string_view section) const {
  std::vector<std::string> r;
  for (auto& e : entries(section)) r.push_back(std::move(e.first));
  return r;
}

// The result points into the section's line vector, so a later change to the file can leave it
// dangling; copy the string to keep it.
const std::string* IniFile::find(std::string_view section, std::string_view key) const {
  const Section* s = find_section(section);
  if (!s) return nullptr;
  auto it = s->index.find(to_lower_ascii(trim(key)));
  return it == s->index.end() ? nullptr : &s->lines[it->second].value;
}

std::string IniFile::get_string(std::string_view section, std::string_view key, std::string_view def,
                                size_t max_chars) const {
  const std::string* v = find(section, key);
  std::string_view r = v ? std::string_view(*v) : def;
  return std::string(r.substr(0, max_chars));
}

// Stops at the first non-digit: "12abc" gives 12 and "abc" gives 0, not def, which is for blank
// text only.
int IniFile::parse_int(std::string_view text, int def) {
  text = trim(text);
  if (text.empty()) return def;
  bool negative = false;
  if (text.front() == '-' || text.front() == '+') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // Unsigned, so that overflow wraps instead of being undefined: "4294967295" comes out as -1, and
  // "-5" as 0 - 5, which converts back to -5.
  uint32_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    v = v * 10u + uint32_t(c - '0');
  }
  if (negative) v = 0u - v;
  return static_cast<int>(v);
}

int IniFile::get_int(std::string_view section, std::string_view key, int def) const {
  const std::string* v = find(section, key);
  return v ? parse_int(*v, def) : def;
}

// Replaces the entry the index finds, or else inserts a new one, making the section first if
// needed. The raw line keeps the value's quotes and outer blanks while the stored value loses
// them, as parse would read it back.
void IniFile::set_string(std::string_view section, std::string_view key, std::string_view value) {
  std::string k = one_line(trim(key));
  std::string v = one_line(value);
  Section* s = find_section(section);
  if (!s) {
    // A blank line before a new section keeps the file readable.
    Section& last = sections_.back();
    bool empty_file = sections_.size() == 1 && last.lines.empty();
    // A last section with no lines still has a header above, unless it is sections_[0], so it gets
    // the blank line too. An empty file, or one already ending in a blank line, gets none.
    if (!empty_file && (last.lines.empty() ? sections_.size() > 1 : !trim(last.lines.back().raw).empty()))
      last.lines.push_back(Line{});
    Section ns;
    ns.name = one_line(trim(section));
    ns.header = "[" + ns.name + "]";
    sections_.push_back(std::move(ns));
    section_index_.emplace(to_lower_ascii(sections_.back().name), sections_.size() - 1);
    // Taken after push_back, which may move the sections and would leave an earlier pointer
    // dangling.
    s = &sections_.back();
  }
  Line line;
  line.entry = true;
  line.value = std::string(unquote(trim(v)));
  auto it = s->index.find(to_lower_ascii(k));
  if (it != s->index.end()) {
    Line& old = s->lines[it->second];
    line.key = old.key;  // keep the file's spelling of the key
    line.raw = old.key + "=" + v;
    old = std::move(line);
    return;
  }
  line.key = k;
  line.raw = k + "=" + v;
  // The place is just after the last entry, or 0 when there is none. With lines "a=1", ";note",
  // "b=2" and a blank, pos is 3 and the new key goes in ahead of the blank.
  size_t pos = 0;
  for (size_t i = 0; i < s->lines.size(); ++i)
    if (s->lines[i].entry) pos = i + 1;
  s->lines.insert(s->lines.begin() + static_cast<std::ptrdiff_t>(pos), std::move(line));
  // Added at the very end, the line shifts no other, so one new index entry is enough.
  if (pos + 1 == s->lines.size()) s->index.emplace(to_lower_ascii(k), pos);
  else s->reindex();
}

void IniFile::set_int(std::string_view section, std::string_view key, int value) {
  set_string(section, key, std::to_string(value));
}

bool IniFile::remove_key(std::string_view section, std::string_view key) {
  Section* s = find_section(section);
  if (!s) return false;
  auto it = s->index.find(to_lower_ascii(trim(key)));
  if (it == s->index.end()) return false;
  s->lines.erase(s->lines.begin() + static_cast<std::ptrdiff_t>(it->second));
  // Later lines have moved up by one. If the key appeared twice, the second entry now becomes the
  // one that lookups find.
  s->reindex();
  return true;
}

bool IniFile::remove_section(std::string_view section) {
  auto it = section_index_.find(to_lower_ascii(trim(section)));
  if (it == section_index_.end()) return false;
  sections_.erase(sections_.begin() + static_cast<std::ptrdiff_t>(it->second));
  // Section positions have shifted, and a later section of the same name now takes the removed
  // one's place in lookups.
  reindex();
  return true;
}
