/*
 * The tests run a RomCatalogue against images, archives, caches and lists that they write into a
 * scratch directory. A scan fills the records; sorting, digests, comments and the cache then work
 * on those records, and the checks read them back as column text or fields. Settings, the ROM
 * database and the loaded ROM are program-wide state, so the fixture points them at the scratch
 * directory before a test and puts them back afterwards. Sort and recursion settings are read from
 * that shared state, so a test sets them before the scan that depends on them. A second catalogue
 * on the same directory plays the part of a restarted program.
 */
#include "rom/rom_catalogue.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/gzip.h"
#include "plugins/plugin_host.h"
#include "rom/rom_database.h"
#include "rom/rom_image.h"
#include "rom_fixtures.h"

using namespace romtest;
namespace fs = std::filesystem;

namespace {

// Gives a test an empty ROM directory and a database path of its own, and keeps the user's browser
// settings out of its way.
class Catalogue : public ScratchDirTest {
 protected:
  void SetUp() override {
    // The base class goes first because the paths below are built from the directory it provides.
    ScratchDirTest::SetUp();
    saved_ = std::make_unique<Settings>();
    copy_browser_settings(settings, *saved_);
    // Whatever an earlier test loaded is dropped before the path changes, so no old entries can
    // answer the lookups of this test.
    free_rom_database();
    set_rom_database_path((dir_ / "tarvane.ini").string());
    fs::create_directories(dir_ / "roms");
    roms_ = (dir_ / "roms").string();
  }
  void TearDown() override {
    copy_browser_settings(*saved_, settings);
    close_rom_image();
    free_rom_database();
    set_rom_database_path("");
    // The base class goes last, after the ROM and the database that came from the scratch
    // directory have been let go.
    ScratchDirTest::TearDown();
  }
  // Covers the three settings these tests change. A test that changes another one has to add it
  // here, or the change leaks into later tests.
  static void copy_browser_settings(const Settings& from, Settings& to) {
    to.recursion.set(from.recursion.get());
    to.sort_column.set(from.sort_column.get());
    to.sort_method.set(from.sort_method.get());
  }
  // Replaces the database with the given text. The old one is freed first so that the lookups use
  // the new content. A failed assertion returns from this helper, not from the test that called
  // it.
  void database(const std::string& text) {
    write_bytes("tarvane.ini", Bytes(text.begin(), text.end()));
    free_rom_database();
    load_rom_database();
    ASSERT_TRUE(rom_database_loaded());
  }
  // Writes an image below the ROM directory and returns its full path. The name may contain a
  // subdirectory or lead out of the directory with \"..\", as the running ROM in the scan test
  // does.
  std::string rom(const std::string& name, const Bytes& data) {
    const std::string p = roms_ + "/" + name;
    write_bytes(p, data);
    return p;
  }
  // The catalogue's files live in the scratch directory.
  RomCatalogue make() { return RomCatalogue(dir_.string()); }
  // Collects one column as the user would see it, in the present order of the records, so it
  // checks both the text and the sort.
  static std::vector<std::string> column(const RomCatalogue& c, int col) {
    std::vector<std::string> out;
    for (size_t i = 0; i < c.records().size(); ++i) out.push_back(c.text(i, col));
    return out;
  }
  std::unique_ptr<Settings> saved_;
  std::string roms_;
};

// Every container and byte order of a ROM, a subdirectory and files that
// are no ROMs or are broken: each readable image is listed once with the
// fields of its header, nothing else is, and the scan goes on past the
// broken ones.
TEST_F(Catalogue, ScanListsEveryReadableImage) {
  // Without recursion the image in the subdirectory must stay out. No database is loaded, so the
  // good name column falls back to the internal names, which gives the alphabetical order checked
  // below.
  settings.recursion.set(0);
  settings.sort_column.set(kColumnGoodName);
  settings.sort_method.set("ASC");
  const Bytes native = make_image(0x5000, {.name = "NATIVE", .country = 'E', .crc1 = 1, .crc2 = 2});
  rom("a_native.z64", native);
  rom("b_pairs.v64", to_swapped16(make_image(0x4000, {.name = "PAIRS", .country = 'J'})));
  rom("c_words.n64", to_little32(make_image(0x4000, {.name = "WORDS", .country = 'P'})));
  rom("d_packed.z64.gz", gzip_bytes(make_image(0x3000, {.name = "PACKED", .country = 'D'})));
  write_zip(roms_ + "/e_archive.zip",
            {{"readme.txt", Bytes(100, 'x')}, {"game.z64", make_image(0x2000, {.name = "ZIPPED"})}});
  rom("f_text.txt", Bytes(200, 'x'));
  Bytes cut = gzip_bytes(make_image(0x3000, {.name = "CUT"}));
  // Half of the stream is missing, so the file starts like a valid archive and fails while it is
  // being read.
  cut.resize(cut.size() / 2);
  rom("g_cut.z64.gz", cut);                                        // cut short
  rom("h_tiny.z64", Bytes{0x80, 0x37, 0x12, 0x40, 0, 0, 0, 0});  // 8 bytes: too small to list
  write_zip(roms_ + "/i_empty.zip", {{"notes.txt", Bytes(10, 'y')}});
  write_zip(roms_ + "/j_cut.zip", {{"game.z64", make_image(0x8000, {.name = "CUT ZIP"})}});
  fs::resize_file(roms_ + "/j_cut.zip", fs::file_size(roms_ + "/j_cut.zip") / 2);
  rom("sub/deep.z64", make_image(0x1000, {.name = "DEEP"}));
  // A named pipe would wait for a writer forever if it were opened to read.
  ASSERT_EQ(mkfifo((roms_ + "/k_pipe.z64").c_str(), 0600), 0);

  // The running ROM's header must survive the scan.
  rom("../running.z64", make_image(0x2000, {.name = "RUNNING"}));
  testing::internal::CaptureStdout();
  ASSERT_EQ(load_rom_image((dir_ / "running.z64").string()), 0);
  testing::internal::GetCapturedStdout();
  // A copy is taken, because the global header itself is what a scan could overwrite.
  const std::vector<uint8_t> running(rom_header, rom_header + kRomHeaderSize);

  RomCatalogue c = make();
  testing::internal::CaptureStdout();
  // The second argument asks for a sort once the scan is over; with false the records stay in file
  // order.
  c.scan_directory(roms_, true);
  testing::internal::GetCapturedStdout();

  EXPECT_EQ(std::memcmp(rom_header, running.data(), kRomHeaderSize), 0);
  const std::vector<std::string> names = column(c, kColumnInternalName);
  EXPECT_EQ(names, (std::vector<std::string>{"NATIVE", "PACKED", "PAIRS", "WORDS", "ZIPPED"}));
  const RomRecord& n = c.records()[0];
  EXPECT_EQ(n.path, roms_ + "/a_native.z64");
  EXPECT_EQ(n.size, 0x5000);
  EXPECT_EQ(n.country, 'E');
  EXPECT_EQ(n.crc1, 1u);
  EXPECT_EQ(n.crc2, 2u);
  // A scan reads headers and computes no digest, so this stays empty until one is set.
  EXPECT_EQ(n.md5, "");
  EXPECT_EQ(c.records()[1].path, roms_ + "/d_packed.z64.gz");
  // The size is that of the unpacked image, not of the gzip file on disk.
  EXPECT_EQ(c.records()[1].size, 0x3000);

  // The count and the last file added reach the status bar; the message
  // part is cleared at the end.
  const std::vector<std::string> status = ui_.status();
  EXPECT_NE(std::find(status.begin(), status.end(), "1:Total ROMs: 5"), status.end());
  EXPECT_NE(std::find(status.begin(), status.end(), "0:Adding ROM to list: " + roms_ + "/e_archive.zip"),
            status.end());
  EXPECT_EQ(status.back(), "0:");

  // The same directory with recursion on gains the subdirectory's image as a sixth record, which
  // sorts to the front.
  settings.recursion.set(1);
  RomCatalogue deep = make();
  testing::internal::CaptureStdout();
  deep.scan_directory(roms_, true);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(deep.records().size(), 6u);
  EXPECT_EQ(deep.records()[0].internal_name, "DEEP");
}

TEST_F(Catalogue, UnreadableDirectoriesAreSkippedWithALogLine) {
  rom("game.z64", make_image(0x1000));
  const std::string file = roms_ + "/game.z64";
  RomCatalogue c = make();
  // The readable directory comes last, so its one record shows that the refresh went on after two
  // failures: a path that does not exist and a path that is a file.
  for (const std::string& d : {roms_ + "/missing", file, roms_}) c.add_directory(d);
  testing::internal::CaptureStdout();
  c.refresh_catalogue();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(c.records().size(), 1u);
  EXPECT_TRUE(ui_.error_mentions("Could not read the ROM directory " + roms_ + "/missing"));
  EXPECT_TRUE(ui_.error_mentions("Could not read the ROM directory " + file));
}

TEST_F(Catalogue, SameFileInTwoLetterCasesIsListedOnceWhenRecursive) {
  rom("Game.z64", make_image(0x1000));
  rom("game.z64", make_image(0x1000));
  // The two names differ in case alone. The flat scan lists both files, while the recursive scan
  // treats them as one. The test needs a file system that tells the cases apart.
  for (int recursion : {0, 1}) {
    settings.recursion.set(recursion);
    RomCatalogue c = make();
    c.scan_directory(roms_, false);
    EXPECT_EQ(c.records().size(), recursion ? 1u : 2u);
  }
}

TEST_F(Catalogue, RecursiveScanEndsOnALinkBackUp) {
  settings.recursion.set(1);
  rom("a/game.z64", make_image(0x1000));
  // The link leads from inside the tree back to its top, so the same image can be reached again as
  // a/up/a/game.z64 and so on. One record means the scan neither looped nor listed it twice.
  fs::create_directory_symlink(roms_, roms_ + "/a/up");
  RomCatalogue c = make();
  c.scan_directory(roms_, false);
  EXPECT_EQ(c.records().size(), 1u);
}

TEST_F(Catalogue, NamesAndCommentsComeFromTheDatabaseByHeaderCode) {
  // The section's MD5 belongs to neither image, so the match has to come from the header code:
  // both checksums in hex and the country letter, 0x45 for 'E'.
  database("[0123456789ABCDEF0123456789ABCDEF]\n"
           "Good Name=Known Game (U)\n"
           "Header Code=00000011-00000022-C45\n"
           "Comments=plays well\n");
  rom("known.z64", make_image(0x1000, {.name = "KNOWN", .country = 'E', .crc1 = 0x11, .crc2 = 0x22}));
  // Differs from the known image by one in the second checksum, which must be enough to miss the
  // entry.
  rom("other.z64", make_image(0x1000, {.name = "OTHER", .country = 'E', .crc1 = 0x11, .crc2 = 0x23}));
  settings.sort_column.set(kColumnInternalName);
  settings.sort_method.set("ASC");
  RomCatalogue c = make();
  c.scan_directory(roms_, true);
  ASSERT_EQ(c.records().size(), 2u);
  EXPECT_EQ(c.text(0, kColumnGoodName), "Known Game (U)");
  EXPECT_EQ(c.text(0, kColumnComments), "plays well");
  // Unknown to the database: the good name column shows the internal name.
  EXPECT_EQ(c.records()[1].good_name, "");
  EXPECT_EQ(c.text(1, kColumnGoodName), "OTHER");
}

// The cache holds the records, so a second start lists them without a scan
// (the ROM files are gone by then).
TEST_F(Catalogue, CacheRoundTripSkipsTheScan) {
  rom("one.z64", make_image(0x2000, {.name = "ONE", .country = 0}));
  rom("two.z64", make_image(0x4000, {.name = "TWO", .country = 'Y', .crc1 = 0xDEADBEEF}));
  RomCatalogue first = make();
  first.add_directory(roms_);
  // The list is written to disk because the second catalogue is not told the directory and has to
  // read it from there.
  first.write_directory_list();
  // No cache exists yet, so this opens with a scan.
  first.open_catalogue();
  ASSERT_EQ(first.records().size(), 2u);
  // Setting a digest also looks up the good name. The database does not know this one, so the
  // record gets its internal name with the not-found suffix checked at the end.
  first.set_record_md5(1, std::string(32, 'A'));
  first.set_comment(0, "my note");
  ASSERT_TRUE(first.write_cache());

  // With the images gone a scan would find nothing, so two records in the second catalogue can
  // only have come from the cache.
  fs::remove_all(roms_);
  RomCatalogue second = make();
  second.open_catalogue();
  EXPECT_EQ(second.directories(), std::vector<std::string>{roms_});
  ASSERT_EQ(second.records().size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const RomRecord &a = first.records()[i], &b = second.records()[i];
    EXPECT_EQ(a.path, b.path);
    EXPECT_EQ(a.internal_name, b.internal_name);
    EXPECT_EQ(a.good_name, b.good_name);
    EXPECT_EQ(a.comment, b.comment);
    EXPECT_EQ(a.size, b.size);
    EXPECT_EQ(a.country, b.country);
    EXPECT_EQ(a.crc1, b.crc1);
    EXPECT_EQ(a.crc2, b.crc2);
    EXPECT_EQ(a.md5, b.md5);
  }
  EXPECT_EQ(second.records()[1].good_name, "TWO (not found in INI file)");
  EXPECT_EQ(second.records()[0].comment, "my note");
}

TEST_F(Catalogue, CacheRecordLayout) {
  RomRecord r;
  r.path = "/roms/x.z64";
  r.internal_name = "NAME";
  r.good_name = "Good";
  r.comment = "Note";
  r.size = 0x01020304;
  r.country = 'J';
  r.crc1 = 0xA1B2C3D4;
  r.crc2 = 0x11223344;
  r.md5 = std::string(32, 'F');
  RomRecord too_long = r;
  // One character longer than the limit, counting the slash. The record is left out and the count
  // in the first byte stays 1.
  too_long.path = "/" + std::string(kCachePathMax, 'p');  // listed, never cached
  const std::vector<unsigned char> b = cache_bytes({r, too_long});
  ASSERT_EQ(b.size(), 4 + kCacheRecordSize);
  EXPECT_EQ(b[0], 1);
  // The records start after a four-byte count with its low byte first. The offsets below are the
  // file format: if a field moves, caches written earlier are read wrongly.
  const unsigned char* p = b.data() + 4;
  EXPECT_STREQ(reinterpret_cast<const char*>(p), "/roms/x.z64");
  EXPECT_STREQ(reinterpret_cast<const char*>(p + 520), "NAME");
  EXPECT_STREQ(reinterpret_cast<const char*>(p + 542), "Good");
  EXPECT_STREQ(reinterpret_cast<const char*>(p + 1245), "Note");
  // The size is stored low byte first, so 0x01020304 reads 4, 3, 2, 1. The country letter sits at
  // the second byte after it and the checksums follow at 1580.
  EXPECT_EQ(std::vector<unsigned char>(p + 1572, p + 1580),
            (std::vector<unsigned char>{4, 3, 2, 1, 0, 'J', 0, 0}));
  EXPECT_EQ(std::vector<unsigned char>(p + 1580, p + 1588),
            (std::vector<unsigned char>{0xD4, 0xC3, 0xB2, 0xA1, 0x44, 0x33, 0x22, 0x11}));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 1588)), r.md5);

  // Text fields without a terminator end at their field's end.
  std::vector<unsigned char> full = b;
  // Fills the whole 22-byte field including its terminator. The reader must stop at 21 characters
  // instead of running on into the good name, which starts right behind.
  std::memset(full.data() + 4 + 520, 'n', 22);
  std::vector<RomRecord> out;
  std::string error;
  ASSERT_TRUE(parse_cache(full.data(), full.size(), out, error));
  EXPECT_EQ(out[0].internal_name, std::string(21, 'n'));
  EXPECT_EQ(out[0].good_name, "Good");
}

