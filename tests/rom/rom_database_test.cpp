/*
 * Drives the ROM database from text file to lookups and back to disk. Each test writes an
 * ini-style text, loads it, then checks entries by MD5 text or header code, or compares the bytes
 * the writer leaves. Loaded entries and the file path live in the database module, not in the
 * fixture, so they outlast a single test and must be released around each one. The order is path,
 * file, load, then lookups or a write; a second load in the same test follows either a release or
 * a load that failed.
 */
#include "rom/rom_database.h"

#include <gtest/gtest.h>

#include "rom_fixtures.h"

using namespace romtest;

namespace {

const std::string kA = "AAAA0000000000000000000000000001";
const std::string kB = "BB000000000000000000000000000002";
const std::string kC = "CC000000000000000000000000000003";
const std::string kD = "DD000000000000000000000000000004";
const std::string kE = "EE000000000000000000000000000005";

// Gives each test its own directory and an unloaded database. The file name is relative, so it
// lands in the scratch directory only while the base fixture has that as current directory.
class RomDatabase : public ScratchDirTest {
 protected:
  // The base step goes first because it changes the current directory. Freeing before the path is
  // set drops entries left over from an earlier test.
  void SetUp() override {
    ScratchDirTest::SetUp();
    free_rom_database();
    set_rom_database_path("tarvane.ini");
  }
  void TearDown() override {
    free_rom_database();
    set_rom_database_path("");
    ScratchDirTest::TearDown();
  }
  // Copies the characters as bytes, so the mixed \r\n and \n line ends reach the loader exactly as
  // written.
  void file(const std::string& text) { write_bytes("tarvane.ini", Bytes(text.begin(), text.end())); }
  std::string text_of(const std::string& path) {
    const Bytes b = read_bytes(path);
    return std::string(b.begin(), b.end());
  }
};

// One text holding the parser's edge cases: two sections with the same MD5, lines without a usable
// key, a reference to an entry with the same header code (kB) and one to an entry with another
// (kD), an unclosed section name, and values over the length limits. The tests below depend on the
// section order as well as the content.
std::string sample() {
  return "; Tarvane ROM database\r\nheader line two\n"
         "[" + kA + "]\n"
         "Good Name=First (U)\n"
         "Header Code=11111111-22222222-C45\n"
         "Unknown=dropped\n"
         "Eeprom=16kbit\n"
         "Comments=a comment\r\n"
         "=starts with equals\n"
         "no equals sign\n"
         "\n"
         "[" + kA + "]\n"
         "Good Name=First again\n"
         "Header Code=11111111-22222222-C45\n"
         "Eeprom=4k\n"
         "[" + kC + "]\n"
         "Good Name=Referenced\n"
         "Header Code=33333333-44444444-C4A\n"
         "[" + kB + "]\n"
         "Good Name=Referring\n"
         "Header Code=33333333-44444444-C4A\n"
         "Reference=" + kC + "\n"
         "[" + kD + "]\n"
         "Good Name=Refers elsewhere\n"
         "Header Code=55555555-66666666-C50\n"
         "Reference=" + kC + "\n"
         "[" + kE + "\n"  // no closing bracket
         "Good Name=" + std::string(120, 'g') + "\n"
         "Comments=" + std::string(300, 'c') + "\n"  // longer than one line
         "Header Code=unterminated";                 // no line end: not read
}

TEST_F(RomDatabase, LookupsAndIndexes) {
  file(sample());
  load_rom_database();
  ASSERT_TRUE(rom_database_loaded());

  // Both kA sections share MD5 and header code, so comparing pointers shows that the two indexes
  // agree on the same later entry.
  const RomDbEntry* a = find_by_md5(kA);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->good_name, "First again") << "the later of two equal sections is found";
  EXPECT_EQ(a->eeprom_16k, 0) << "Eeprom=4k leaves the flag";
  EXPECT_EQ(find_by_header_code("11111111-22222222-C45"), a);

