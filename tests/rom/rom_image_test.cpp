/*
 * Runs the ROM loader on files written for each case and checks its return code, printed text, UI
 * traffic and the globals it leaves: rom, rom_size, rom_header and rom_identity. Those globals
 * outlive a test, so the RomLoad fixture clears them, with the database and the alert flags,
 * before and after each one. Its load() keeps the printed text in out_ for the checks that follow.
 * RomIdentityTest adds an image and a database text keyed by that image's MD5. The table-driven
 * tests give each case its own files or database text and load inside the loop.
 */
#include "rom/rom_image.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "memory/memory.h"
#include "rom/rom_database.h"
#include "rom_fixtures.h"

using namespace romtest;

namespace {

std::string md5_of(const Bytes& b) {
  uint8_t d[16];
  md5_digest(b.data(), b.size(), d);
  return md5_text(d);
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class RomLoad : public ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    // The image and the database belong to the process, not to the fixture, so leftovers of an
    // earlier test go before the path points at this test's directory.
    close_rom_image();
    free_rom_database();
    set_rom_database_path((dir_ / "tarvane.ini").string());
    alert_bad_roms = alert_hacked_roms = true;
  }
  void TearDown() override {
    // The base fixture is torn down last, as it was set up first. The alert flags return to true
    // because some tests switch them off.
    close_rom_image();
    free_rom_database();
    set_rom_database_path("");
    alert_bad_roms = alert_hacked_roms = true;
    ScratchDirTest::TearDown();
  }
  // Loads name, keeping what the loader printed in out_.
  int load(const std::string& name) {
    // Only one stdout capture can be active at a time, so a test must not call load() between its
    // own capture calls.
    testing::internal::CaptureStdout();
    const int r = load_rom_image(name);
    out_ = testing::internal::GetCapturedStdout();
    return r;
  }
  // rom_header is null when no ROM is loaded; the placeholder then makes a comparison fail instead
  // of reading through null.
  std::string loaded_name() const { return rom_header ? header_internal_name(rom_header) : "<none>"; }
  std::string out_;
};

