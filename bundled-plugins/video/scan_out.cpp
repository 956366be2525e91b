#include "scan_out.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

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

struct Texel {
  int32_t c[3];
  uint32_t cvg;  // 0..7
};

// A pixel and its coverage: for 16 bits the alpha bit over the two hidden
// bits (full when the hidden bits are not known), for 32 bits the top three
// bits of the alpha byte.
Texel fetch(const uint8_t* rdram, uint32_t row, uint32_t x, uint32_t bpp, const ScanOutOptions& o) {
  Texel t;
  if (bpp == 4) {
    const uint32_t c = rdram_word(rdram, row + x * 4);
    t = {{int32_t(c >> 24), int32_t((c >> 16) & 0xFF), int32_t((c >> 8) & 0xFF)}, (c >> 5) & 7};
  } else {
    const uint32_t a = row + x * 2;
    const uint32_t c = rdram_half(rdram, a);
    const uint32_t hidden = o.coverage_bits ? o.coverage_bits(a & kRdramMask) & 3 : 3;
    t = {{widen5((c >> 11) & 31), widen5((c >> 6) & 31), widen5((c >> 1) & 31)}, (c & 1) << 2 | hidden};
  }
  return t;
}

uint32_t hash(uint32_t x, uint32_t y, uint32_t n) {
  uint32_t v = x * 0x9E3779B1u ^ y * 0x85EBCA77u ^ n * 0xC2B2AE3Du;
  v ^= v >> 15;
  v *= 0x2C1B3C6Du;
  v ^= v >> 13;
  return v;
}

}  // namespace

bool scan_out(const uint8_t* rdram, const ViRegisters& vi, Picture& out, const ScanOutOptions& options) {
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

  // The pixels with their coverage, one column and row of border around.
  const int32_t w = int32_t(width), h = int32_t(height);
  std::vector<Texel> px(size_t(w) * size_t(h));
  for (int32_t y = 0; y < h; ++y) {
    const uint32_t row = origin + ((y0 + uint32_t(y)) * fb_width + x0) * bpp;
    for (int32_t x = 0; x < w; ++x) px[size_t(y) * size_t(w) + size_t(x)] = fetch(rdram, row, uint32_t(x), bpp, options);
  }
  auto at = [&](int32_t x, int32_t y) -> const Texel& {
    return px[size_t(std::clamp(y, 0, h - 1)) * size_t(w) + size_t(std::clamp(x, 0, w - 1))];
  };

  const bool filters = options.filters;
  const uint32_t aa_mode = (vi.status >> 8) & 3;
  const bool antialias = filters && aa_mode <= 1;
  const bool divot = antialias && (vi.status & 0x10);
  const bool dither_filter = filters && (vi.status & 0x10000) && bpp == 2;
  const bool gamma = filters && (vi.status & 0x8);
  const bool gamma_dither = gamma && (vi.status & 0x4);

  std::vector<int32_t> shown(size_t(w) * size_t(h) * 3);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const Texel& t = at(x, y);
      int32_t c[3] = {t.c[0], t.c[1], t.c[2]};
      if (antialias && t.cvg < 7) {
        // The background: for each component the second largest plus the
        // second smallest of the pixel and its fully covered neighbours,
        // less the pixel; the pixel moves towards it by the uncovered part.
        const Texel* n[6] = {&at(x - 1, y - 1), &at(x + 1, y - 1), &at(x - 2, y),
                             &at(x + 2, y),     &at(x - 1, y + 1), &at(x + 1, y + 1)};
        for (int k = 0; k < 3; ++k) {
          int32_t v[7], count = 0;
          auto insert = [&](int32_t value) {  // kept in order
            int32_t i = count++;
            for (; i > 0 && v[i - 1] > value; --i) v[i] = v[i - 1];
            v[i] = value;
          };
          insert(t.c[k]);
          for (const Texel* q : n)
            if (q->cvg == 7) insert(q->c[k]);
          const int32_t second_max = v[std::max(0, count - 2)], second_min = v[std::min(count - 1, 1)];
          const int32_t background = std::clamp(second_max + second_min - t.c[k], 0, 255);
          c[k] = t.c[k] + (((background - t.c[k]) * int32_t(7 - t.cvg) + 4) >> 3);
        }
      } else if (dither_filter && t.cvg == 7) {
        // Each fully covered neighbour one 5-bit step above or below the
        // pixel moves it an eighth of a step towards it.
        for (int k = 0; k < 3; ++k) {
          int32_t sum = 0;
          for (int32_t dy = -1; dy <= 1; ++dy)
            for (int32_t dx = -1; dx <= 1; ++dx) {
              if (!dx && !dy) continue;
              const Texel& q = at(x + dx, y + dy);
              if (q.cvg != 7) continue;
              sum += (q.c[k] >> 3) > (t.c[k] >> 3) ? 1 : (q.c[k] >> 3) < (t.c[k] >> 3) ? -1 : 0;
            }
          c[k] = std::clamp((t.c[k] & 0xF8) + sum, 0, 255);
        }
      }
      int32_t* o = &shown[(size_t(y) * size_t(w) + size_t(x)) * 3];
      std::copy(c, c + 3, o);
    }

  uint8_t* p = out.rgba.data();
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x, p += 4) {
      const int32_t* c = &shown[(size_t(y) * size_t(w) + size_t(x)) * 3];
      int32_t v[3] = {c[0], c[1], c[2]};
      if (divot) {
        // The median of three along the line where any of them is partly covered.
        const bool edge = at(x - 1, y).cvg < 7 || at(x, y).cvg < 7 || at(x + 1, y).cvg < 7;
        if (edge && x > 0 && x < w - 1)
          for (int k = 0; k < 3; ++k) {
            const int32_t a = shown[(size_t(y) * size_t(w) + size_t(x - 1)) * 3 + size_t(k)];
            const int32_t b = shown[(size_t(y) * size_t(w) + size_t(x + 1)) * 3 + size_t(k)];
            v[k] = std::max(std::min(a, b), std::min(std::max(a, b), c[k]));
          }
      }
      for (int k = 0; k < 3; ++k) {
        int32_t q = v[k];
        if (gamma) {
          // Square root in 8 bits; the dither adds up to one 64th of a
          // level first, from a pattern fixed by position and frame.
          const uint32_t noise = gamma_dither ? hash(uint32_t(x), uint32_t(y), options.frame * 3 + uint32_t(k)) & 0x3F : 0;
          q = int32_t(std::sqrt(double(uint32_t(q) * 64 + noise) / 64.0) * 16.0);
          q = std::min(q, 255);
        }
        p[k] = uint8_t(q);
      }
      p[3] = 0xFF;
    }
  return true;
}

void black_picture(int width, int height, Picture& out) {
  out.width = width;
  out.height = height;
  out.rgba.assign(size_t(width) * size_t(height) * 4, 0);
  for (size_t i = 3; i < out.rgba.size(); i += 4) out.rgba[i] = 0xFF;
}