// A damaged cache counts as missing: the directories are scanned again, the
// damage is logged and a sound cache replaces it.
TEST_F(Catalogue, DamagedCacheLeadsToAFullScan) {
  rom("game.z64", make_image(0x1000, {.name = "GAME"}));
  RomRecord stale;
  // This record does not match anything on disk. If a damaged cache were believed, STALE would
  // show up in place of GAME.
  stale.path = "/stale.z64";
  stale.internal_name = "STALE";
  const std::vector<unsigned char> plain = cache_bytes({stale});
  const Bytes one(plain.begin(), plain.end());
  Bytes more_than_held = one;
  // The count is stored low byte first: this makes it claim two records over the data of one.
  more_than_held[0] = 2;
  Bytes huge_count = one;
  // Sets the top byte of the count, making it 0xFF000001. The reader has to refuse it without
  // reserving or reading that many records.
  huge_count[3] = 0xFF;
  Bytes trailing = one;
  trailing.push_back(0);
  Bytes cut_stream = gzip_bytes(one);
  // A gzip stream ends with four checksum bytes and four length bytes. Cutting six leaves all the
  // data but an incomplete trailer.
  cut_stream.resize(cut_stream.size() - 6);
  Bytes bad_crc = gzip_bytes(one);
  // The sixth byte from the end lies within the checksum, so the data unpacks completely and just
  // the final comparison fails.
  bad_crc[bad_crc.size() - 6] ^= 0xFF;
  const struct {
    const char* name;
    Bytes file;
  } cases[] = {
      {"empty file", {}},
      {"three bytes", gzip_bytes({1, 0, 0})},
      {"count above the records", gzip_bytes(more_than_held)},
      {"count near 2^32", gzip_bytes(huge_count)},
      {"bytes after the last record", gzip_bytes(trailing)},
      {"stream cut short", cut_stream},
      {"stream checksum wrong", bad_crc},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // Messages of the previous case are removed, so the log check below speaks for this case
    // alone.
    ui_.clear();
    write_bytes((dir_ / "tarvane.cache").string(), k.file);
    RomCatalogue c = make();
    c.add_directory(roms_);
    c.write_directory_list();
    c.open_catalogue();
    ASSERT_EQ(c.records().size(), 1u);
    EXPECT_EQ(c.records()[0].internal_name, "GAME");
    EXPECT_TRUE(ui_.error_mentions("cache")) << "the damage is logged";
    // A fresh catalogue reads the file without scanning, which shows that the damaged cache was
    // replaced on disk and not just ignored.
    RomCatalogue again = make();
    EXPECT_TRUE(again.read_cache());
    EXPECT_EQ(again.records().size(), 1u);
  }
  // The same stale cache undamaged is believed.
  write_bytes((dir_ / "tarvane.cache").string(), gzip_bytes(one));
  // No directory is added here. The cache passes its checks, so its record is listed although the
  // file behind it does not exist.
  RomCatalogue c = make();
  c.open_catalogue();
  ASSERT_EQ(c.records().size(), 1u);
  EXPECT_EQ(c.records()[0].internal_name, "STALE");
}

