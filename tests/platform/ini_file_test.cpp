#include "platform/ini_file.h"

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace {

const char* kSample =
    "; top comment\r\n"
    "orphan=before any section\r\n"
    "[General]\r\n"
    "  Show FPS =  0  \r\n"
    "Name=\"  quoted value  \"\r\n"
    "Single='x'\r\n"
    "half=\"open\r\n"
    "no equals sign here\r\n"
    ";Hidden=1\r\n"
    "dup=first\r\n"
    "DUP=second\r\n"
    "\r\n"
    "[ Second Section ]\n"  // LF only
    "key=v2\n"
    "[general]\r\n"         // a repeated section is never looked up
    "late=1\r\n";

TEST(IniFile, LookupRules) {
  IniFile f = IniFile::parse(kSample);
  struct Case { const char* section; const char* key; const char* expect; };
  const Case cases[] = {
      {"General", "Show FPS", "0"},             // blanks trimmed
      {"  GENERAL ", "show fps", "0"},          // case and blanks ignored in lookups
      {"General", "Name", "  quoted value  "},  // quotes removed, inner blanks kept
      {"General", "Single", "x"},
      {"General", "half", "\"open"},            // unmatched quote stays
      {"General", "dup", "first"},              // first occurrence wins
      {"second section", "KEY", "v2"},
  };
  for (const Case& c : cases) {
    const std::string* v = f.find(c.section, c.key);
    ASSERT_NE(v, nullptr) << c.section << "/" << c.key;
    EXPECT_EQ(*v, c.expect) << c.section << "/" << c.key;
  }
  EXPECT_EQ(f.find("General", "Hidden"), nullptr);              // comment
  EXPECT_EQ(f.find("General", "no equals sign here"), nullptr);  // no '='
  EXPECT_EQ(f.find("General", "late"), nullptr);                 // second [general]
  EXPECT_EQ(f.find("", "orphan"), nullptr);                      // before the first section
  EXPECT_EQ(f.find("Missing", "key"), nullptr);

  EXPECT_EQ(f.section_names(), (std::vector<std::string>{"General", "Second Section"}));
  EXPECT_EQ(f.keys("general"), (std::vector<std::string>{"Show FPS", "Name", "Single", "half", "dup"}));
  EXPECT_EQ(f.get_string("General", "missing", "default"), "default");
  EXPECT_EQ(f.get_string("General", "Name", "", 5), "  quo");  // cut to the caller's size
  EXPECT_EQ(f.get_string("General", "missing", "default", 3), "def");
}

TEST(IniFile, IntegerParsing) {
  struct Case { const char* value; int expect; };
  const Case cases[] = {
      {"42", 42},     {"-17", -17},   {"+8", 8},       {"12abc", 12},   {"  7  ", 7},
      {"abc", 0},     {"-", 0},       {"", 99},        {"\"5\"", 5},    {"0x10", 0},
      {"4294967295", -1},  // wraps modulo 2^32 like the 32-bit original
      {"2147483648", -2147483647 - 1},
  };
  for (const Case& c : cases) {
    IniFile f = IniFile::parse(std::string("[s]\nk=") + c.value + "\n");
    EXPECT_EQ(f.get_int("s", "k", 99), c.expect) << "value '" << c.value << "'";
  }
  EXPECT_EQ(IniFile().get_int("s", "k", -5), -5);
}

TEST(IniFile, UpdatesInPlaceAndAppends) {
  IniFile f = IniFile::parse(
      "[A]\r\n"
      "one = 1\r\n"
      "Two=2\r\n"
      "; trailing comment\r\n"
      "\r\n"
      "[B]\n"
      "x=y\n");
  f.set_int("a", "TWO", 22);           // in place, the file's key spelling kept
  f.set_string("A", "three", "3");     // after the last entry, before the comment
  f.set_string("C", "new", "value");   // new section at the end
  f.set_string("c", "more", " padded ");
  f.set_string("B", "evil", "x\r\n[A]\r\none=hijack");  // stays on one line
  EXPECT_EQ(f.text(),
            "[A]\r\n"
            "one = 1\r\n"
            "Two=22\r\n"
            "three=3\r\n"
            "; trailing comment\r\n"
            "\r\n"
            "[B]\r\n"
            "x=y\r\n"
            "evil=x  [A]  one=hijack\r\n"
            "\r\n"
            "[C]\r\n"
            "new=value\r\n"
            "more= padded \r\n");
  IniFile again = IniFile::parse(f.text());
  EXPECT_EQ(again.get_string("A", "one"), "1");
  EXPECT_EQ(again.get_string("C", "more"), "padded");
  EXPECT_EQ(f.get_string("C", "more"), "padded");  // the object agrees with its text

  EXPECT_TRUE(f.remove_key("A", "one"));
  EXPECT_FALSE(f.remove_key("A", "one"));
  EXPECT_EQ(f.get_int("a", "two", 0), 22);  // index still right after the removal
  EXPECT_TRUE(f.remove_section("b"));
  EXPECT_FALSE(f.has_section("B"));
  EXPECT_EQ(f.get_string("C", "new"), "value");
  EXPECT_EQ(f.section_names(), (std::vector<std::string>{"A", "C"}));
}

TEST(IniFile, NewFileAndByteOrderMark) {
  IniFile f;
  f.set_string("S", "k", "v");
  EXPECT_EQ(f.text(), "[S]\r\nk=v\r\n");

  IniFile b = IniFile::parse("\xEF\xBB\xBF[S]\nk=v");  // no final line end
  EXPECT_EQ(b.get_string("S", "k"), "v");
  EXPECT_EQ(b.text(), "\xEF\xBB\xBF[S]\r\nk=v\r\n");
}

TEST(IniFile, LoadAndSaveFiles) {
  TempDir dir;
  std::string path = dir.write("x.ini", "[S]\nk=1\n");
  IniFile f;
  ASSERT_TRUE(f.load(path));
  f.set_int("S", "k", 2);
  ASSERT_TRUE(f.save(path));
  EXPECT_EQ(read_text(path), "[S]\r\nk=2\r\n");

  EXPECT_FALSE(f.load(dir / "missing.ini"));  // a missing file reads as empty
  EXPECT_TRUE(f.section_names().empty());
  EXPECT_EQ(f.get_int("S", "k", 7), 7);
}

}  // namespace
