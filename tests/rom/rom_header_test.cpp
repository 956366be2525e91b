/*
 * Checks the pure helpers that read a ROM header, choose a country line and video standard, print
 * an MD5 digest and clean a file name. Header cases build an image in memory with make_image and
 * pass its bytes straight to the helpers, so no file and no loaded ROM is involved.
 */
#include "rom/rom_header.h"

#include <gtest/gtest.h>

#include "rom/rom_image.h"
#include "rom_fixtures.h"

using romtest::Bytes;
using romtest::make_image;

TEST(RomHeader, FieldsAndHeaderCode) {
  romtest::HeaderSpec spec;
  spec.crc1 = 0x0A0B0C0D;
  spec.crc2 = 0xFFFFFFFF;
  spec.country = 'P';
  Bytes h = make_image(64, spec);
  EXPECT_EQ(header_crc1(h.data()), 0x0A0B0C0Du);
  EXPECT_EQ(header_pc(h.data()), 0x80000400u);
  EXPECT_EQ(header_country_letter(h.data()), 'P');
  EXPECT_EQ(header_code(h.data()), "0A0B0C0D-FFFFFFFF-C50");
  EXPECT_EQ(header_code(h.data()).size(), 21u);
  // A version byte widens the country part.
  h[0x3F] = 0x01;
  // The version byte is the high half and the country letter the low half: 0x01 and 'P' (0x50)
  // give 0x0150.
  EXPECT_EQ(header_country_code(h.data()), 0x0150);
  EXPECT_EQ(header_code(h.data()), "0A0B0C0D-FFFFFFFF-C150");
}

TEST(RomHeader, InternalNameStopsAtZeroOrTwentyBytes) {
  Bytes h = make_image(64);
  EXPECT_EQ(header_internal_name(h.data()), "TARVANE TEST");
  // No zero byte in the field: the name ends with the field, not in the
  // bytes after it.
  for (size_t i = 0x20; i < 0x3C; ++i) h[i] = 'A' + (i & 7);
  // The loop filled 28 bytes, 0x20 to 0x3B, so a reader running past the 20-byte field would
  // return a longer name.
  EXPECT_EQ(header_internal_name(h.data()).size(), 20u);
}

TEST(RomHeader, CountryLinesAndVideoStandard) {
  const struct {
    uint16_t code;
    const char* line;
  } lines[] = {
      {0x44, "Country : Germany\n"},        {0x45, "Country : United States\n"},
      {0x4A, "Country : Japan\n"},          {0x50, "European cartridge\n"},
      {0x55, "Country : Australie\n"},      {0x46, "Country Code : 46\n"},
      {0x0145, "Country Code : 145\n"},
  };
  for (const auto& c : lines) EXPECT_EQ(country_report_line(c.code), c.line) << c.code;

  for (char c : std::string("7AEJ")) EXPECT_EQ(video_standard(uint8_t(c)), VideoStandard::Ntsc) << c;
  for (char c : std::string("DFIPSUXY")) EXPECT_EQ(video_standard(uint8_t(c)), VideoStandard::Pal) << c;
  // The explicit length keeps the trailing zero byte as a sixth case. Lower-case 'p' must not pass
  // for 'P'.
  for (char c : std::string("BCKpx\0", 6))
    EXPECT_EQ(video_standard(uint8_t(c)), VideoStandard::Unclassified) << int(c);
}

TEST(RomDigest, KnownVectors) {
  uint8_t d[16];
  md5_digest(nullptr, 0, d);
  EXPECT_EQ(md5_text(d), "D41D8CD98F00B204E9800998ECF8427E");
  const uint8_t abc[] = {'a', 'b', 'c'};
  md5_digest(abc, 3, d);
  EXPECT_EQ(md5_text(d), "900150983CD24FB0D6963F7D28E17F72");
}

TEST(RomFileStem, SlashesAndZerosBecomeUnderscores) {
  EXPECT_EQ(file_name_component("Super Game (U) [!]"), "Super Game (U) [!]");
  EXPECT_EQ(file_name_component("../../x"), ".._.._x");
  // Length 5 carries the embedded zero into the string; a plain literal would end at "a".
  EXPECT_EQ(file_name_component(std::string("a\0b/c", 5)), "a_b_c");
}