TEST_F(Catalogue, DirectoryListFile) {
  RomCatalogue c = make();
  EXPECT_TRUE(c.add_directory("/games/N64"));
  // Directories are compared without regard to case, when adding as well as when removing, and the
  // first spelling is the one kept.
  EXPECT_FALSE(c.add_directory("/GAMES/n64"));
  EXPECT_TRUE(c.add_directory("/other dir"));
  EXPECT_TRUE(c.remove_directory("/OTHER DIR"));
  EXPECT_FALSE(c.remove_directory("/other dir"));
  EXPECT_TRUE(c.add_directory("/third"));
  ASSERT_TRUE(c.write_directory_list());
  RomCatalogue back = make();
  back.read_directory_list();
  EXPECT_EQ(back.directories(), (std::vector<std::string>{"/games/N64", "/third"}));

  // Written on Windows: CRLF, an empty first line, a duplicate, no final
  // line end; plain text reads too.
  write_bytes(back.directory_list_path(), gzip_bytes(Bytes{'\r', '\n', '/', 'a', '\r', '\n', '/', 'A',
                                                           '\n', '/', 'b'}));
  // Reading replaces the list held so far. The empty line is dropped, the carriage returns are
  // stripped, \"/A\" counts as a repeat of \"/a\", and the last line counts without a line end.
  back.read_directory_list();
  EXPECT_EQ(back.directories(), (std::vector<std::string>{"/a", "/b"}));

  // Damaged: the lines before the damage are kept, the rest is logged.
  std::string text = "/first\n/second\n";
  // The many extra lines make the stream long enough that the first two directories still unpack
  // after half of it is cut off.
  for (int i = 0; i < 2000; ++i) text += "/d" + std::to_string(i) + "\n";
  Bytes packed = gzip_bytes(Bytes(text.begin(), text.end()));
  packed.resize(packed.size() / 2);
  write_bytes(back.directory_list_path(), packed);
  back.read_directory_list();
  // How many lines survive depends on the compression, so the check asks for at least the two at
  // the front.
  ASSERT_GE(back.directories().size(), 2u);
  EXPECT_EQ(back.directories()[1], "/second");
  EXPECT_TRUE(ui_.error_mentions("directory list"));
}

