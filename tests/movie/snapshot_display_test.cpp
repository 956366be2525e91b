// The movie snapshot record and the input display text.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "movie/input_display.h"
#include "movie/movie_file.h"
#include "movie/movie_snapshot.h"

namespace {

// The length is chosen apart from n, so a case can claim more samples than its bytes hold; bytes
// past the four header words stay zero.
std::vector<uint8_t> record(uint32_t id, uint32_t cursor, uint32_t frame, uint32_t n, size_t length) {
  std::vector<uint8_t> r(length, 0);
  const uint32_t head[4] = {id, cursor, frame, n};
  // Capped at the length, or the 15-byte case would write past its buffer.
  std::memcpy(r.data(), head, length < 16 ? length : 16);
  return r;
}

TEST(MovieSnapshot, BuiltRecordPassesItsChecks) {
  const uint32_t words[4] = {0x11, 0x22, 0x33, 0};
  const std::vector<uint8_t> r = build_movie_snapshot(77, 2, 9, 3, words);
  ASSERT_EQ(r.size(), 20u + 4u * 3u);
  MovieSnapshotView v;
  ASSERT_EQ(check_movie_snapshot(r.data(), r.size(), 77, v), MOVIE_SUCCESS);
  EXPECT_EQ(v.cursor, 2u);
  EXPECT_EQ(v.frame_counter, 9u);
  EXPECT_EQ(v.sample_count, 3u);
  // Inclusive, because a record holds one word more than its count: 16 + 4 * (3 + 1) = 32 bytes.
  for (uint32_t i = 0; i <= 3; ++i) EXPECT_EQ(v.word(i), words[i]);
  EXPECT_EQ(r[16], 0x11) << "little-endian words after the fixed part";
}

TEST(MovieSnapshot, ChecksInTheirOrder) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int status;
  };
  // Each early failure hides the later ones: 16 bytes, then the id, the cursor, the full length. A
  // cursor equal to the count passes. With count 0xFFFFFFFF, 20 + 4 N would wrap to 16 in 32 bits
  // and seem to fit in 64 bytes.
  const Case cases[] = {
      {"empty", {}, MOVIE_WRONG_FORMAT},
      {"15 bytes", record(5, 0, 0, 0, 15), MOVIE_WRONG_FORMAT},
      {"16 bytes, another movie", record(6, 0, 0, 0, 16), MOVIE_NOT_FROM_THIS_MOVIE},
      {"another movie before a bad cursor", record(6, 9, 0, 1, 24), MOVIE_NOT_FROM_THIS_MOVIE},
      {"cursor above its count", record(5, 4, 0, 3, 32), MOVIE_INVALID_FRAME},
      {"16 bytes short of its count", record(5, 0, 0, 4, 20), MOVIE_WRONG_FORMAT},
      {"one byte short", record(5, 0, 0, 4, 35), MOVIE_WRONG_FORMAT},
      {"a count that overflows 32 bits", record(5, 0, 0, 0xFFFFFFFF, 64), MOVIE_WRONG_FORMAT},
      {"exactly 20 + 4 N", record(5, 4, 0, 4, 36), MOVIE_SUCCESS},
      {"no samples", record(5, 0, 0, 0, 20), MOVIE_SUCCESS},
      {"longer than needed", record(5, 1, 0, 1, 40), MOVIE_SUCCESS},
  };
  for (const Case& c : cases) {
    MovieSnapshotView v;
    EXPECT_EQ(check_movie_snapshot(c.bytes.data(), c.bytes.size(), 5, v), c.status) << c.what;
  }
}

TEST(InputDisplay, TextOfAWord) {
  // Narrowing to 8 bits first keeps a negative x out of y's byte: -1 becomes 0x00FF0000.
  auto stick = [](int x, int y) { return uint32_t(uint8_t(int8_t(x))) << 16 | uint32_t(uint8_t(int8_t(y))) << 24; };
  struct Case {
    uint32_t word;
    const char* text;
  };
  // Stick values fit 99/127 cut to an integer, but at least 1: 64 gives 49, and 1 gives 1, not 0.
  const Case cases[] = {
      {0, ""},
      {stick(0, 127), "^99 "},
      {stick(1, 0), ">1 "},
      {stick(-1, 0), "<1 "},
      {stick(0, -128), "v99 "},
      {stick(64, -64), ">49 v49 "},
      {stick(2, 1), ">1 ^1 "},
      {0x0010, "S"},
      {0x30F0, "SZABLR"},
      {0x00A0, "ZA"},
      {0x0F00, " C^v<>"},
      {0x0500, " Cv>"},
      {0x000F, " D^v<>"},
      {0x0009, " D^>"},
      {stick(-127, 127) | 0x0080 | 0x0800 | 0x0002, "<99 ^99 A C^ D<"},
  };
  for (const Case& c : cases) EXPECT_EQ(input_display_text(c.word), c.text) << std::hex << c.word;
}

}  // namespace
