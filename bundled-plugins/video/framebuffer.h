// The memory interface: colour image pixels with their coverage, and the
// depth buffer with its compressed Z and delta-Z.
//
// A 16-bit colour pixel is 5-5-5-1; its 3-bit coverage is the alpha bit
// (high) and the two hidden bits. A 32-bit pixel is 8-8-8-8 with the
// coverage in the top three bits of the alpha byte. A Z pixel is a 14-bit
// floating depth (3-bit exponent, 11-bit mantissa) above the high two bits
// of the 4-bit delta-Z exponent; the low two are the hidden bits.
#pragma once
#include <algorithm>
#include <cstdint>

#include "rdp_state.h"
#include "rdram.h"

namespace rdp {

// ---- Colour -----------------------------------------------------------------

struct MemoryPixel {
  Rgba color;      // 8-bit components; alpha = coverage << 5
  uint32_t cvg;    // 0..7
};

inline MemoryPixel read_color(const ImageDesc& ci, uint32_t x, uint32_t y) {
  const uint32_t index = y * ci.width + x;
  MemoryPixel p;
  if (ci.size == SIZE_32) {
    const uint32_t v = rd32(ci.address + index * 4);
    p.cvg = (v >> 5) & 7;
    p.color = {int32_t(v >> 24), int32_t((v >> 16) & 0xFF), int32_t((v >> 8) & 0xFF),
               int32_t(p.cvg << 5)};
  } else {
    const uint32_t a = ci.address + index * 2;
    const uint16_t v = rd16(a);
    p.cvg = uint32_t((v & 1) << 2) | hidden_bits(a);
    p.color = {int32_t((v >> 8) & 0xF8), int32_t((v >> 3) & 0xF8), int32_t((v << 2) & 0xF8),
               int32_t(p.cvg << 5)};
  }
  return p;
}

inline void write_color(const ImageDesc& ci, uint32_t x, uint32_t y, int32_t r, int32_t g, int32_t b,
                        uint32_t cvg) {
  const uint32_t index = y * ci.width + x;
  if (ci.size == SIZE_32) {
    wr32(ci.address + index * 4,
         uint32_t(r) << 24 | uint32_t(g) << 16 | uint32_t(b) << 8 | (cvg & 7) << 5);
  } else {
    const uint32_t a = ci.address + index * 2;
    wr16(a, uint16_t((r >> 3) << 11 | (g >> 3) << 6 | (b >> 3) << 1 | ((cvg >> 2) & 1)));
    set_hidden_bits(a, uint8_t(cvg & 3));
  }
}

// Only the coverage changes (colour on coverage without an overflow).
inline void write_coverage(const ImageDesc& ci, uint32_t x, uint32_t y, uint32_t cvg) {
  const uint32_t index = y * ci.width + x;
  if (ci.size == SIZE_32) {
    const uint32_t a = ci.address + index * 4;
    wr32(a, (rd32(a) & ~0xE0u) | (cvg & 7) << 5);
  } else {
    const uint32_t a = ci.address + index * 2;
    wr16(a, uint16_t((rd16(a) & ~1u) | ((cvg >> 2) & 1)));
    set_hidden_bits(a, uint8_t(cvg & 3));
  }
}

// Fill mode: the fill colour register holds two 16-bit pixels (even x in
// the high half), one 32-bit pixel or four 8-bit ones. The hidden bits of a
// 16-bit pixel copy its alpha bit.
inline void fill_pixel(const ImageDesc& ci, uint32_t fill, uint32_t x, uint32_t y) {
  const uint32_t index = y * ci.width + x;
  switch (ci.size) {
    case SIZE_32: {
      const uint32_t a = ci.address + index * 4;
      wr32(a, fill);
      set_hidden_bits(a, (fill >> 16) & 1 ? 3 : 0);
      set_hidden_bits(a + 2, fill & 1 ? 3 : 0);
      break;
    }
    case SIZE_16: {
      const uint32_t a = ci.address + index * 2;
      const uint16_t v = uint16_t((x & 1) ? fill : fill >> 16);
      wr16(a, v);
      set_hidden_bits(a, v & 1 ? 3 : 0);
      break;
    }
    case SIZE_8: wr8(ci.address + index, uint8_t(fill >> (24 - (x & 3) * 8))); break;
    default: break;  // 4-bit colour images are not drawn
  }
}

// ---- Depth --------------------------------------------------------------------

constexpr uint32_t kZMax = 0x3FFFF;

inline uint32_t z_decompress(uint32_t z14) {
  static constexpr uint32_t shift[8] = {6, 5, 4, 3, 2, 1, 0, 0};
  static constexpr uint32_t base[8] = {0, 0x20000, 0x30000, 0x38000, 0x3C000, 0x3E000, 0x3F000, 0x3F800};
  const uint32_t e = (z14 >> 11) & 7;
  return ((z14 & 0x7FF) << shift[e]) + base[e];
}

inline uint32_t z_compress(uint32_t z) {
  z &= kZMax;
  if (z < 0x20000) return z >> 6;
  if (z < 0x30000) return 1 << 11 | ((z - 0x20000) >> 5);
  if (z < 0x38000) return 2 << 11 | ((z - 0x30000) >> 4);
  if (z < 0x3C000) return 3 << 11 | ((z - 0x38000) >> 3);
  if (z < 0x3E000) return 4 << 11 | ((z - 0x3C000) >> 2);
  if (z < 0x3F000) return 5 << 11 | ((z - 0x3E000) >> 1);
  if (z < 0x3F800) return 6 << 11 | (z - 0x3F000);
  return 7 << 11 | (z - 0x3F800);
}

// A per-pixel delta-Z rounded up to the power of two above its highest bit
// (1 for none, 0x8000 at most), and its exponent.
inline uint32_t normalize_dz(uint32_t sum) {
  if (sum & 0xC000) return 0x8000;
  if (!(sum & 0xFFFF)) return 1;
  return 2u << (31 - __builtin_clz(sum));
}
inline uint32_t dz_exponent(uint32_t dz) { return dz ? 31 - __builtin_clz(dz) : 0; }

struct MemoryDepth {
  uint32_t z;       // 18 bits
  uint32_t dz;      // power of two
  uint32_t exponent;  // of the stored Z (its precision)
};

inline MemoryDepth read_depth(uint32_t z_address, uint32_t width, uint32_t x, uint32_t y) {
  const uint32_t a = z_address + (y * width + x) * 2;
  const uint16_t v = rd16(a);
  const uint32_t dzenc = uint32_t((v & 3) << 2) | hidden_bits(a);
  return {z_decompress(v >> 2), 1u << dzenc, (uint32_t(v) >> 13) & 7};
}

inline void write_depth(uint32_t z_address, uint32_t width, uint32_t x, uint32_t y, uint32_t z,
                        uint32_t dzenc) {
  const uint32_t a = z_address + (y * width + x) * 2;
  wr16(a, uint16_t(z_compress(z) << 2 | (dzenc >> 2)));
  set_hidden_bits(a, uint8_t(dzenc & 3));
}

// The depth test of one pixel. `cvg` (0..8) may be changed by the
// interpenetrating mode; `blend` and `overflow` feed the blender.
struct DepthTest {
  bool pass;
  bool blend;      // blend enable: force blend, or an antialiased edge in the same surface
  bool overflow;   // coverage overflow (new + memory coverage wraps)
};

DepthTest depth_compare(const OtherModes& m, uint32_t sz, uint32_t dzpix, const MemoryDepth& mem,
                        int& cvg, uint32_t memcvg);

}  // namespace rdp
