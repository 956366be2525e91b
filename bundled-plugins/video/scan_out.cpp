#include "scan_out.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kRdramMask = 0x7FFFFF;  // 8 MB; the VI address wraps inside it

uint32_t rdram_word(const uint8_t* rdram, uint32_t a) {
  uint32_t v;
  std::memcpy(&v, rdram + (a & kRdramMask & ~3u), 4);
  return v;
}

uint16_t rdram_half(const uint8_t* rdram, uint32_t a) {
  uint16_t v;
  std::memcpy(&v, rdram + ((a & kRdramMask & ~1u) ^ 2), 2);
  return v;
}

uint8_t widen5(uint32_t c) { return uint8_t((c << 3) | (c >> 2)); }

}  // namespace

bool scan_out(const uint8_t* rdram, const ViRegisters& vi, Picture& out) {
  const uint32_t type = vi.status & 3;
  if (!rdram || type < 2) return false;
  const uint32_t fb_width = vi.width & 0xFFF;
  if (fb_width == 0) return false;

  const uint32_t h_begin = (vi.h_start >> 16) & 0x3FF;
  const uint32_t h_end = vi.h_start & 0x3FF;
  const uint32_t v_begin = (vi.v_start >> 16) & 0x3FF;
  uint32_t v_end = vi.v_start & 0x3FF;
  const uint32_t v_sync = vi.v_sync & 0x3FF;
  if (v_sync != 0) v_end = std::min(v_end, v_sync);
  if (h_end <= h_begin || v_end <= v_begin) return false;
  const uint32_t x_scale = vi.x_scale & 0xFFF, x_offset = (vi.x_scale >> 16) & 0xFFF;
  const uint32_t y_scale = vi.y_scale & 0xFFF, y_offset = (vi.y_scale >> 16) & 0xFFF;

  // Framebuffer pixels and lines the display spans (scales are 2.10 fixed
  // point); a line never reaches past the framebuffer's width.
  const uint32_t x0 = x_offset >> 10, y0 = y_offset >> 10;
  const uint32_t width = std::min((h_end - h_begin) * x_scale >> 10, fb_width - std::min(x0, fb_width));
  const uint32_t lines = (v_end - v_begin) / 2;
  const uint32_t height = lines * y_scale >> 10;
  if (width == 0 || height == 0) return false;

  const uint32_t bpp = type == 3 ? 4 : 2;
  const uint32_t origin = vi.origin & 0xFFFFFF;
  out.width = int(width);
  out.height = int(height);
  out.rgba.resize(size_t(width) * height * 4);
  uint8_t* p = out.rgba.data();
  for (uint32_t y = 0; y < height; ++y) {
    const uint32_t row = origin + ((y0 + y) * fb_width + x0) * bpp;
    for (uint32_t x = 0; x < width; ++x, p += 4) {
      if (bpp == 4) {
        const uint32_t c = rdram_word(rdram, row + x * 4);
        p[0] = uint8_t(c >> 24);
        p[1] = uint8_t(c >> 16);
        p[2] = uint8_t(c >> 8);
      } else {
        const uint32_t c = rdram_half(rdram, row + x * 2);
        p[0] = widen5((c >> 11) & 31);
        p[1] = widen5((c >> 6) & 31);
        p[2] = widen5((c >> 1) & 31);
      }
      p[3] = 0xFF;
    }
  }
  return true;
}

void black_picture(int width, int height, Picture& out) {
  out.width = width;
  out.height = height;
  out.rgba.assign(size_t(width) * size_t(height) * 4, 0);
  for (size_t i = 3; i < out.rgba.size(); i += 4) out.rgba[i] = 0xFF;
}