  // Same header code as the referenced entry: the referenced one; a
  // different header code: the entry itself.
  ASSERT_NE(find_by_header_code("33333333-44444444-C4A"), nullptr);
  // kB comes after kC in the file, so position alone would give "Referring"; its Reference line is
  // what leads to kC.
  EXPECT_EQ(find_by_header_code("33333333-44444444-C4A")->good_name, "Referenced");
  ASSERT_NE(find_by_header_code("55555555-66666666-C50"), nullptr);
  EXPECT_EQ(find_by_header_code("55555555-66666666-C50")->good_name, "Refers elsewhere");
  // A longer key (non-zero version byte) compares over 21 characters.
  EXPECT_NE(find_by_header_code("55555555-66666666-C501"), nullptr);

  const RomDbEntry* e = find_by_md5(kE);
  ASSERT_NE(e, nullptr);
  // The 120 and 300 character values are cut to 99 and 199, and the section is found although its
  // bracket is never closed.
  EXPECT_EQ(e->good_name, std::string(99, 'g'));
  EXPECT_EQ(e->comment, std::string(199, 'c'));
  EXPECT_FALSE(e->has_header_code);

  std::string name;
  EXPECT_TRUE(good_name_by_md5(kB, name));
  EXPECT_EQ(name, "Referring");
  EXPECT_FALSE(good_name_by_md5("FF000000000000000000000000000000", name));
  // A miss by MD5 returns false yet still fills the name, whereas a miss by header code gives an
  // empty text.
  EXPECT_EQ(name, "Unknown Dump");
  EXPECT_EQ(good_name_by_header_code("99999999-99999999-C45"), "");
  EXPECT_EQ(find_by_md5(""), nullptr);
}

TEST_F(RomDatabase, WritesBackWhatItKeeps) {
  file(sample());
  load_rom_database();
  ASSERT_TRUE(write_rom_database(false));
  // Entries come back in file order, duplicates included, each followed by a blank line. The
  // leading text keeps its \r\n, but the \r after "a comment" is gone. "16kbit" returns as "16k",
  // "4k" leaves no line, and an entry without a header code still gets an empty "Header Code=".
  const std::string expected =
      "; Tarvane ROM database\r\nheader line two\n"
      "[" + kA + "]\nGood Name=First (U)\nHeader Code=11111111-22222222-C45\nEeprom=16k\n"
      "Comments=a comment\n\n"
      "[" + kA + "]\nGood Name=First again\nHeader Code=11111111-22222222-C45\n\n"
      "[" + kC + "]\nGood Name=Referenced\nHeader Code=33333333-44444444-C4A\n\n"
      "[" + kB + "]\nGood Name=Referring\nHeader Code=33333333-44444444-C4A\nReference=" + kC + "\n\n"
      "[" + kD + "]\nGood Name=Refers elsewhere\nHeader Code=55555555-66666666-C50\nReference=" + kC +
      "\n\n"
      "[" + kE + "]\nGood Name=" + std::string(99, 'g') + "\nHeader Code=\nComments=" +
      std::string(199, 'c') + "\n\n";
  EXPECT_EQ(text_of("tarvane.ini"), expected);

  // Compressed, read back at the next start, unchanged.
  ASSERT_TRUE(write_rom_database(true));
  const Bytes packed = read_bytes("tarvane.ini");
  ASSERT_GE(packed.size(), 2u);
  // 0x1F 0x8B are the two bytes that open every gzip stream.
  EXPECT_EQ(packed[0], 0x1F);
  EXPECT_EQ(packed[1], 0x8B);
  free_rom_database();
  load_rom_database();
  // Changing the path after loading redirects the next write and keeps the loaded entries, so the
  // reloaded content can be compared in a second file.
  set_rom_database_path("again.ini");
  ASSERT_TRUE(write_rom_database(false));
  EXPECT_EQ(text_of("again.ini"), expected);
}

