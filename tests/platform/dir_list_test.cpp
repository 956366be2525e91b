/*
 * Checks the wildcard matcher against a table, then directory listing against real entries in a
 * scratch directory. The listing tests pass one output vector to successive calls and expect it to
 * hold only the latest result. A returned error code that tests false means success.
 */
#include "platform/dir_list.h"

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace {

std::vector<std::string> names(const std::vector<DirEntry>& v) {
  std::vector<std::string> r;
  for (const DirEntry& e : v) r.push_back(e.name);
  return r;
}

TEST(DirList, WildcardMatch) {
  struct Case { const char* pattern; const char* name; bool match; };
  // Case is ignored and the pattern must use up the whole name: "*x*y" takes "aaxbby" but not
  // "aaxbbyz".
  const Case cases[] = {
      {"*.lng", "French.LNG", true}, {"*.LNG", "french.lng", true}, {"*.lng", "french.lng.bak", false},
      {"*.lng", "lng", false},       {"*.*", "README", true},        {"*", ".hidden", true},
      {"a?c", "ABC", true},          {"a?c", "ac", false},           {"*x*y", "aaxbby", true},
      {"*x*y", "aaxbbyz", false},    {"", "", true},                 {"", "a", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(wildcard_match(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
}

TEST(DirList, SortedCaseInsensitiveFilteredByKind) {
  TempDir dir;
  for (const char* n : {"b.LNG", "a.lng", "C.lng", "x.txt", "B.lng"}) dir.write(n, "");
  dir.mkdir("d.lng");

  std::vector<DirEntry> out;
  ASSERT_FALSE(list_directory(dir.path(), "*.lng", out, ListWhat::Files));
  // Names that differ only in case still need a fixed order: B.lng before b.LNG.
  EXPECT_EQ(names(out), (std::vector<std::string>{"a.lng", "B.lng", "b.LNG", "C.lng"}));

  ASSERT_FALSE(list_directory(dir.path(), "*.lng", out, ListWhat::Directories));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_TRUE(out[0].is_directory);

  ASSERT_FALSE(list_directory(dir.path(), "*.*", out));
  // Five files plus d.lng; "." and ".." are not listed.
  EXPECT_EQ(out.size(), 6u);
}

TEST(DirList, MissingDirectoryIsAnErrorCode) {
  TempDir dir;
  std::vector<DirEntry> out{{"stale", false}};
  std::error_code ec = list_directory(dir / "nope", "*", out);
  EXPECT_TRUE(ec);
  EXPECT_TRUE(out.empty());
  std::string file = dir.write("plain", "x");
  EXPECT_TRUE(list_directory(file, "*", out));
}

}  // namespace