TEST_F(Catalogue, ColumnTextsAndCountries) {
  RomRecord r;
  r.size = 0x1000000;  // 128 Mbit
  r.path = "/p.z64";
  EXPECT_EQ(column_text(r, kColumnSize), "128.0 MBit");
  // A megabit here is 0x20000 bytes: 0x2C0000 / 0x20000 is 22, and 0x30000 / 0x20000 is 1.5.
  r.size = 0x2C0000;
  EXPECT_EQ(column_text(r, kColumnSize), "22.0 MBit");
  r.size = 0x30000;
  EXPECT_EQ(column_text(r, kColumnSize), "1.5 MBit");
  EXPECT_EQ(column_text(r, kColumnFileName), "/p.z64");
  r.crc1 = 0xABCDEF01;
  r.crc2 = 0x2;
  r.country = 'E';
  // Both checksums are padded to eight hex digits. The part after C is the country letter in hex,
  // 0x45 for 'E'.
  EXPECT_EQ(record_header_code(r), "ABCDEF01-00000002-C45");

  const struct {
    uint8_t letter;
    const char* name;
    int icon;
  } countries[] = {
      {0, "Demo", 9},      {' ', "Europe", 3},     {'!', "Europe", 3}, {'8', "Europe", 3},
      {'P', "Europe", 3},  {'X', "Europe", 3},     {'p', "Europe", 3}, {'7', "Beta", 10},
      {'A', "USA/Japan", 8}, {'D', "German", 0},   {'E', "USA", 1},    {'F', "France", 6},
      {'I', "Italy", 5},   {'J', "Japan", 2},      {'S', "Spain", 7},  {'U', "Australia", 4},
      {'Y', "Australia", 8}, {'Q', "Unknown (81)", 8}, {0xFF, "Unknown (255)", 8},
  };
  for (const auto& k : countries) {
    EXPECT_EQ(country_name(k.letter), k.name) << int(k.letter);
    EXPECT_EQ(country_icon(k.letter), k.icon) << int(k.letter);
  }
  // Translated, with the number where the translation puts it.
  const Translator french = [](std::string_view t) -> std::string {
    if (t == "USA") return "Etats-Unis";
    if (t == "Unknown (%d)") return "%d inconnu %s";
    return std::string(t);
  };
  EXPECT_EQ(country_name('E', french), "Etats-Unis");
  // The number replaces the %d wherever the translation has it, and the %s stays as plain text.
  // The translated string therefore must not be handed to a printf-style function as its format.
  EXPECT_EQ(country_name('Q', french), "81 inconnu %s");
}

