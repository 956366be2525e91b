// Screens of test ROMs: reference PNGs, the framebuffer the VI shows, and
// their pixel-by-pixel comparison.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace screen {

// 8-bit RGB, rows top to bottom, 3 bytes per pixel.
struct Image {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgb;

  Image() = default;
  Image(uint32_t w, uint32_t h) : width(w), height(h), rgb(size_t(w) * h * 3, 0) {}
  uint8_t* pixel(uint32_t x, uint32_t y) { return &rgb[(size_t(y) * width + x) * 3]; }
  const uint8_t* pixel(uint32_t x, uint32_t y) const { return &rgb[(size_t(y) * width + x) * 3]; }
};

// Decodes a PNG of any colour type and depth into 8-bit RGB (alpha dropped,
// 16-bit samples cut to their high byte, palettes and grey expanded).
// Checksum errors in ancillary chunks are ignored; critical chunks must be
// intact. nullopt with `error` set when the file is missing or corrupt.
std::optional<Image> read_png(const std::string& path, std::string* error = nullptr);

// Writes an 8-bit RGB PNG (for instance the screen of a failing test).
bool write_png(const std::string& path, const Image& image, std::string* error = nullptr);

// Converts a framebuffer held in RDRAM storage (32-bit words in host order,
// console byte A at host offset A ^ 3) into RGB. `pixel_size` is 2 (5-5-5-1,
// components widened by bit replication) or 4 (8-8-8-8); `origin` is a
// physical address (AND 0xFFFFFF), aligned down to the pixel size; rows are
// `width` pixels apart. nullopt when the size is unknown or the buffer
// passes the end of `rdram_bytes`.
std::optional<Image> framebuffer_to_rgb(const void* rdram, size_t rdram_bytes, uint32_t origin,
                                        uint32_t width, uint32_t height, uint32_t pixel_size);

// The same, with the pixel size taken from the VI STATUS type bits (2 =
// 16-bit, 3 = 32-bit; 0 and 1 show nothing: nullopt), the origin from VI
// ORIGIN and the row length from VI WIDTH (low 12 bits).
std::optional<Image> vi_framebuffer_to_rgb(const void* rdram, size_t rdram_bytes,
                                           uint32_t vi_status, uint32_t vi_origin,
                                           uint32_t vi_width, uint32_t height);

// Number of pixels that differ. A pixel that exists in only one of the two
// images (different sizes) counts as differing.
uint64_t count_differing_pixels(const Image& a, const Image& b);

}  // namespace screen
