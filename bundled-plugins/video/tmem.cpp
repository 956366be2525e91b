/*
 * Copies texture images and palettes from RDRAM into the 4 KB texture memory and decodes texels
 * from it. The three loads and the fetches must agree on one layout: odd rows have the two 4-byte
 * halves of their 8-byte words swapped, 32-bit and YUV texels are split between the lower and
 * upper 2 KB, and palettes are read from the upper half. A change to the addressing in a load
 * therefore needs the same change in the fetches. Nothing is held here between calls; the texture
 * memory and state are passed in.
 */
#include "tmem.h"

#include <algorithm>

#include "rdram.h"

namespace rdp {
namespace {

// Bytes per texel of a texture image, times two (4-bit texels are half a byte).
uint32_t texel_halfbytes(uint8_t size) { return size == SIZE_4 ? 1 : 1u << size; }

// The masks wrap addresses inside the 4 KB; put16 also forces an even address and stores the high
// byte first.
inline void put8(Tmem& m, uint32_t a, uint8_t v) { m.bytes[a & 0xFFF] = v; }
inline void put16(Tmem& m, uint32_t a, uint16_t v) {
  a &= 0xFFE;
  m.bytes[a] = uint8_t(v >> 8);
  m.bytes[a + 1] = uint8_t(v);
}

// Texels whose halves go to both banks of TMEM.
bool split_rgba32(const State& st) { return st.texture_image.size == SIZE_32; }
bool split_yuv(const Tile& tile, const State& st) {
  return tile.format == FMT_YUV && st.texture_image.size == SIZE_16;
}

Rgba decode5551(uint16_t v) {
  // Repeating the top bits at the bottom spreads 0..31 over the full 0..255: 31 gives 255 and 16
  // gives 132.
  auto c = [](uint32_t x) { return int32_t((x << 3) | (x >> 2)); };
  return {c((v >> 11) & 31), c((v >> 6) & 31), c((v >> 1) & 31), (v & 1) ? 255 : 0};
}

Rgba tlut_entry(const Tmem& m, const OtherModes& modes, uint32_t index) {
  // Entries lie 8 bytes apart because load_tlut stores four copies of each; index 5 is at 0x828.
  const uint16_t e = tmem16(m, 0x800 + (index & 0xFF) * 8);
  if (modes.tlut_type_ia) return {e >> 8, e >> 8, e >> 8, e & 0xFF};
  return decode5551(e);
}

uint16_t encode5551(const Rgba& c) {
  return uint16_t((c.r >> 3) << 11 | (c.g >> 3) << 6 | (c.b >> 3) << 1 | (c.a >= 128 ? 1 : 0));
}

}  // namespace

void load_source_range(const State& st, uint32_t sl, uint32_t tl, uint32_t sh, uint32_t th,
                       bool block, uint32_t& begin, uint32_t& end) {
  const ImageDesc& ti = st.texture_image;
  const uint32_t hb = texel_halfbytes(ti.size);
  uint64_t first, last;
  if (block) {
    first = (uint64_t(tl) * ti.width + sl) * hb / 2;
    // Block coordinates are whole texels, while those of the tile case have 2 fraction bits. The 8
    // spare bytes in both cases cover load_block's reading in whole 8-byte words.
    last = first + (uint64_t(sh >= sl ? sh - sl + 1 : 0) * hb + 1) / 2 + 8;
  } else {
    first = (uint64_t(tl >> 2) * ti.width + (sl >> 2)) * hb / 2;
    // For a 16-bit image 32 pixels wide, sl = 8, tl = 4, sh = 28 and th = 12 give offsets 68 to
    // 216, the spare 8 bytes included.
    last = (uint64_t(th >> 2) * ti.width + (sh >> 2) + 1) * hb / 2 + 8;
  }
  begin = uint32_t(ti.address + first);
  end = uint32_t(ti.address + last);
}

void load_block(Tmem& m, const State& st, const Tile& tile, uint32_t sl, uint32_t tl, uint32_t sh,
                uint32_t dxt) {
  // Without this the unsigned texel count below would wrap to a huge value.
  if (sh < sl) return;
  const ImageDesc& ti = st.texture_image;
  const uint32_t hb = texel_halfbytes(ti.size);
  const uint32_t src = ti.address + uint32_t((uint64_t(tl) * ti.width + sl) * hb / 2);
  const uint32_t bytes = ((sh - sl + 1) * hb + 1) / 2;
  const uint32_t words = std::min<uint32_t>((bytes + 7) / 8, 2048);
  const bool rgba32 = split_rgba32(st), yuv = split_yuv(tile, st);
  for (uint32_t i = 0; i < words; ++i) {
    // A block has no rows of its own, so dxt advances a row counter with 11 fraction bits for
    // every word. With dxt = 512 words 0 to 3 are row 0 and words 4 to 7 are row 1, whose halves
    // are swapped; dxt = 0 swaps nothing.
    const uint32_t odd = ((i * dxt) >> 11) & 1 ? 4 : 0;
    const uint32_t a = src + i * 8;
    if (rgba32) {
      // Eight source bytes put four into each half of TMEM, so the destination advances by 4 per
      // word.
      const uint32_t dst = tile.tmem * 8 + i * 4;
      for (uint32_t k = 0; k < 2; ++k) {
        const uint32_t v = rd32(a + k * 4);
        // Red and green go to the lower half and blue and alpha to the same offset in the upper
        // half, where fetch_texel joins them again.
        const uint32_t d = ((dst + k * 2) ^ odd) & 0x7FF;
        put16(m, d, uint16_t(v >> 16));
        put16(m, 0x800 | d, uint16_t(v));
      }
    } else if (yuv) {
      const uint32_t dst = tile.tmem * 8 + i * 4;
      for (uint32_t k = 0; k < 4; ++k) {
        const uint16_t v = rd16(a + k * 2);
        const uint32_t d = ((dst + k) ^ odd) & 0x7FF;
        // The high byte is chroma and goes to the lower half; the low byte is luma and goes to the
        // upper half.
        put8(m, d, uint8_t(v >> 8));
        put8(m, 0x800 | d, uint8_t(v));
      }
    } else {
      const uint32_t dst = tile.tmem * 8 + i * 8;
      for (uint32_t k = 0; k < 8; ++k) put8(m, (dst + k) ^ odd, rd8(a + k));
    }
  }
}

void load_tile(Tmem& m, const State& st, const Tile& tile, uint32_t sl, uint32_t tl, uint32_t sh,
               uint32_t th) {
  const ImageDesc& ti = st.texture_image;
  const uint32_t s0 = sl >> 2, t0 = tl >> 2, s1 = sh >> 2, t1 = th >> 2;
  if (s1 < s0 || t1 < t0) return;
  const bool rgba32 = split_rgba32(st), yuv = split_yuv(tile, st);
  for (uint32_t t = t0; t <= t1; ++t) {
    const uint32_t row = t - t0;
    // Parity counts from the tile's first row, not the image's, because the fetches take t
    // relative to the tile.
    const uint32_t odd = (row & 1) ? 4 : 0;
    const uint32_t base = tile.tmem * 8 + row * tile.line * 8;
    const uint32_t line = ti.address + t * ti.width * texel_halfbytes(ti.size) / 2;
    for (uint32_t s = s0; s <= s1; ++s) {
      const uint32_t n = s - s0;
      switch (ti.size) {
        case SIZE_4:
          // Two 4-bit texels share a byte, so it is copied once per pair.
          if ((n & 1) == 0) put8(m, (base + n / 2) ^ odd, rd8(line + s / 2));
          break;
        case SIZE_8: put8(m, (base + n) ^ odd, rd8(line + s)); break;
        case SIZE_16: {
          const uint16_t v = rd16(line + s * 2);
          if (yuv) {
            const uint32_t d = ((base + n) ^ odd) & 0x7FF;
            put8(m, d, uint8_t(v >> 8));
            put8(m, 0x800 | d, uint8_t(v));
          } else {
            put16(m, (base + n * 2) ^ odd, v);
          }
          break;
        }
        default: {
          const uint32_t v = rd32(line + s * 4);
          if (rgba32) {
            const uint32_t d = ((base + n * 2) ^ odd) & 0x7FF;
            put16(m, d, uint16_t(v >> 16));
            put16(m, 0x800 | d, uint16_t(v));
          }
          break;
        }
      }
    }
  }
}

// Loads a single row of 16-bit palette entries; the bottom coordinate is ignored. For entry 0 to
// land at 0x800, where tlut_entry looks, tile.tmem must be 256.
void load_tlut(Tmem& m, const State& st, const Tile& tile, uint32_t sl, uint32_t tl, uint32_t sh,
               uint32_t) {
  const ImageDesc& ti = st.texture_image;
  const uint32_t s0 = sl >> 2, s1 = sh >> 2;
  if (s1 < s0) return;
  const uint32_t src = ti.address + ((tl >> 2) * ti.width + s0) * 2;
  const uint32_t dst = tile.tmem * 8;
  // 512 entries of 8 bytes fill the whole 4 KB, so more would wrap over the first ones.
  const uint32_t count = std::min<uint32_t>(s1 - s0 + 1, 512);
  for (uint32_t i = 0; i < count; ++i) {
    const uint16_t v = rd16(src + i * 2);
    for (uint32_t c = 0; c < 4; ++c) put16(m, dst + i * 8 + c * 2, v);
  }
}

Rgba fetch_texel(const Tmem& m, const Tile& tile, const OtherModes& modes, int32_t s, int32_t t) {
  const uint32_t base = uint32_t(tile.tmem) * 8 + uint32_t(t) * tile.line * 8;
  const uint32_t odd = (t & 1) ? 4 : 0;
  const bool tlut = modes.en_tlut;
  // With a palette in use, the upper half holds its entries, so texel indices are confined to the
  // lower half.
  const uint32_t low = tlut ? 0x7FF : 0xFFF;
  const uint32_t us = uint32_t(s);
  switch (tile.size) {
    case SIZE_4: {
      const uint8_t b = m.bytes[((base + us / 2) ^ odd) & low];
      const uint32_t v = (us & 1) ? (b & 0xF) : (b >> 4);
      // The tile's palette supplies the upper four index bits: palette 2 and texel 5 read entry
      // 0x25.
      if (tlut) return tlut_entry(m, modes, uint32_t(tile.palette) << 4 | v);
      if (tile.format == FMT_IA) {
        const int32_t i3 = int32_t(v >> 1);
        // Widens 3 bits to 8 by repetition: 5 gives 160 + 20 + 2 = 182, and 7 gives 255.
        const int32_t i = (i3 << 5) | (i3 << 2) | (i3 >> 1);
        return {i, i, i, (v & 1) ? 255 : 0};
      }
      // Without a palette, a CI texel yields its raw index as a grey value; other formats scale
      // 0..15 to 0..255.
      const int32_t i = tile.format == FMT_CI ? int32_t(tile.palette << 4 | v) : int32_t(v * 0x11);
      return {i, i, i, i};
    }
    case SIZE_8: {
      const uint8_t b = m.bytes[((base + us) ^ odd) & low];
      if (tlut) return tlut_entry(m, modes, b);
      if (tile.format == FMT_IA) {
        const int32_t i = (b >> 4) * 0x11, a = (b & 0xF) * 0x11;
        return {i, i, i, a};
      }
      return {b, b, b, b};
    }
    case SIZE_16: {
      if (tile.format == FMT_YUV) {
        const int32_t y = m.bytes[0x800 | (((base + us) ^ odd) & 0x7FF)];
        // Two neighbouring texels share one chroma pair: s = 6 and s = 7 both take u from byte 6
        // and v from byte 7, each with its own luma. The first two results are signed, -128 to
        // 127.
        const int32_t u = m.bytes[((base + (us & ~1u)) ^ odd) & 0x7FF];
        const int32_t v = m.bytes[((base + (us | 1u)) ^ odd) & 0x7FF];
        return {u - 128, v - 128, y, y};
      }
      const uint16_t v = tmem16(m, ((base + us * 2) ^ odd) & low);
      // A 16-bit texel supplies its high byte as the palette index.
      if (tlut) return tlut_entry(m, modes, v >> 8);
      if (tile.format == FMT_RGBA) return decode5551(v);
      return {v >> 8, v >> 8, v >> 8, v & 0xFF};
    }
    default: {
      const uint32_t a = ((base + us * 2) ^ odd) & 0x7FF;
      const uint16_t rg = tmem16(m, a), ba = tmem16(m, 0x800 | a);
      if (tlut) return tlut_entry(m, modes, rg >> 8);
      return {rg >> 8, rg & 0xFF, ba >> 8, ba & 0xFF};
    }
  }
}

// Gives a texel as 16 raw bits, skipping the trip through 8-bit components where the stored value
// or palette entry can be passed on unchanged. Other combinations are decoded by fetch_texel and
// packed to 5551, which drops the low 3 bits of each colour.
uint16_t fetch_copy_texel(const Tmem& m, const Tile& tile, const OtherModes& modes, int32_t s,
                          int32_t t, bool& alpha) {
  const uint32_t base = uint32_t(tile.tmem) * 8 + uint32_t(t) * tile.line * 8;
  const uint32_t odd = (t & 1) ? 4 : 0;
  uint16_t v;
  if (tile.size == SIZE_16 && tile.format != FMT_YUV && !modes.en_tlut) {
    v = tmem16(m, (base + uint32_t(s) * 2) ^ odd);
  } else if (modes.en_tlut && tile.size <= SIZE_8) {
    uint32_t index;
    if (tile.size == SIZE_4) {
      const uint8_t b = m.bytes[((base + uint32_t(s) / 2) ^ odd) & 0x7FF];
      index = uint32_t(tile.palette) << 4 | ((s & 1) ? (b & 0xF) : (b >> 4));
    } else {
      index = m.bytes[((base + uint32_t(s)) ^ odd) & 0x7FF];
    }
    v = tmem16(m, 0x800 + index * 8);
  } else {
    v = encode5551(fetch_texel(m, tile, modes, s, t));
  }
  // Alpha is bit 0 whatever the format, even for a palette entry that holds IA 8.8.
  alpha = (v & 1) != 0;
  return v;
}

// Reads the plain byte over the full 4 KB, ignoring the tile's size and format and any palette.
uint8_t fetch_copy_texel8(const Tmem& m, const Tile& tile, int32_t s, int32_t t) {
  const uint32_t base = uint32_t(tile.tmem) * 8 + uint32_t(t) * tile.line * 8;
  const uint32_t odd = (t & 1) ? 4 : 0;
  return m.bytes[((base + uint32_t(s)) ^ odd) & 0xFFF];
}

}  // namespace rdp