TEST_F(Catalogue, SortingByEachColumn) {
  // Three records whose order differs from column to column.
  auto rec = [](const char* good, const char* internal, uint8_t country, int32_t size,
                const char* comment, const char* path, const char* md5) {
    RomRecord r;
    r.good_name = good;
    r.internal_name = internal;
    r.country = country;
    r.size = size;
    r.comment = comment;
    r.path = path;
    r.md5 = md5;
    return r;
  };
  const std::vector<RomRecord> base = {
      rec("beta", "Zulu", 'J', 0x400000, "b", "/c", "22"),
      rec("", "alpha", 'E', 0x2000000, "C", "/A", "11"),  // shown as "alpha"
      rec("Gamma", "mike", 'D', 0x1000000, "a", "/b", "03"),
  };
  // Expected ascending order by internal name of the record.
  const std::map<int, std::vector<std::string>> ascending = {
      {kColumnGoodName, {"alpha", "Zulu", "mike"}},
      {kColumnInternalName, {"alpha", "mike", "Zulu"}},
      {kColumnCountry, {"mike", "Zulu", "alpha"}},  // German, Japan, USA
      {kColumnSize, {"Zulu", "mike", "alpha"}},     // by bytes, not by "32.0" < "4.0"
      {kColumnComments, {"mike", "Zulu", "alpha"}},
      {kColumnFileName, {"alpha", "mike", "Zulu"}},
      {kColumnMd5, {"mike", "alpha", "Zulu"}},
  };
  // The orders need case-blind comparison: \"alpha\", \"beta\", \"Gamma\" would break up if
  // capitals sorted first. Sizes compared as text would put \"128.0\" before \"256.0\" before
  // \"32.0\" and list Zulu last.
  for (const auto& [col, order] : ascending) {
    SCOPED_TRACE(col);
    for (bool asc : {true, false}) {
      std::vector<RomRecord> v = base;
      sort_records(v, col, asc);
      std::vector<std::string> got;
      for (const RomRecord& r : v) got.push_back(r.internal_name);
      std::vector<std::string> want = order;
      // No two records share a value in any column, so the descending order is the exact reverse
      // and ties play no part.
      if (!asc) std::reverse(want.begin(), want.end());
      EXPECT_EQ(got, want);
    }
  }
  // The country sorts by its translated name.
  std::vector<RomRecord> v = base;
  sort_records(v, kColumnCountry, true, [](std::string_view t) -> std::string {
    return t == "USA" ? "Amerique" : std::string(t);
  });
  // \"Amerique\" comes before German and Japan, so the record that was last by its untranslated
  // name is now first.
  EXPECT_EQ(v[0].internal_name, "alpha");
}

TEST_F(Catalogue, HeaderClicksSetTheSortState) {
  rom("a.z64", make_image(0x2000, {.name = "BIG"}));
  rom("b.z64", make_image(0x1000, {.name = "SMALL"}));
  settings.sort_column.set(kColumnFileName);
  settings.sort_method.set("ASC");
  RomCatalogue c = make();
  c.scan_directory(roms_, true);
  c.select(1);
  ASSERT_EQ(c.selected_record()->internal_name, "SMALL");
  // A click on the column already sorted by turns the direction round.
  c.click_column(kColumnFileName);
  EXPECT_EQ(settings.sort_method.get(), "DESC");
  EXPECT_EQ(column(c, kColumnInternalName), (std::vector<std::string>{"SMALL", "BIG"}));
  EXPECT_EQ(c.selected_record()->internal_name, "SMALL") << "the selection follows its record";
  // A click on another column changes the column and keeps the direction, here DESC, so the larger
  // image comes first.
  c.click_column(kColumnSize);
  EXPECT_EQ(settings.sort_column.get(), kColumnSize);
  EXPECT_EQ(settings.sort_method.get(), "DESC");
  EXPECT_EQ(column(c, kColumnInternalName), (std::vector<std::string>{"BIG", "SMALL"}));
  c.click_column(kColumnSize);
  EXPECT_EQ(settings.sort_method.get(), "ASC");
  EXPECT_EQ(column(c, kColumnInternalName), (std::vector<std::string>{"SMALL", "BIG"}));
  // Any method other than "ASC" is descending; a sort column out of range
  // sorts by the good name.
  settings.sort_method.set("desc");
  settings.sort_column.set(99);
  // The settings were changed behind the catalogue's back, and sort() reads them again. The
  // records have no good name, so the internal names decide: SMALL before BIG when descending.
  c.sort();
  EXPECT_FALSE(c.sort_ascending());
  EXPECT_EQ(c.sort_column(), kColumnGoodName);
  EXPECT_EQ(column(c, kColumnInternalName), (std::vector<std::string>{"SMALL", "BIG"}));
}

