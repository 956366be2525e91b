// The pictures of the capture test ROM (tests/roms/capture) as a capture
// should hold them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "screen_compare.h"

namespace avrom {

// Picture n of the test ROM, its top `height` rows.
screen::Image expected_picture(uint32_t n, uint32_t height);
// The picture number the squares show; none when a square is neither
// white nor black (not one of the ROM's pictures).
std::optional<uint32_t> picture_number(const screen::Image& img);
// The ROM's pictures from the first one it shows (at most `max_leading`
// frames in): each the next number and equal to its expected picture,
// checked with gtest assertions. Returns the first number (0 when none).
uint32_t check_pictures(const std::vector<screen::Image>& pictures, size_t max_leading);

}  // namespace avrom
