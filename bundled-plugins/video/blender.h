// The blender: per cycle (P * A + M * B) / (A + B) with P and M chosen
// among the pixel, memory, blend and fog colours and A, B among the
// alphas, using the top five bits of each alpha and B + 1/32 as the
// hardware does. Forced blending (and the first of two cycles) skips the
// division, taking A + B as 1. Also here: the alpha compare and the RGB
// dither applied before a 16-bit pixel is written.
#pragma once
#include <cstdint>

#include "rdp_state.h"

namespace rdp {

struct BlenderRegs {
  Rgba pixel;     // the combiner's colour; alpha after the coverage options
  Rgba memory;    // the colour image pixel; alpha from its coverage
  Rgba blended;   // the first cycle's result (two-cycle mode)
  Rgba blend_color, fog_color;
  int32_t shade_alpha;
  int32_t one, zero;
};

struct BlenderCycle {
  const Rgba *p, *m;
  const int32_t* a;
  int b_kind;  // 0 inverse of A, 1 memory alpha, 2 one, 3 zero
};

inline BlenderCycle blender_cycle(const BlenderRegs& r, const OtherModes& m, int cycle) {
  BlenderCycle c;
  const Rgba* first = cycle == 0 ? &r.pixel : &r.blended;
  const Rgba* colors[4] = {first, &r.memory, &r.blend_color, &r.fog_color};
  c.p = colors[m.blend_m1a[cycle] & 3];
  c.m = colors[m.blend_m2a[cycle] & 3];
  const int32_t* alphas[4] = {&r.pixel.a, &r.fog_color.a, &r.shade_alpha, &r.zero};
  c.a = alphas[m.blend_m1b[cycle] & 3];
  c.b_kind = m.blend_m2b[cycle] & 3;
  return c;
}

inline int32_t blender_b(const BlenderCycle& c, const BlenderRegs& r) {
  switch (c.b_kind) {
    case 0: return ~*c.a & 0xFF;
    case 1: return r.memory.a;
    case 2: return 0xFF;
    default: return 0;
  }
}

// One cycle of the blend equation; `divide` normalises by A + B.
inline Rgba blend_equation(const BlenderCycle& c, const BlenderRegs& r, bool divide) {
  const int32_t a = *c.a >> 3;
  const int32_t b = (blender_b(c, r) >> 3) + 1;
  Rgba o;
  if (!divide) {
    o.r = (c.p->r * a + c.m->r * b) >> 5;
    o.g = (c.p->g * a + c.m->g * b) >> 5;
    o.b = (c.p->b * a + c.m->b * b) >> 5;
  } else {
    const int32_t sum = a + b;
    o.r = (c.p->r * a + c.m->r * b) / sum;
    o.g = (c.p->g * a + c.m->g * b) / sum;
    o.b = (c.p->b * a + c.m->b * b) / sum;
  }
  o.r = o.r > 255 ? 255 : o.r;
  o.g = o.g > 255 ? 255 : o.g;
  o.b = o.b > 255 ? 255 : o.b;
  o.a = r.pixel.a;
  return o;
}

// The 4x4 dither matrices, indexed by (y & 3) * 4 + (x & 3).
constexpr uint8_t kMagicSquare[16] = {0, 6, 1, 7, 4, 2, 5, 3, 3, 5, 2, 4, 7, 1, 6, 0};
constexpr uint8_t kBayer[16] = {0, 4, 1, 5, 4, 0, 5, 1, 3, 7, 2, 6, 7, 3, 6, 2};

// Dithers an 8-bit component on its way to 5 bits: it rounds up to the next
// multiple of 8 when its low three bits exceed the dither value.
inline int32_t dither_component(int32_t c, int32_t d) {
  if ((c & 7) > d) c = c > 247 ? 255 : (c & 0xF8) + 8;
  return c;
}

}  // namespace rdp