TEST_F(Catalogue, PropertiesDigestAndComment) {
  const Bytes known = make_image(0x3000, {.name = "KNOWN", .country = 'E', .crc1 = 5, .crc2 = 6});
  const Bytes unknown = make_image(0x3000, {.name = "STRANGER", .country = 'J'});
  database("[" + md5_of(known) + "]\nGood Name=The Known One (E)\nHeader Code=00000005-00000006-C45\n");
  // Stored in swapped byte order while the database has the digest of the native image, so the
  // digest has to be computed after the bytes are put in order.
  rom("k.v64", to_swapped16(known));
  rom("u.z64", unknown);
  settings.sort_column.set(kColumnInternalName);
  settings.sort_method.set("ASC");
  RomCatalogue c = make();
  c.scan_directory(roms_, true);

  const RomProperties p = c.properties(0);
  EXPECT_EQ(p.path, roms_ + "/k.v64");
  EXPECT_EQ(p.good_name, "The Known One (E)");
  EXPECT_EQ(p.internal_name, "KNOWN");
  // 0x3000 bytes are 0.09375 megabits, which rounds to 0.1.
  EXPECT_EQ(p.size, "0.1 MBit");
  EXPECT_EQ(p.country, "USA");
  EXPECT_EQ(p.header_code, "00000005-00000006-C45");
  EXPECT_EQ(p.md5, "");

  testing::internal::CaptureStdout();
  std::string md5, name;
  std::vector<int> seen;
  // The digest goes into the two output strings and into the record. The progress callback is
  // optional, as the next call shows.
  ASSERT_TRUE(c.calculate_digest(0, md5, name, [&](int pc) { seen.push_back(pc); }));
  EXPECT_EQ(md5, md5_of(known));
  EXPECT_EQ(name, "The Known One (E)");
  EXPECT_EQ(c.records()[0].md5, md5);
  EXPECT_EQ(seen.back(), 100);
  ASSERT_TRUE(c.calculate_digest(1, md5, name));
  // The two texts for an unknown digest differ: the caller's name says which file lacked it, while
  // the record gets its internal name with a suffix.
  EXPECT_EQ(name, "(goodname not found in tarvane.ini)");
  EXPECT_EQ(c.records()[1].good_name, "STRANGER (not found in INI file)");
  fs::remove(roms_ + "/u.z64");
  // The file is gone, so the call reports failure and the caller must not rely on the two strings.
  EXPECT_FALSE(c.calculate_digest(1, md5, name));
  testing::internal::GetCapturedStdout();

  // "OK": the comment, cut to 127 characters, goes into the database entry
  // (found by MD5 now) and the record; an empty text changes nothing.
  const std::string long_text(200, 'c');
  EXPECT_TRUE(c.set_comment(0, long_text));
  EXPECT_EQ(c.records()[0].comment, std::string(127, 'c'));
  // The comment is read back from the database by digest with no header code, which works because
  // the digest was calculated for this record earlier.
  EXPECT_EQ(rom_comment(md5_of(known), ""), std::string(127, 'c'));
  EXPECT_FALSE(c.set_comment(0, ""));
  EXPECT_EQ(c.records()[0].comment, std::string(127, 'c'));
  EXPECT_EQ(c.properties(0).comment, std::string(127, 'c'));

  // A ROM load names the selected record.
  c.select(1);
  // The digest given belongs to the other image. The selected record takes the name found for it,
  // which shows that the name follows the digest and not the record's header.
  c.set_selected_md5(md5_of(known));
  EXPECT_EQ(c.records()[1].good_name, "The Known One (E)");
}

TEST_F(Catalogue, PluginChoicesPerInternalName) {
  RomCatalogue c = make();
  const RomPluginChoices mine{"Video One", "Pad", "Sound X", "RSP Y"};
  // Runs of blanks and tabs become one space and those at the ends go, so the section is \"SUPER
  // GAME 64\". Lookups normalise the name the same way and ignore case.
  ASSERT_TRUE(c.save_rom_plugin_choices(mine, "  SUPER   GAME\t64 "));
  // Another ROM with the same name after normalisation shares the section.
  EXPECT_EQ(c.rom_plugin_choices("SUPER GAME 64"), mine);
  EXPECT_EQ(c.rom_plugin_choices("super game 64"), mine);
  EXPECT_EQ(c.rom_plugin_choices("OTHER"), RomPluginChoices{});
  const RomPluginChoices changed{std::string(150, 'v'), "", "", "R"};
  ASSERT_TRUE(c.save_rom_plugin_choices(changed, "SUPER GAME 64"));
  // Plug-in names are cut to 100 characters, and empty choices stay empty.
  EXPECT_EQ(c.rom_plugin_choices("SUPER GAME 64"),
            (RomPluginChoices{std::string(100, 'v'), "", "", "R"}));
  // A name of blanks alone normalises to nothing and leaves no section to write to, so the save is
  // refused.
  EXPECT_FALSE(c.save_rom_plugin_choices(mine, "   "));
  const std::string text = read_text(c.rom_settings_path());
  EXPECT_NE(text.find("[SUPER GAME 64]\r\n"), std::string::npos) << text;
  // The search starts after the first match and must find nothing: the second save replaced the
  // section instead of adding another one.
  EXPECT_EQ(text.find("[SUPER GAME 64]", text.find("[SUPER GAME 64]") + 1), std::string::npos);

  // The plug-in host reads the same file when a run starts.
  install_rom_plugin_choices_hook(c.rom_settings_path());
  const std::array<std::string, 4> per_rom = rom_plugin_choices_hook("SUPER GAME 64 ");
  // The hook is a program-wide variable that refers to this test's scratch file, so it is removed
  // before anything else can call it.
  rom_plugin_choices_hook = nullptr;
  EXPECT_EQ(per_rom[SLOT_GFX], std::string(100, 'v'));
  EXPECT_EQ(per_rom[SLOT_RSP], "R");
  EXPECT_EQ(per_rom[SLOT_INPUT], "");

  std::string name = " a  b ";
  // The name is normalised in place and also returned, which is why both are checked.
  EXPECT_EQ(normalise_rom_section(name), "a b");
  EXPECT_EQ(name, "a b");
}

