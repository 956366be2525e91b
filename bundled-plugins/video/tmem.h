// Texture memory: 4 KB in 64-bit words, its loads from RDRAM (LOAD_BLOCK,
// LOAD_TILE, LOAD_TLUT) and the texel unit that reads it back in every
// format and size, through the TLUT, with point, bilinear (3-point) or
// mid-texel filtering.
//
// TMEM is kept as bytes in console order. Odd rows of a tile have the two
// 32-bit halves of each word swapped (byte address ^ 4), as the loads leave
// them. 32-bit RGBA texels are split: red and green in the low half at
// (address & 0x7FF), blue and alpha at the same offset in the high half;
// YUV texels likewise keep U and V low and Y high. The high half holds the
// TLUT, each 16-bit entry four times (one copy per bank) in 8 bytes.
#pragma once
#include <cstdint>

#include "rdp_state.h"

namespace rdp {

struct Tmem {
  uint8_t bytes[4096];
};

inline uint16_t tmem16(const Tmem& m, uint32_t a) {
  a &= 0xFFE;
  return uint16_t(m.bytes[a] << 8 | m.bytes[a + 1]);
}

// LOAD_BLOCK: `texels` texels from (sl, tl) of the texture image written
// word after word from the tile's TMEM address; dxt (1.11) counts rows for
// the odd-row swap.
void load_block(Tmem& tmem, const State& st, const Tile& tile, uint32_t sl, uint32_t tl,
                uint32_t sh, uint32_t dxt);
// LOAD_TILE: the texels of the rectangle (sl, tl)..(sh, th) (10.2) of the
// texture image, row by row at the tile's TMEM address and line width.
void load_tile(Tmem& tmem, const State& st, const Tile& tile, uint32_t sl, uint32_t tl,
               uint32_t sh, uint32_t th);
// LOAD_TLUT: 16-bit entries sl..sh (10.2) of row tl into the high half.
void load_tlut(Tmem& tmem, const State& st, const Tile& tile, uint32_t sl, uint32_t tl,
               uint32_t sh, uint32_t th);

// The RDRAM bytes a load reads, [begin, end), for dependency checks.
void load_source_range(const State& st, uint32_t sl, uint32_t tl, uint32_t sh, uint32_t th,
                       bool block, uint32_t& begin, uint32_t& end);

// One texel of `tile` at integer TMEM coordinates (relative to the tile,
// after clamp and mask), as 8-bit RGBA. YUV texels come out as R = U - 128
// and G = V - 128 (signed), B and A = Y.
Rgba fetch_texel(const Tmem& tmem, const Tile& tile, const OtherModes& modes, int32_t s, int32_t t);

// The raw 16-bit value copy mode writes for a texel of a 16-bit colour
// image: the texel itself for 16-bit tiles, its TLUT entry for colour-index
// ones, a 5-5-5-1 conversion otherwise; `alpha` receives the value's alpha.
uint16_t fetch_copy_texel(const Tmem& tmem, const Tile& tile, const OtherModes& modes, int32_t s,
                          int32_t t, bool& alpha);
// The byte copy mode writes into an 8-bit colour image.
uint8_t fetch_copy_texel8(const Tmem& tmem, const Tile& tile, int32_t s, int32_t t);

}  // namespace rdp
