/*
 * Reads one directory, keeps the names that fit a pattern and a kind, and sorts them.
 * list_directory asks wildcard_match about a name before it looks up the entry's type, and it
 * sorts after the loop, so a listing cut short by an error is still in order.
 */
#include "platform/dir_list.h"

#include "platform/ascii.h"

#include <algorithm>
#include <filesystem>

bool wildcard_match(std::string_view pattern, std::string_view name) {
  if (pattern.empty()) return name.empty();
  // "*.*" keeps its Windows meaning: every name, with or without a dot.
  if (pattern == "*" || pattern == "*.*") return true;
  // Iterative match with one backtrack point for the last '*'.
  size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || ascii_lower(static_cast<unsigned char>(pattern[p])) ==
                                         ascii_lower(static_cast<unsigned char>(name[n])))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      // The last '*' takes in one more byte and the rest of the pattern is tried again. With "a*c"
      // on "abcc" the '*' first holds nothing, then "b", then "bc", and the final 'c' matches.
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The name is used up, so only trailing '*' may remain: "ab*" matches "ab", "ab?" does not.
  return p == pattern.size();
}

std::error_code list_directory(const std::string& dir, std::string_view pattern,
                               std::vector<DirEntry>& out, ListWhat what) {
  namespace fs = std::filesystem;
  out.clear();
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return ec;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    std::string name = it->path().filename().string();
    if (name == "." || name == ".." || !wildcard_match(pattern, name)) continue;
    std::error_code type_ec;
    bool is_dir = it->is_directory(type_ec);
    if (type_ec) is_dir = false;
    if ((what == ListWhat::Files && is_dir) || (what == ListWhat::Directories && !is_dir)) continue;
    out.push_back({std::move(name), is_dir});
  }
  std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) {
    // Neither name is less when they differ only in case, so the bytes decide: "A.txt" before
    // "a.txt".
    if (iless(a.name, b.name)) return true;
    if (iless(b.name, a.name)) return false;
    return a.name < b.name;
  });
  return ec;
}