// The list-wide digest computes on its own thread what the records lack and
// hands every result to the caller, who applies it on its own thread.
TEST_F(Catalogue, ListWideDigestOnItsOwnThread) {
  const Bytes a = make_image(0x8000, {.name = "AAA"});
  const Bytes b = make_image(0x8000, {.name = "BBB"});
  database("[" + md5_of(a) + "]\nGood Name=Game A\nHeader Code=x\n");
  rom("a.z64", a);
  rom("b.z64", to_little32(b));
  rom("c.z64", make_image(0x8000, {.name = "CCC"}));
  settings.sort_column.set(kColumnFileName);
  settings.sort_method.set("ASC");
  RomCatalogue c = make();
  c.scan_directory(roms_, true);
  // The digest is set before the file is removed, so a result for this record can only come from
  // the value it already had.
  c.set_record_md5(2, std::string(32, '0'));  // known already: not computed
  fs::remove(roms_ + "/c.z64");

  std::mutex m;
  std::condition_variable cv;
  std::vector<std::string> started;
  std::vector<std::tuple<size_t, std::string, std::string>> results;
  // Starts as true, so the false expected later has to come from the callback.
  bool done = false, stopped = true;
  int last_percent = -1;
  const std::thread::id caller = std::this_thread::get_id();
  bool foreign = true;
  DigestCallbacks cb;
  cb.record = [&](size_t n, const std::string& p) {
    // The callbacks run on the digest's thread, so all of them take the lock before touching the
    // variables the test reads.
    std::lock_guard<std::mutex> l(m);
    started.push_back(std::to_string(n) + " " + p);
    foreign = foreign && std::this_thread::get_id() != caller;
  };
  cb.progress = [&](int pc) {
    std::lock_guard<std::mutex> l(m);
    last_percent = pc;
  };
  cb.result = [&](size_t i, const std::string& p, const std::string& md5) {
    std::lock_guard<std::mutex> l(m);
    results.emplace_back(i, p, md5);
  };
  cb.finished = [&](bool s) {
    std::lock_guard<std::mutex> l(m);
    done = true;
    stopped = s;
    cv.notify_all();
  };
  CatalogueDigest digest;
  testing::internal::CaptureStdout();
  // The jobs are taken from the records before the thread starts, so the catalogue may be sorted
  // or changed while it works.
  ASSERT_TRUE(digest.start(c.digest_jobs(), cb));
  {
    std::unique_lock<std::mutex> l(m);
    // The wait has a limit so that a run that does not finish fails the test instead of hanging
    // it. The predicate also covers a finish that came before the wait began.
    ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(20), [&] { return done; }));
  }
  digest.stop();
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(stopped);
  EXPECT_TRUE(foreign);
  EXPECT_EQ(last_percent, 100);
  // The record callback counts from one, and it is called for the record with a known digest too.
  EXPECT_EQ(started, (std::vector<std::string>{"1 " + roms_ + "/a.z64", "2 " + roms_ + "/b.z64",
                                               "3 " + roms_ + "/c.z64"}));
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(std::get<2>(results[0]), md5_of(a));
  EXPECT_EQ(std::get<2>(results[1]), md5_of(b));
  EXPECT_EQ(std::get<2>(results[2]), std::string(32, '0'));

  // Results apply after a re-sort too: they are matched by path.
  c.click_column(kColumnFileName);  // now c, b, a
  // The indexes were taken before the sort: index 0 now belongs to c.z64, while its result carries
  // the path of a.z64. The path decides, so the digest reaches record 2.
  for (const auto& [i, p, md5] : results) c.apply_digest(i, p, md5);
  EXPECT_EQ(c.records()[2].md5, md5_of(a));
  EXPECT_EQ(c.records()[2].good_name, "Game A");
  EXPECT_EQ(c.records()[1].md5, md5_of(b));
  EXPECT_EQ(c.records()[1].good_name, "BBB (not found in INI file)");
  // A file that could not be read keeps what it had.
  c.apply_digest(0, roms_ + "/a.z64", "");
  EXPECT_EQ(c.records()[2].good_name, "Game A");
}

TEST_F(Catalogue, ListWideDigestStops) {
  // Forty images leave plenty of work when the stop comes after the first result, so the run is
  // cut off well before its end.
  for (int i = 0; i < 40; ++i) rom("r" + std::to_string(i) + ".z64", make_image(0x40000));
  RomCatalogue c = make();
  c.scan_directory(roms_, false);
  // Written on the digest's thread and read on this one, hence the atomics. The record and
  // progress callbacks are left unset.
  std::atomic<int> results{0};
  std::atomic<bool> finished{false}, was_stopped{false};
  DigestCallbacks cb;
  cb.result = [&](size_t, const std::string&, const std::string&) { ++results; };
  cb.finished = [&](bool s) {
    was_stopped = s;
    finished = true;
  };
  CatalogueDigest digest;
  testing::internal::CaptureStdout();
  ASSERT_TRUE(digest.start(c.digest_jobs(), cb));
  EXPECT_FALSE(digest.start(c.digest_jobs(), cb)) << "one run at a time";
  while (results.load() == 0) std::this_thread::yield();
  // stop() returns after the run has ended: the finished callback has been called by then, and it
  // reports that the run was stopped.
  digest.stop();
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(finished.load());
  EXPECT_FALSE(digest.running());
  EXPECT_LT(results.load(), 40);
  EXPECT_TRUE(was_stopped.load());
}

TEST_F(Catalogue, ListenerFollowsTheRecords) {
  rom("a.z64", make_image(0x1000));
  rom("b.z64", make_image(0x1000));
  RomCatalogue c = make();
  std::vector<std::string> events;
  c.set_listener({[&] { events.push_back("reset"); },
                  [&](size_t i) { events.push_back("added " + std::to_string(i)); },
                  [&](size_t i) { events.push_back("changed " + std::to_string(i)); }});
  // The records are announced as they are added, and the sort at the end is one reset, since it
  // may move all rows. The comment set afterwards touches one row and is reported as one change.
  c.scan_directory(roms_, true);
  c.set_comment(1, "x");
  EXPECT_EQ(events, (std::vector<std::string>{"added 0", "added 1", "reset", "changed 1"}));
}

