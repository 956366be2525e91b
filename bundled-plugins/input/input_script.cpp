/*
 * Turns a text script into a table of button words and finds the words in effect at a given VI.
 * Loading reads the whole file into memory and passes it to the parser, which fills a script of
 * its own, sorts it and drops repeated VIs before replacing the caller's. A failure on the way
 * leaves the caller's script untouched and gives a reason, with the path put in front when loading
 * a file. The lookup is a binary search, so it depends on the order the parser leaves.
 */
#include "input_script.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace {

constexpr long kMaxScriptBytes = 64L << 20;

bool parse_decimal(const std::string& t, uint32_t& v) {
  // Ten digits hold 4294967295 and cannot overflow the 64-bit sum, so the range test can wait for
  // the end, where 4294967296 fails.
  if (t.empty() || t.size() > 10) return false;
  uint64_t n = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + uint64_t(c - '0');
  }
  if (n > 0xFFFFFFFFu) return false;
  v = uint32_t(n);
  return true;
}

bool parse_hex(std::string t, uint32_t& v) {
  // A bare "0x" is too short to lose its prefix and is then refused at the x.
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) t.erase(0, 2);
  if (t.empty() || t.size() > 8) return false;
  uint32_t n = 0;
  for (char c : t) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    n = n << 4 | uint32_t(d);
  }
  v = n;
  return true;
}

}  // namespace

std::array<uint32_t, 4> InputScript::at(uint32_t vi) const {
  // This finds the first line later than vi; the one before it is in effect. With lines at 10 and
  // 20, vi 19 gives the line at 10, vi 20 the line at 20, and vi 9 four zeros.
  auto it = std::upper_bound(lines.begin(), lines.end(), vi,
                             [](uint32_t v, const InputScriptLine& l) { return v < l.vi; });
  if (it == lines.begin()) return {};
  return std::prev(it)->words;
}

bool parse_input_script(const std::string& text, InputScript& out, std::string& error) {
  InputScript script;
  std::istringstream in(text);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream fields(line);
    std::string token;
    if (!(fields >> token)) continue;
    InputScriptLine entry;
    if (!parse_decimal(token, entry.vi)) {
      error = "line " + std::to_string(number) + ": \"" + token + "\" is not a VI number";
      return false;
    }
    int count = 0;
    while (fields >> token) {
      if (count == 4) {
        error = "line " + std::to_string(number) + ": more than four button words";
        return false;
      }
      if (!parse_hex(token, entry.words[size_t(count)])) {
        error = "line " + std::to_string(number) + ": \"" + token + "\" is not a hexadecimal button word";
        return false;
      }
      ++count;
    }
    if (count == 0) {
      error = "line " + std::to_string(number) + ": no button word after the VI";
      return false;
    }
    script.controllers = std::max(script.controllers, count);
    script.lines.push_back(entry);
  }
  // Sort by VI; of equal VIs the line written last stays.
  std::stable_sort(script.lines.begin(), script.lines.end(),
                   [](const InputScriptLine& a, const InputScriptLine& b) { return a.vi < b.vi; });
  std::vector<InputScriptLine> unique;
  for (const InputScriptLine& l : script.lines) {
    if (!unique.empty() && unique.back().vi == l.vi)
      unique.back() = l;
    else
      unique.push_back(l);
  }
  script.lines = std::move(unique);
  out = std::move(script);
  return true;
}

bool load_input_script(const std::string& path, InputScript& out, std::string& error) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  std::string text;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
    text.append(buffer, n);
    if (long(text.size()) > kMaxScriptBytes) {
      std::fclose(f);
      error = path + ": larger than 64 MiB";
      return false;
    }
  }
  // A count of 0 from fread means either end of file or an error; only the stream's flag tells
  // them apart, and it must be read before fclose.
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) {
    error = path + ": read error";
    return false;
  }
  if (!parse_input_script(text, out, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}
