/*
 * Encodes tiny pictures into files in a scratch directory and judges the bytes read back. The
 * shared helper closes the file before reading it, so buffered output is included, and hands
 * success and the error text back through reference parameters.
 */
#include "platform/png_write.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace {

std::string encode(const TempDir& dir, const char* name, const std::vector<uint8_t>& pixels,
                   uint32_t w, uint32_t h, int bpp, bool& ok, std::string& error) {
  const std::string path = dir / name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  EXPECT_NE(f, nullptr);
  ok = f && encode_png_rgb(f, pixels.data(), w, h, bpp, error);
  if (f) std::fclose(f);
  return read_text(path);
}

}  // namespace

TEST(PngWrite, RgbaInputGivesTheSameFileAsItsRgb) {
  TempDir dir;
  const uint32_t w = 3, h = 2;
  std::vector<uint8_t> rgb, rgba;
  for (uint32_t i = 0; i < w * h; ++i) {
    const uint8_t px[3] = {uint8_t(i * 40), uint8_t(255 - i), uint8_t(i * 7 + 1)};
    rgb.insert(rgb.end(), px, px + 3);
    rgba.insert(rgba.end(), px, px + 3);
    // Alpha runs from 0x80 to 0x85, so a value leaking into the output would make the files
    // differ.
    rgba.push_back(uint8_t(0x80 + i));  // dropped
  }
  bool ok3 = false, ok4 = false;
  std::string e3, e4;
  const std::string a = encode(dir, "rgb.png", rgb, w, h, 3, ok3, e3);
  const std::string b = encode(dir, "rgba.png", rgba, w, h, 4, ok4, e4);
  ASSERT_TRUE(ok3) << e3;
  ASSERT_TRUE(ok4) << e4;
  EXPECT_EQ(a.substr(1, 3), "PNG");
  EXPECT_EQ(a, b);
}

TEST(PngWrite, EmptyOrMalformedPicturesAreRefused) {
  TempDir dir;
  // Large enough for the biggest case, 1 x 1 at 5 bytes.
  const std::vector<uint8_t> px(16, 0);
  const struct {
    uint32_t w, h;
    int bpp;
  } cases[] = {{0, 1, 3}, {1, 0, 4}, {1, 1, 2}, {1, 1, 5}};
  for (const auto& c : cases) {
    // Starts true so that a false result must come from the call.
    bool ok = true;
    std::string error;
    const std::string bytes = encode(dir, "bad.png", px, c.w, c.h, c.bpp, ok, error);
    EXPECT_FALSE(ok) << c.w << "x" << c.h << " at " << c.bpp;
    EXPECT_EQ(error, "empty picture");
    EXPECT_TRUE(bytes.empty()) << "nothing written";
  }
}