// The progress of a scan counts every file found (ROM or not) over all the
// directories of one scan, so a bar reaches its end once.
TEST_F(Catalogue, ScanProgressCountsTheFilesOfAllDirectories) {
  rom("a.z64", make_image(0x1000, {.name = "A"}));
  rom("notes.txt", Bytes(100, 'x'));
  const std::string other = (dir_ / "other").string();
  write_bytes(other + "/b.z64", make_image(0x1000, {.name = "B"}));
  RomCatalogue c = make();
  std::vector<std::pair<size_t, size_t>> steps;
  std::vector<size_t> listed;
  // Records the length of the list at each step, which shows whether a file is added before or
  // after its step is reported.
  c.set_scan_progress([&](size_t done, size_t total) {
    steps.push_back({done, total});
    listed.push_back(c.records().size());
  });
  c.scan_directories({roms_, other}, true);
  using Steps = std::vector<std::pair<size_t, size_t>>;
  // The total is 3 from the first call, so the files of both directories are counted before the
  // first one is read.
  EXPECT_EQ(steps, (Steps{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));
  // A file's record is in the list when its step is reported. The text file makes a step but adds
  // nothing, so the length stays at 1.
  EXPECT_EQ(listed, (std::vector<size_t>{0, 1, 1, 2}));
  EXPECT_EQ(column(c, kColumnInternalName), (std::vector<std::string>{"A", "B"}));
}

// changed() tells whether the exit must write the cache.
TEST_F(Catalogue, ChangedUntilTheCacheIsWritten) {
  rom("a.z64", make_image(0x1000, {.name = "A"}));
  RomCatalogue c = make();
  EXPECT_FALSE(c.changed());
  c.add_directory(roms_);
  c.write_directory_list();
  c.open_catalogue();  // no cache: scanned, and the cache written
  ASSERT_EQ(c.records().size(), 1u);
  EXPECT_FALSE(c.changed());
  c.sort();
  EXPECT_FALSE(c.changed());  // the order is the settings', not the cache's
  c.set_record_md5(0, std::string(32, 'B'));
  EXPECT_TRUE(c.changed());
  ASSERT_TRUE(c.write_cache());
  EXPECT_FALSE(c.changed());
  c.set_comment(0, "note");
  EXPECT_TRUE(c.changed());
  RomCatalogue again = make();
  ASSERT_TRUE(again.read_cache());
  // Records that come from the cache match what is on disk, so reading them must not call for
  // another write.
  EXPECT_FALSE(again.changed());
}

// A ROM started from elsewhere (the recent list, the command line) while
// another row is selected names its own record, not the selected one.
TEST_F(Catalogue, LoadedDigestNamesTheRecordOfItsFile) {
  // The entry has no header code, so the scan cannot match it and the name has to come from the
  // digest.
  database("[" + md5_of(make_image(0x1000, {.name = "KNOWN"})) + "]\nGood Name=Known Game\n");
  rom("a.z64", make_image(0x1000, {.name = "OTHER", .country = 'J'}));
  const std::string known = rom("b.z64", make_image(0x1000, {.name = "KNOWN"}));
  RomCatalogue c = make();
  c.scan_directory(roms_, false);  // in file order: a, b
  ASSERT_EQ(c.records().size(), 2u);
  c.select(0);
  // The first record is selected, but the path given belongs to the second, and that one gets the
  // digest and the name.
  c.set_loaded_md5(known, md5_of(make_image(0x1000, {.name = "KNOWN"})));
  EXPECT_EQ(c.records()[0].md5, "");
  EXPECT_EQ(c.records()[0].good_name, "");
  EXPECT_EQ(c.records()[1].good_name, "Known Game");
  c.set_loaded_md5(roms_ + "/elsewhere.z64", std::string(32, 'C'));  // not listed: nothing
  EXPECT_EQ(c.records()[0].md5, "");
}

TEST_F(Catalogue, RefreshAndReloadKeepTheSelectedFile) {
  rom("a.z64", make_image(0x1000, {.name = "A"}));
  const std::string b = rom("b.z64", make_image(0x1000, {.name = "B"}));
  RomCatalogue c = make();
  c.add_directory(roms_);
  c.write_directory_list();
  c.open_catalogue();
  c.select(1);
  // The new file takes the first place, so the selected row moves from index 1 to 2. Keeping the
  // old index would select the wrong ROM.
  rom("0.z64", make_image(0x1000, {.name = "0"}));  // listed before it after the refresh
  c.refresh_catalogue();
  ASSERT_NE(c.selected_record(), nullptr);
  EXPECT_EQ(c.selected_record()->path, b);
  EXPECT_EQ(c.selected_index(), 2);
  c.reload_catalogue();
  ASSERT_NE(c.selected_record(), nullptr);
  EXPECT_EQ(c.selected_record()->path, b);
  fs::remove(b);
  // With its file gone the selection is cleared, and it does not pass to the row that takes its
  // place. Callers have to expect a null record after a refresh.
  c.refresh_catalogue();
  EXPECT_EQ(c.selected_record(), nullptr);
}

TEST_F(Catalogue, RomListTextHasTheTitleDashesThenOnePaddedLinePerRecord) {
  EXPECT_EQ(rom_list_text({}), "Tarvane  0.5\n" + std::string(72, '-') + "\n");
  RomRecord named, unnamed;
  // Longer than the 60 characters that names are padded to. Such a name is written in full,
  // followed by one space, and its path starts further right.
  named.good_name = std::string(70, 'N');
  named.internal_name = "IGNORED";
  named.path = "/x.n64";
  unnamed.internal_name = "DEMO";  // no good name: the column shows the internal name
  unnamed.path = "/roms/demo.z64";
  // The records are written in the order given, without sorting: the 4 letters of DEMO and 56
  // spaces fill the 60 characters, then comes one space and the path.
  const std::string text = rom_list_text({unnamed, named});
  EXPECT_EQ(text, "Tarvane  0.5\n" + std::string(72, '-') + "\nDEMO" + std::string(56, ' ') +
                      " /roms/demo.z64\n" + std::string(70, 'N') + " /x.n64\n");
}

}  // namespace