TEST_F(RomLoad, EveryByteOrderGivesTheNativeImage) {
  const Bytes image = make_image(0x3003);  // neither a multiple of 2 nor of 4
  const struct {
    const char* file;  // extensions that say nothing true about the order
    Bytes data;
    bool pair_swap, swapped;
  } cases[] = {
      {"native.v64", image, false, false},
      {"pairs.z64", to_swapped16(image), true, true},
      {"words.v64", to_little32(image), false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    write_bytes(c.file, c.data);
    ASSERT_EQ(load(c.file), 0) << out_;
    ASSERT_EQ(rom_size, image.size());
    EXPECT_EQ(std::memcmp(rom, image.data(), image.size()), 0);
    // The size is rounded up to 8 before the tail is added: 0x3003 becomes 0x3008. The loop starts
    // at 0x3003, so the rounding gap is checked along with the tail.
    const size_t padded = ((image.size() + 7) & ~size_t(7)) + kAreaTail;
    size_t nonzero = 0;
    for (size_t i = image.size(); i < padded; ++i) nonzero += rom[i] != 0;
    EXPECT_EQ(nonzero, 0u) << "the tail after the image must read as zeros";
    EXPECT_EQ(std::memcmp(rom_header, image.data(), kRomHeaderSize), 0);
    // The digest is taken over the native order, so all three files give the same MD5 although
    // their bytes differ.
    EXPECT_EQ(rom_identity.md5, md5_of(image));
    // A pair-swapped file prints both messages, a little-endian word file only the second, a
    // native file neither.
    EXPECT_EQ(contains(out_, "byteswaping rom...\n"), c.pair_swap);
    EXPECT_EQ(contains(out_, "rom byteswaped\n"), c.swapped);
  }
}

TEST_F(RomLoad, ReportsHeaderIdentityAndProgress) {
  const Bytes image = make_image(6000);
  write_bytes("plain.z64", image);
  ASSERT_EQ(load("plain.z64"), 0);
  // 6000 bytes are less than one megabyte or megabit, so both figures round down to 0. No database
  // file was written, hence the name from the header with "(unknown rom)" after it.
  EXPECT_EQ(out_,
            "file found\n"
            "rom size: 6000 bytes (or 0 Mb or 0 Megabits)\n"
            "rom loaded succesfully\n"
            "80 37 12 40\n"
            "ClockRate=f\n"
            "Version:1444\n"
            "CRC: 12345678 9abcdef0\n"
            "name: TARVANE TEST\n"
            "Manufacturer: Nintendo\n"
            "Cartridge_ID: 544e\n"
            "Country : United States\n"
            "size: 4096\n"
            "PC= 80000400\n"
            "md5 code:" + md5_of(image) + "\n"
            "TARVANE TEST (unknown rom)\n");
  EXPECT_STREQ(rom_identity.good_name, "TARVANE TEST (unknown rom)");
  EXPECT_EQ(rom_identity.eeprom_16k, 0);
  // The percentages fit steps of 1000 bytes, rounded down: 1000 of 6000 is 16, 2000 is 33. The
  // 100% comes twice, once for the last step and once at the end.
  const std::vector<std::string> status{"2:0%",  "2:16%", "2:33%",  "2:50%",
                                        "2:66%", "2:83%", "2:100%", "2:100%"};
  EXPECT_EQ(ui_.status(), status);
  // Each bar value is the percentage plus one, so 0% shows as 1 and 100% as 101.
  EXPECT_EQ(ui_.bars(), (std::vector<int>{1, 17, 34, 51, 67, 84, 101, 101}));
}

TEST_F(RomLoad, CompressedAndArchivedFiles) {
  HeaderSpec a, b;
  a.name = "FILE A";
  b.name = "FILE B";
  // The two images differ in their internal name, so the name found after a load tells which file
  // or entry was taken.
  const Bytes rom_a = make_image(0x2000, a), rom_b = make_image(0x2000, b);
  const struct {
    const char* what;
    std::function<void()> make;
    const char* name;
    const char* loads;
  } cases[] = {
      {"gzip named in full", [&] { write_bytes("g1.z64.gz", gzip_bytes(rom_a)); }, "g1.z64.gz", "FILE A"},
      {"gzip found by appending .gz", [&] { write_bytes("g2.z64.gz", gzip_bytes(rom_a)); }, "g2.z64", "FILE A"},
      {"gzip found by appending .GZ", [&] { write_bytes("g3.z64.GZ", gzip_bytes(rom_a)); }, "g3.z64", "FILE A"},
      {"name.gz finds name.GZ", [&] { write_bytes("g4.GZ", gzip_bytes(rom_a)); }, "g4.gz", "FILE A"},
      {"name.gz prefers the plain file",
       [&] {
         // Both files exist, so the name loaded shows which of them wins.
         write_bytes("g5", rom_b);
         write_bytes("g5.gz", gzip_bytes(rom_a));
       },
       "g5.gz", "FILE B"},
      {"uncompressed data behind .gz", [&] { write_bytes("g6.gz", rom_a); }, "g6.gz", "FILE A"},
      {"zip: the first entry that is a ROM",
       [&] {
         // The second entry begins like a ROM but has only two bytes, so it must be passed over.
         // The third is in little-endian words and must still be recognised, and the fourth must
         // lose because it comes later.
         write_zip("z1.zip", {{"readme.txt", Bytes{'h', 'i', '!', '\n', 'x'}},
                              {"tiny.bin", Bytes{0x80, 0x37}},
                              {"game.n64", to_little32(rom_b)},
                              {"other.z64", rom_a}});
       },
       "z1.zip", "FILE B"},
      {"zip: stored entry", [&] { write_zip("z2.zip", {{"g.v64", to_swapped16(rom_a), true}}); },
       "z2.zip", "FILE A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    ASSERT_EQ(load(c.name), 0) << out_;
    EXPECT_EQ(loaded_name(), c.loads);
    // The size is that of the unpacked image, whatever the container.
    EXPECT_EQ(rom_size, 0x2000u);
  }
}

TEST_F(RomLoad, FallsBackToRomsDirectoryAndPathCfg) {
  HeaderSpec found;
  found.name = "FALLBACK";
  const Bytes image = make_image(0x1000, found);

  // The file exists only under roms/, and there is no path.cfg yet, so this load can succeed only
  // through the roms directory.
  write_bytes("roms/r.z64", image);
  ASSERT_EQ(load("r.z64"), 0) << out_;

  // The leading space and the text after the first line must be dropped, leaving the prefix
  // lib/n64/.
  write_bytes("path.cfg", Bytes{' ', 'l', 'i', 'b', '/', 'n', '6', '4', '/', '\n', 'x'});
  write_bytes("lib/n64/p.z64", image);
  ASSERT_EQ(load("p.z64"), 0) << out_;

  // A prefix written on Windows.
  write_bytes("path.cfg", Bytes{'w', 'i', 'n', '\\', 'r', '\\', '\r', '\n'});
  // The backslashes and the carriage return must both be handled for the prefix to lead to win/r/.
  write_bytes("win/r/w.z64", image);
  ASSERT_EQ(load("w.z64"), 0) << out_;

  // A zip without a ROM entry fails its candidate; the search goes on.
  write_zip("z.zip", {{"notes.txt", Bytes(100, 'n')}});
  // This is a plain image under a .zip name; the content decides how it is read, not the
  // extension.
  write_bytes("roms/z.zip", image);
  ASSERT_EQ(load("z.zip"), 0) << out_;
  EXPECT_TRUE(contains(out_, "zip archive without a rom entry: z.zip\n")) << out_;
  EXPECT_EQ(loaded_name(), "FALLBACK");
}

TEST_F(RomLoad, BadInputFailsCleanly) {
  const Bytes image = make_image(0x4000);
  const Bytes gz = gzip_bytes(image);
  Bytes stored_zip;
  // Failures differ in when they are noticed. A missing file, a wrong size or damaged gzip data
  // shows while the previous image is still held; a wrong byte order or a zip entry with a bad CRC
  // shows only after it was released. A change to the loader that moves the release must change
  // keeps_previous here.
  const struct {
    const char* what;
    std::function<void()> make;
    const char* name;
    const char* message;
    bool keeps_previous;  // failed before the previous image was released
  } cases[] = {
      {"missing path", [] {}, "missing.z64", "file not found or wrong path\n", true},
      {"directory", [] { std::filesystem::create_directory("dir.z64"); }, "dir.z64",
       "file not found or wrong path\n", true},
      // Shorter than the header and boot code, in any container.
      {"empty file", [] { write_bytes("empty.z64", {}); }, "empty.z64",
       "rom too small: 0 bytes, less than the 4096 bytes of the header and boot code\n", true},
      {"three bytes", [] { write_bytes("three.z64", {0x80, 0x37, 0x12}); }, "three.z64",
       "rom too small: 3 bytes", true},
      {"one byte short", [] { write_bytes("short.z64", make_image(0xFFF)); }, "short.z64",
       "rom too small: 4095 bytes", true},
      {"one byte short in gzip", [] { write_bytes("short.gz", gzip_bytes(make_image(0xFFF))); },
       "short.gz", "rom too small: 4095 bytes", true},
      {"short in a zip",
       [] { write_zip("short.zip", {{"s.v64", to_swapped16(make_image(0x800))}}); }, "short.zip",
       "rom too small: 2048 bytes", true},
      {"text", [] { write_bytes("text.z64", Bytes(5000, 'a')); }, "text.z64", "wrong file format !\n", false},
      {"0x37 without the pair signature",
       [&] {
         // The pair-swapped signature is 37 80 40 12. The first two bytes match and the third does
         // not, so a check of the first byte alone would accept this file.
         Bytes b = image;
         b[0] = 0x37, b[1] = 0x80, b[2] = 0x00;
         write_bytes("pairs.z64", b);
       },
       "pairs.z64", "wrong file format !\n", false},
      {"0x40 without the word signature",
       [&] {
         // The little-endian word signature is 40 12 37 80; only its first byte is right here.
         Bytes b = image;
         b[0] = 0x40, b[1] = 0x00;
         write_bytes("words.z64", b);
       },
       "words.z64", "wrong file format !\n", false},
      {"truncated gzip",
       [&] { write_bytes("cut.z64.gz", Bytes(gz.begin(), gz.begin() + long(gz.size() / 2))); },
       "cut.z64", "corrupt or truncated data in cut.z64.gz\n", true},
      {"corrupt gzip",
       [&] {
         // The first 20 bytes stay intact, so the file still begins as gzip and the damage comes
         // to light during unpacking.
         Bytes b = gz;
         for (size_t i = 20; i < 60; ++i) b[i] ^= 0x5A;
         write_bytes("bad.z64.gz", b);
       },
       "bad.z64", "corrupt or truncated data in bad.z64.gz\n", true},
      {"zip without a ROM entry", [] { write_zip("none.zip", {{"a.txt", Bytes(64, 'a')}}); }, "none.zip",
       "file not found or wrong path\n", true},
      {"zip entry failing its CRC",
       [&] {
         write_zip("crc.zip", {{"g.z64", image, true}});
         Bytes b = read_bytes("crc.zip");
         // A stored entry holds the image unchanged, so its first 64 bytes locate it in the
         // archive. If they were not found, the position would equal the file size, which the next
         // check rejects before it is used as an index.
         const size_t at = size_t(std::search(b.begin(), b.end(), image.begin(), image.begin() + 64) -
                                  b.begin());
         ASSERT_LT(at, b.size());
         // One bit flipped 0x2000 bytes into the image leaves the header and boot code whole, so
         // only the entry's CRC can reveal it.
         b[at + 0x2000] ^= 1;
         write_bytes("crc.zip", b);
       },
       "crc.zip", "corrupt or truncated data in crc.zip\n", false},
      {"truncated zip",
       [&] {
         write_zip("cut.zip", {{"g.z64", image, true}});
         Bytes b = read_bytes("cut.zip");
         // A zip keeps its directory at the end, so the first half has none. Over 8 KB remain
         // because the entry is stored, enough to pass the minimum size and fail on the format
         // instead.
         b.resize(b.size() / 2);
         write_bytes("cut.zip", b);
       },
       "cut.zip", "wrong file format !\n", false},
      {"larger than the cartridge space",
       [&] {
         write_bytes("huge.z64", image);
         // Grows the file to one byte over the limit without writing that much data.
         ASSERT_EQ(truncate("huge.z64", off_t(kRomMaxSize) + 1), 0);
       },
       "huge.z64", "rom too large: more than 264241152 bytes", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_bytes("previous.z64", image);
    // Each case starts with a good image loaded, so there is something to keep or to lose.
    ASSERT_EQ(load("previous.z64"), 0);
    const uint8_t* previous = rom;
    // Drops what the successful load reported, so the errors checked below come from the failing
    // one.
    ui_.clear();
    c.make();
    EXPECT_EQ(load(c.name), 1);
    EXPECT_TRUE(contains(out_, c.message)) << out_;
    EXPECT_FALSE(ui_.errors().empty()) << "a failure goes to the error log too";
    if (c.keeps_previous) {
      EXPECT_EQ(rom, previous);
      EXPECT_EQ(rom_size, image.size());
    } else {
      // Once the old image is released, a failure must leave no image at all rather than a partly
      // filled one.
      EXPECT_EQ(rom, nullptr);
      EXPECT_EQ(rom_size, 0u);
    }
  }
}

TEST_F(RomLoad, GzipLargerThanTheCartridgeSpaceStopsEarly) {
  gzFile gz = gzopen("bomb.z64.gz", "wb1");
  ASSERT_NE(gz, nullptr);
  Bytes block(1 << 20, 0);
  block[0] = 0x80, block[1] = 0x37, block[2] = 0x12, block[3] = 0x40;
  // The limit is 252 blocks of 1 MB. The condition includes equality, so 253 blocks are written
  // and the unpacked data is one block too long, while the file stays small because it is nearly
  // all zeros.
  for (uint32_t written = 0; written <= kRomMaxSize; written += uint32_t(block.size())) {
    ASSERT_EQ(gzwrite(gz, block.data(), unsigned(block.size())), int(block.size()));
    // Only the first block carries the ROM signature.
    block[0] = 0;
  }
  gzclose(gz);
  EXPECT_EQ(load("bomb.z64"), 1);
  EXPECT_TRUE(contains(out_, "rom too large")) << out_.substr(out_.size() - 200);
  EXPECT_EQ(rom, nullptr);
}

class RomIdentityTest : public RomLoad {
 protected:
  void SetUp() override {
    RomLoad::SetUp();
    image_ = make_image(0x2000);
    md5_ = md5_of(image_);
    write_bytes("game.z64", image_);
  }
  void database(const std::string& text) {
    // Entries already read are dropped first; otherwise the next load could still answer from the
    // previous case's text.
    free_rom_database();
    write_bytes((dir_ / "tarvane.ini").string(), Bytes(text.begin(), text.end()));
  }
  Bytes image_;
  std::string md5_;
};

TEST_F(RomIdentityTest, DumpQuestionsFollowTheLastBracketGroup) {
  const char* bad = "This rom is a bad dump, do you want to continue?";
  const char* hacked = "This rom is a hacked dump, do you want to continue?";
  // The letter after the last '[' decides, and case matters: b asks the bad dump question, while
  // h, T, t, f and o ask the hacked one. "[b1][!]" asks nothing because [!] comes last, and
  // neither do "[B1]" or a lone '['. An alert flag that is off suppresses its question, so the
  // load succeeds even with the answer set to no.
  const struct {
    const char* good_name;
    bool alert_bad, alert_hacked, answer;
    const char* title;  // question asked, or null
    const char* text;
    int result;
  } cases[] = {
      {"Game (U) [b1]", true, true, false, "Warning", bad, 1},
      {"Game (U) [b1]", true, true, true, "Warning", bad, 0},
      {"Game (U) [b1]", false, true, false, nullptr, nullptr, 0},
      {"Game (U) [h1C]", true, true, false, "Question", hacked, 1},
      {"Game (U) [h1C]", true, false, false, nullptr, nullptr, 0},
      {"Game (E) [T+Ger]", true, true, false, "Question", hacked, 1},
      {"Game (E) [t1]", false, true, false, "Question", hacked, 1},
      {"Game (E) [f1]", true, true, true, "Question", hacked, 0},
      {"Game (E) [o2]", true, true, false, "Question", hacked, 1},
      {"Game (U) [b1][!]", true, true, false, nullptr, nullptr, 0},
      {"Game (U) [B1]", true, true, false, nullptr, nullptr, 0},
      {"Game (U)", true, true, false, nullptr, nullptr, 0},
      {"Game (U) [", true, true, false, nullptr, nullptr, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.good_name);
    // The header code "x" cannot match the image, so the entry is found by MD5 alone.
    database("[" + md5_ + "]\nGood Name=" + c.good_name + "\nHeader Code=x\n");
    alert_bad_roms = c.alert_bad;
    alert_hacked_roms = c.alert_hacked;
    ui_.answer = c.answer;
    ui_.clear();
    EXPECT_EQ(load("game.z64"), c.result);
    if (c.title) {
      // Stops here when no question was asked, since the next lines read the first one.
      ASSERT_EQ(ui_.questions().size(), 1u);
      EXPECT_EQ(ui_.questions()[0].title, c.title);
      EXPECT_EQ(ui_.questions()[0].text, c.text);
    } else {
      EXPECT_TRUE(ui_.questions().empty());
    }
    if (c.result == 0) {
      EXPECT_STREQ(rom_identity.good_name, c.good_name);
    } else {
      // Answering no unloads the ROM completely; the header pointer must not outlive the image.
      EXPECT_EQ(rom, nullptr);
      EXPECT_EQ(rom_header, nullptr);
    }
  }
}

TEST_F(RomIdentityTest, EepromFlagFollowsTheReference) {
  // A reference that is found replaces the entry's own flag, even with nothing set: Eeprom=16k
  // with a reference to an entry lacking it gives 0. The referenced entry may stand before or
  // after the one that names it. When it does not exist, the own flag counts.
  const struct {
    const char* what;
    std::string text;
    int flag;
  } cases[] = {
      {"own flag", "[" + md5_ + "]\nGood Name=G\nEeprom=16k\n", 1},
      {"referenced entry's flag",
       "[" + md5_ + "]\nGood Name=G\nEeprom=16k\nReference=AB00\n\n[AB00]\nGood Name=R\n", 0},
      {"referenced 16k",
       "[AB00]\nGood Name=R\nEeprom=16k\n[" + md5_ + "]\nGood Name=G\nReference=AB00\n", 1},
      {"missing reference: own flag", "[" + md5_ + "]\nGood Name=G\nEeprom=16k\nReference=CD00\n", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    database(c.text);
    ASSERT_EQ(load("game.z64"), 0);
    // Only the flag comes from the reference; the name stays that of the entry itself, not "R".
    EXPECT_STREQ(rom_identity.good_name, "G");
    EXPECT_EQ(rom_identity.eeprom_16k, c.flag);
    EXPECT_TRUE(contains(out_, "eeprom type:" + std::to_string(c.flag) + "\n")) << out_;
    EXPECT_EQ(rom_identity.md5, md5_);
  }
}

TEST_F(RomIdentityTest, KnownOnlyByHeaderCodeIsABadDump) {
  // The section's MD5 is not the image's, so only the header code can match. The entry's name and
  // EEPROM flag are still used, with "(bad dump)" added to the name.
  database("[00112233445566778899AABBCCDDEEFF]\nGood Name=Known Game (U)\nHeader Code=" +
           header_code(image_.data()) + "\nEeprom=16k\n");
  // With the alert off the question is never asked, so this refusal has no effect until the flag
  // is set again below.
  ui_.answer = false;
  alert_bad_roms = false;
  ASSERT_EQ(load("game.z64"), 0);
  EXPECT_TRUE(ui_.questions().empty());
  EXPECT_STREQ(rom_identity.good_name, "Known Game (U) (bad dump)");
  EXPECT_EQ(rom_identity.eeprom_16k, 1);

  alert_bad_roms = true;
  ASSERT_EQ(load("game.z64"), 1);
  ASSERT_EQ(ui_.questions().size(), 1u);
  EXPECT_EQ(ui_.questions()[0].title, "Warning");
  EXPECT_EQ(rom, nullptr);
  EXPECT_EQ(rom_header, nullptr);
}

TEST_F(RomLoad, HeaderOnlyReadsIntoTheCallersBuffer) {
  HeaderSpec running, listed;
  running.name = "RUNNING";
  listed.name = "LISTED";
  listed.country = 'J';
  write_bytes("running.z64", make_image(0x2000, running));
  const Bytes other = make_image(0x3000, listed);
  // Finding this file needs the appended .gz, and reading it needs both unpacking and a byte swap.
  write_bytes("listed.v64.gz", gzip_bytes(to_swapped16(other)));
  write_bytes("tiny.z64", {0x80, 0x37, 0x12, 0x40, 1, 2});
  write_bytes("text.z64", Bytes(100, 't'));
  write_bytes("roms/elsewhere.z64", other);
  ASSERT_EQ(load("running.z64"), 0);

  RomHeaderStart h;
  testing::internal::CaptureStdout();
  // The return value is the unpacked size of the whole ROM, not the number of header bytes copied.
  EXPECT_EQ(read_rom_header_only("listed.v64", h), 0x3000);
  EXPECT_EQ(std::memcmp(h.bytes, other.data(), sizeof h.bytes), 0);
  EXPECT_EQ(header_internal_name(rom_header), "RUNNING") << "the running ROM's header is not touched";

  EXPECT_EQ(read_rom_header_only("tiny.z64", h), 6);
  // The file ends after bytes 4 and 5, which are 1 and 2, so the word at 4 reads 0x01020000 with
  // its last two bytes zero.
  EXPECT_EQ(header_word(h.bytes, 4), 0x01020000u) << "zeros beyond a short file";
  EXPECT_EQ(read_rom_header_only("text.z64", h), 0);
  EXPECT_EQ(read_rom_header_only("elsewhere.z64", h), 0) << "no fall-back paths";
  const std::string out = testing::internal::GetCapturedStdout();
  // The comparison is exact: the file with a wrong format returned 0 without printing anything,
  // and only the file that was not found left a line.
  EXPECT_EQ(out, "file not found or wrong path\n");
}

// Puts both kinds of call into one list, so a test can check their order relative to each other
// and not just their values.
class RecordingDigestProgress : public DigestProgress {
 public:
  void label(const std::string& text) override { events.push_back("label " + text); }
  void bars(int value) override { events.push_back("bars " + std::to_string(value)); }
  std::vector<std::string> events;
};

TEST_F(RomLoad, DigestOfAFile) {
  const Bytes image = make_image(2500);
  write_bytes("d.z64", to_little32(image));
  write_bytes("bad.z64", Bytes(2500, 'x'));
  RecordingDigestProgress progress;
  set_digest_progress(&progress);

  uint8_t digest[16];
  testing::internal::CaptureStdout();
  ASSERT_EQ(digest_rom_file("d.z64", digest), 0);
  EXPECT_EQ(md5_text(digest), md5_of(image));
  // Progress comes after each 1000 bytes: 1000 of 2500 is 40%, 2000 is 80%, and the remainder
  // brings 100%. Bars are again one above the percentage, and an empty label with bar 0 resets the
  // display before and after.
  const std::vector<std::string> expected{"label ",     "bars 0",   "label 40%", "bars 41",
                                          "label 80%",  "bars 81",  "label 100%", "bars 101",
                                          "label ",     "bars 0"};
  EXPECT_EQ(progress.events, expected);

  uint8_t untouched[16];
  // A known pattern shows that a failed call leaves the caller's digest as it was.
  std::memset(untouched, 0xAA, 16);
  std::memcpy(digest, untouched, 16);
  EXPECT_EQ(digest_rom_file("bad.z64", digest), 1);
  EXPECT_EQ(digest_rom_file("missing.z64", digest), 1);
  EXPECT_EQ(std::memcmp(digest, untouched, 16), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(contains(out, "rom byteswaped\n")) << out;
  EXPECT_TRUE(contains(out, "wrong file format !\n")) << out;
  // The progress object is local to this test, so its pointer must be withdrawn before it goes out
  // of scope.
  set_digest_progress(nullptr);
}

}  // namespace
