/*
 * Draws the pictures a capture of the test ROM should contain and compares captured frames with
 * them. A picture carries its number as a row of white and black squares, one for each bit, lowest
 * first. check_pictures reads the number of the first recognisable frame and derives from it what
 * the frames after it must show.
 */
#include "av_pictures.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/roms/capture/av_picture.h"

namespace avrom {

namespace {

// Widens five bits to eight by repeating the top three at the bottom, so the full range is
// reached: 31 gives 248 | 7 = 255, and 0 stays 0.
uint8_t widen(uint32_t c5) { return uint8_t((c5 << 3) | (c5 >> 2)); }

// The colour has five bits each for red, green and blue from the top down; bit 0 is ignored. The
// rectangle is cut at the right and bottom edges, which lets a lower image be drawn, but x0 and y0
// must not be negative.
void fill(screen::Image& img, int x0, int y0, int w, int h, uint16_t c) {
  const uint8_t rgb[3] = {widen((c >> 11) & 31), widen((c >> 6) & 31), widen((c >> 1) & 31)};
  for (int y = y0; y < y0 + h && y < int(img.height); ++y)
    for (int x = x0; x < x0 + w && x < int(img.width); ++x)
      std::copy(rgb, rgb + 3, img.pixel(uint32_t(x), uint32_t(y)));
}

}  // namespace

screen::Image expected_picture(uint32_t n, uint32_t height) {
  screen::Image img(AV_WIDTH, height);
  // The order matters, since later fills cover earlier ones: the squares come last, so the moving
  // bar cannot hide the number.
  fill(img, 0, 0, AV_WIDTH, AV_HEIGHT, av_background(n));
  fill(img, AV_RED_X, AV_RED_Y, AV_BOX, AV_BOX, AV_RED);
  fill(img, AV_GREEN_X, AV_GREEN_Y, AV_BOX, AV_BOX, AV_GREEN);
  fill(img, av_bar_x(n), 0, AV_BAR_WIDTH, AV_HEIGHT, AV_YELLOW);
  for (int b = 0; b < AV_BITS; ++b)
    fill(img, AV_BITS_X + b * AV_BIT_STEP, AV_BITS_Y, AV_BIT_SIZE, AV_BIT_SIZE,
         (n >> b) & 1 ? AV_WHITE : AV_BLACK);
  return img;
}

std::optional<uint32_t> picture_number(const screen::Image& img) {
  if (img.width < AV_WIDTH || img.height <= AV_BITS_Y + AV_BIT_SIZE) return std::nullopt;
  uint32_t n = 0;
  for (int b = 0; b < AV_BITS; ++b) {
    const uint8_t* p = img.pixel(uint32_t(AV_BITS_X + b * AV_BIT_STEP + 4), AV_BITS_Y + 4);
    if (p[0] == 255 && p[1] == 255 && p[2] == 255) n |= 1u << b;
    else if (p[0] != 0 || p[1] != 0 || p[2] != 0) return std::nullopt;
  }
  // Zero counts as no number, so an all-black frame is not taken for a picture.
  return n ? std::optional<uint32_t>(n) : std::nullopt;
}

uint32_t check_pictures(const std::vector<screen::Image>& pictures, size_t max_leading) {
  size_t first = 0;
  while (first < pictures.size() && !picture_number(pictures[first])) ++first;
  EXPECT_LE(first, max_leading) << "frames before the ROM's first picture";
  if (first == pictures.size()) return 0;
  const uint32_t n0 = *picture_number(pictures[first]);
  for (size_t i = first; i < pictures.size(); ++i) {
    // The number follows from the position: if the first is 7, the third must be 9. A lost or
    // repeated frame therefore shows up as a mismatch.
    const uint32_t n = n0 + uint32_t(i - first);
    const auto shown = picture_number(pictures[i]);
    EXPECT_EQ(shown.value_or(0), n) << "frame " << i;
    EXPECT_EQ(screen::count_differing_pixels(pictures[i], expected_picture(n, pictures[i].height)), 0u)
        << "frame " << i << " (picture " << n << ")";
  }
  return n0;
}
}  // namespace avrom
