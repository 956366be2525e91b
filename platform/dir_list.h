// Directory listing with a wildcard pattern, the way the Windows file
// search behaves: '*' matches any run of characters, '?' one character,
// letters match whatever their case ("*.LNG" finds "french.lng"), and
// "*.*" or "*" match every name. "." and ".." are never listed.
//
// Results are sorted by name compared without regard to case (ties by the
// exact bytes), the order NTFS hands names out in, so plug-in lists,
// language menus and ROM lists come out the same on every machine.
// Errors are returned as codes; nothing throws.
#pragma once
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

struct DirEntry {
  std::string name;   // file name only
  bool is_directory;  // after following symbolic links
};

enum class ListWhat { Files, Directories, Both };

// Lists `dir` into `out` (cleared first). Entries whose type cannot be read
// (a dangling link) count as files. Returns the error of opening or reading
// the directory; on error `out` holds what was read before it.
std::error_code list_directory(const std::string& dir, std::string_view pattern,
                               std::vector<DirEntry>& out, ListWhat what = ListWhat::Both);

// The wildcard match used above.
bool wildcard_match(std::string_view pattern, std::string_view name);