TEST_F(RomDatabase, MissingOrCorruptFileStaysUnloadedAndUntouched) {
  load_rom_database();
  EXPECT_FALSE(rom_database_loaded());
  EXPECT_EQ(find_by_md5(kA), nullptr);
  EXPECT_EQ(find_by_header_code("11111111-22222222-C45"), nullptr);
  EXPECT_TRUE(write_rom_database(false));
  EXPECT_FALSE(std::filesystem::exists("tarvane.ini")) << "nothing is written when not loaded";

  const std::string text = sample();
  Bytes gz = gzip_bytes(Bytes(text.begin(), text.end()));
  // The gzip header made here is 10 bytes long, so bytes 30 to 49 are compressed data: the file
  // still looks like gzip and fails only during unpacking.
  for (size_t i = 30; i < 50; ++i) gz[i] ^= 0xA5;
  write_bytes("tarvane.ini", gz);
  load_rom_database();
  EXPECT_FALSE(rom_database_loaded());
  EXPECT_FALSE(ui_.errors().empty());
  write_rom_database(true);
  // A failed load must not cost the user the file, so the later write has to leave the damaged
  // bytes as they are.
  EXPECT_EQ(read_bytes("tarvane.ini"), gz);

  // Halving the stream also removes the checksum and length that end a gzip file.
  gz.resize(gz.size() / 2);  // truncated stream
  write_bytes("tarvane.ini", gz);
  load_rom_database();
  EXPECT_FALSE(rom_database_loaded());
}

TEST_F(RomDatabase, NoHeaderTextAndRepeatedKeys) {
  file("[" + kA + "]\nHeader Code=11111111-11111111-C45\nHeader Code=22222222-22222222-C45\n"
       "Good Name=Twice\n[" + kB + "]\nHeader Code=22222222-22222222-C45\nGood Name=Other\n");
  load_rom_database();
  ASSERT_TRUE(rom_database_loaded());
  // The last Header Code line counts; the entry sits in one bucket once.
  EXPECT_EQ(find_by_header_code("11111111-11111111-C45"), nullptr);
  ASSERT_NE(find_by_header_code("22222222-22222222-C45"), nullptr);
  // Both entries end up under this code with no Reference between them, and the later one is
  // found.
  EXPECT_EQ(find_by_header_code("22222222-22222222-C45")->good_name, "Other");
  ASSERT_TRUE(write_rom_database(false));
  // With no text before the first section, the output starts directly with its bracket.
  EXPECT_EQ(text_of("tarvane.ini").substr(0, 1), "[");
}

TEST_F(RomDatabase, Comments) {
  file("[" + kA + "]\nGood Name=G\nHeader Code=11111111-22222222-C45\nComments=old\n");
  load_rom_database();
  EXPECT_EQ(rom_comment(kA, ""), "old");
  EXPECT_EQ(rom_comment("", "11111111-22222222-C45"), "old");
  EXPECT_FALSE(set_rom_comment(kA, "", ""));
  EXPECT_FALSE(set_rom_comment(kB, "", "nobody"));
  // Line ends in a comment would start new lines (or sections) in the file.
  EXPECT_TRUE(set_rom_comment(kA, "", "new\n[" + kB + "]\r"));
  EXPECT_EQ(rom_comment(kA, ""), "new[" + kB + "]");
  EXPECT_TRUE(set_rom_comment("", "11111111-22222222-C45", std::string(300, 'x')));
  // The text was set through the header code and is read through the MD5, so both keys reach one
  // entry, and the length limit applies already in memory.
  EXPECT_EQ(rom_comment(kA, "").size(), kDbCommentMax);
  ASSERT_TRUE(write_rom_database(false));
  free_rom_database();
  load_rom_database();
  // After a write and reload, the bracketed kB from the earlier comment has not turned into a
  // section.
  EXPECT_EQ(find_by_md5(kB), nullptr);
  EXPECT_EQ(rom_comment(kA, ""), std::string(199, 'x'));
}

}  // namespace
