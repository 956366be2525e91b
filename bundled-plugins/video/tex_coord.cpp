/*
 * Turns rasterised S, T and W into texel positions and picks the mip tiles. divide_persp
 * multiplies S and T by a table-based reciprocal of W and flags results that do not fit;
 * tile_coord then applies a tile's shift, offset, clamp and mask to the divided pair, using those
 * flags to clamp to the correct edge. level_of_detail compares the divided coordinates of
 * neighbouring pixels to choose two tile offsets and a blend fraction. Apart from the constant
 * reciprocal table, no state is kept between calls.
 */
#include "tex_coord.h"

#include <algorithm>
#include <cstdlib>

namespace rdp {
namespace {

// The divider's reciprocal: W normalised to [1, 2) in 1.14 is looked up in
// 64 segments of 1/x (2^14 / (1 + i/64), rounded) and interpolated
// linearly inside a segment.
struct ReciprocalTable {
  int32_t point[64], slope[64];
  ReciprocalTable() {
    int32_t p[65];
    // Doubling, adding one and halving rounds to nearest. The points fall from 0x4000 at i = 0 to
    // 0x2000 at i = 64; the extra 65th point is needed for the last slope.
    for (int i = 0; i <= 64; ++i) p[i] = (0x4000 * 64 * 2 / (64 + i) + 1) / 2;
    for (int i = 0; i < 64; ++i) {
      point[i] = p[i];
      slope[i] = p[i] - p[i + 1];
    }
  }
};
const ReciprocalTable kReciprocal;

void divide_one(int32_t v, int32_t rcp, int shift, bool w_carry, int32_t& out, bool& over,
                bool& under) {
  const int64_t prod = int64_t(int16_t(v)) * rcp;
  // Bits above what the shifted product can hold must be copies of its sign.
  const int64_t mask = ((int64_t(1) << 30) - 1) & -((int64_t(1) << 29) >> shift);
  const int64_t outside = prod & mask;
  // A smaller W has a larger shift and so loses fewer bits here. With S = 64, W = 0x4000 gives 128
  // and W = 0x2000 gives 256. Shift 14 would need a negative right shift, hence the separate case.
  const int64_t shifted = shift != 14 ? prod >> (13 - shift) : prod << 1;
  over = under = false;
  if (outside != mask && outside != 0) {
    if (!(prod & (int64_t(1) << 29))) over = true;
    else under = true;
  }
  // A zero or negative W counts as overflow. under may be set too, but tile_axis tests over first.
  if (w_carry) over = true;
  out = int32_t(uint32_t(shifted) << 15) >> 15;  // 17 bits, signed
}

}  // namespace

DividedCoord divide_persp(int32_t s, int32_t t, int32_t w) {
  const bool w_carry = (w & 0x8000) || !(w & 0x7FFF);
  const int32_t wv = w & 0x7FFF;
  int shift = 0;
  while (shift < 14 && !((wv << shift) & 0x4000)) ++shift;
  // Drops the leading one, leaving 14 fraction bits: the top 6 select the segment and the low 8,
  // scaled to 10 bits, the place inside it, which the shift by 10 below undoes.
  int32_t norm = (wv << shift) & 0x3FFF;
  const int32_t wnorm = (norm & 0xFF) << 2;
  norm >>= 8;
  const int32_t rcp = ((-(kReciprocal.slope[norm] * wnorm)) >> 10) + kReciprocal.point[norm];
  DividedCoord c;
  divide_one(s, rcp, shift, w_carry, c.s, c.s_over, c.s_under);
  divide_one(t, rcp, shift, w_carry, c.t, c.t_over, c.t_under);
  return c;
}

namespace {

// One axis of a tile: shift, offset, clamp, then mirror and mask.
void tile_axis(int32_t v, bool over, bool under, uint16_t lo, uint16_t hi, bool clamp_bit,
               bool mirror, uint8_t mask, uint8_t shift, int32_t& i0, int32_t& i1, int32_t& frac) {
  // Shifts 0 to 10 shrink the coordinate, while 11 to 15 enlarge it by 5 down to 1 bits. The next
  // step wraps the result to 17 signed bits.
  if (shift < 11) v >>= shift;
  else v = int32_t(uint32_t(v) << (16 - shift));
  v = int32_t(uint32_t(v) << 15) >> 15;
  // lo has 2 fraction bits and v has 5. For v = 100 and lo = 4, rel is 68, which is texel 2 with
  // fraction 4.
  const int32_t rel = v - (int32_t(lo) << 3);
  if (clamp_bit || mask == 0) {
    if (over || (v >> 3) >= int32_t(hi)) {
      // Both texels become the edge texel and the fraction 0, so filtering cannot reach beyond the
      // tile. A mask of 0 forces clamping, as nothing else would bound the index.
      i0 = i1 = ((hi >> 2) - (lo >> 2)) & 0x3FF;
      frac = 0;
    } else if (under || rel < 0) {
      i0 = i1 = 0;
      frac = 0;
    } else {
      i0 = rel >> 5;
      i1 = i0 + 1;
      frac = rel & 31;
    }
  } else {
    i0 = rel >> 5;
    i1 = i0 + 1;
    frac = rel & 31;
  }
  if (mask) {
    const int m = std::min<int>(mask, 10);
    const int32_t keep = (1 << m) - 1;
    auto wrap = [&](int32_t x) {
      // Odd repeats run backwards: with m = 3, index 8 becomes 7 and 9 becomes 6. Clamped indices
      // pass through here too.
      if (mirror && ((x >> m) & 1)) x = ~x;
      return x & keep;
    };
    i0 = wrap(i0);
    i1 = wrap(i1);
  }
}

}  // namespace

TexelCoord tile_coord(const Tile& tile, const DividedCoord& c) {
  TexelCoord r;
  tile_axis(c.s, c.s_over, c.s_under, tile.sl, tile.sh, tile.cs, tile.ms, tile.mask_s, tile.shift_s,
            r.s0, r.s1, r.fs);
  tile_axis(c.t, c.t_over, c.t_under, tile.tl, tile.th, tile.ct, tile.mt, tile.mask_t, tile.shift_t,
            r.t0, r.t1, r.ft);
  return r;
}

namespace {

// The larger step of S and T between two coordinates, 15 bits, with bit 14
// set when it overflows.
int32_t lod_step(const DividedCoord& a, const DividedCoord& b, int32_t previous) {
  auto delta = [](int32_t x, int32_t y) {
    int32_t d = y - x;
    // A backward step is inverted rather than negated, so it comes out one smaller: -32 gives 31.
    if (d & 0x20000) d = ~d & 0x1FFFF;
    return d & 0x3FFFF;
  };
  int32_t d = std::max({delta(a.s, b.s), delta(a.t, b.t), previous});
  int32_t lod = d & 0x7FFF;
  if (d & 0x1C000) lod |= 0x4000;
  return lod;
}

}  // namespace

LodResult level_of_detail(const DividedCoord& here, const DividedCoord& next_x,
                          const DividedCoord& next_y, const OtherModes& modes, uint8_t max_level,
                          uint8_t prim_min_level) {
  const bool clamp = here.s_over || here.s_under || here.t_over || here.t_under || next_x.s_over ||
                     next_x.s_under || next_x.t_over || next_x.t_under || next_y.s_over ||
                     next_y.s_under || next_y.t_over || next_y.t_under;
  // The horizontal step goes in as the floor of the vertical one, so the result is the larger of
  // both and an overflow in either survives.
  const int32_t lod = lod_step(here, next_y, lod_step(here, next_x, 0));
  const bool sharpen = modes.sharpen_tex_en, detail = modes.detail_tex_en;
  uint32_t level;
  bool magnify, distant;
  int32_t frac;
  if ((lod & 0x4000) || clamp) {
    magnify = false;
    level = 7;
    distant = true;
    frac = 0xFF;
  } else if (lod < 32) {
    // Magnified: the base level; detail and sharpen take the fraction from
    // the step, at least the primitive's minimum level.
    magnify = true;
    level = 0;
    distant = max_level == 0;
    if (!sharpen && !detail) {
      frac = distant ? 0xFF : 0;
    } else {
      frac = (lod < prim_min_level ? int32_t(prim_min_level) : lod) << 3;
      if (sharpen) frac |= 0x100;
    }
  } else {
    magnify = false;
    // The level is the whole part of log2 of the step in texels. A step of 96 is 3 texels: level 1
    // with fraction 128, provided max_level is above 1.
    level = 31 - uint32_t(__builtin_clz(uint32_t(lod >> 5)));
    distant = level >= max_level;
    if (distant) {
      level = max_level;
      frac = 0xFF;
    } else {
      frac = ((lod << 3) >> level) & 0xFF;
    }
  }
  LodResult r{0, 1, frac};
  // Without LOD the tiles stay 0 and 1, but the computed fraction is still returned.
  if (!modes.tex_lod_en) return r;
  if (distant) level = max_level;
  if (!detail) {
    r.tile0 = level;
    r.tile1 = (distant || (!sharpen && magnify)) ? level : level + 1;
  } else {
    // Detail uses tile 0 for magnification, so the mip levels start one tile later: level 1 blends
    // tiles 2 and 3, or uses tile 2 twice when distant.
    r.tile0 = magnify ? level : level + 1;
    r.tile1 = (!distant && !magnify) ? level + 2 : level + 1;
  }
  return r;
}

}  // namespace rdp
