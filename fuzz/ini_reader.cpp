// INI bytes in: parse, look up, update and re-read. Beyond not crashing or
// leaking, the text written back must read as the same file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  IniFile f = IniFile::parse(text);

  for (const std::string& s : f.section_names()) {
    for (const auto& [key, value] : f.entries(s)) {
      const std::string* v = f.find(s, key);
      if (!v || *v != value) std::abort();  // every listed entry is found
      (void)f.get_int(s, key, -1);
      (void)f.get_string(s, key, "", 199);
    }
  }

  // Writing keeps the file readable as itself.
  std::string once = f.text();
  std::string twice = IniFile::parse(once).text();
  if (once != twice) std::abort();

  // Updates on names taken from the input.
  std::vector<std::string> names = f.section_names();
  std::string section = names.empty() ? std::string("S") : names.front();
  f.set_string(section, "fuzz key", text.substr(0, 64));
  f.set_int("New Section", "n", static_cast<int>(size));
  if (f.get_int("new section", "N", -1) != static_cast<int>(size)) std::abort();
  IniFile again = IniFile::parse(f.text());
  const std::string* v = again.find(section, "fuzz key");
  const std::string* w = f.find(section, "fuzz key");
  if (!v || !w || *v != *w) std::abort();
  f.remove_key(section, "fuzz key");
  f.remove_section(section);
  return 0;
}
