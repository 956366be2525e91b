// The texture coordinate unit: perspective division of S and T by W, the
// level of detail with its tile choice, and per tile the shift, the offset
// by the tile's upper-left corner, clamp, mirror and mask, giving the 2x2
// TMEM texel coordinates and the 5-bit fractions the filter blends with.
#pragma once
#include <cstdint>

#include "rdp_state.h"

namespace rdp {

// A texture coordinate after division: s10.5 sign-extended, with the
// divider's overflow flags.
struct DividedCoord {
  int32_t s, t;
  bool s_over, s_under, t_over, t_under;
};

// S, T, W are the upper 16 bits of the rasterised values.
DividedCoord divide_persp(int32_t s, int32_t t, int32_t w);
inline DividedCoord divide_none(int32_t s, int32_t t) {
  return {int32_t(int16_t(s)), int32_t(int16_t(t)), false, false, false, false};
}

struct TexelCoord {
  int32_t s0, s1, t0, t1;  // TMEM coordinates of the four texels
  int32_t fs, ft;          // fractions, 0..31
};

// The coordinates of `tile` for a divided coordinate.
TexelCoord tile_coord(const Tile& tile, const DividedCoord& c);

// Level of detail from the texture coordinates of this pixel, the next one
// and the one below: the largest step in texels (10.5), the tiles of the
// two texels and the LOD fraction. The fraction is 9-bit: 0..255, and
// 256..511 (negative to the combiner) when sharpening.
struct LodResult {
  uint32_t tile0, tile1;  // tile offsets from the primitive's tile
  int32_t frac;
};
LodResult level_of_detail(const DividedCoord& here, const DividedCoord& next_x,
                          const DividedCoord& next_y, const OtherModes& modes, uint8_t max_level,
                          uint8_t prim_min_level);

// The LOD fraction without any LOD input: a primitive without mip levels
// is always "distant".
inline bool lod_is_constant(const OtherModes& m, uint8_t max_level) {
  return !m.tex_lod_en && max_level == 0 && !m.sharpen_tex_en && !m.detail_tex_en;
}

}  // namespace rdp
