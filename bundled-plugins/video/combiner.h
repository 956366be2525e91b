// The colour combiner: per cycle (A - B) * C + D on each of R, G, B and
// on alpha, with inputs chosen by SET_COMBINE. Values are 9-bit: inputs
// 0..255 with 1.0 = 256, the combined value of a cycle kept from -128 to
// 383 for the next cycle and clamped to 0..255 for the blender.
#pragma once
#include <cstdint>

#include "rdp_state.h"

namespace rdp {

// The values the combiner may read, refreshed per pixel by the pipeline.
struct CombinerRegs {
  Rgba combined, texel0, texel1, prim, shade, env, noise;
  Rgba key_center, key_scale;
  Rgba one, zero;
  Rgba combined_alpha, texel0_alpha, texel1_alpha, prim_alpha, shade_alpha, env_alpha;
  Rgba lod_frac, prim_lod_frac, k4, k5;
};

// The inputs of one cycle as pointers into CombinerRegs.
struct CombinerCycle {
  const Rgba *rgb_a, *rgb_b, *rgb_c, *rgb_d;
  const int32_t *alpha_a, *alpha_b, *alpha_c, *alpha_d;
};

inline CombinerCycle combiner_cycle(const CombinerRegs& r, const Combine& c, int cycle) {
  CombinerCycle k;
  const Rgba* sub_a[8] = {&r.combined, &r.texel0, &r.texel1, &r.prim, &r.shade, &r.env, &r.one, &r.noise};
  k.rgb_a = c.rgb_sub_a[cycle] < 8 ? sub_a[c.rgb_sub_a[cycle]] : &r.zero;
  const Rgba* sub_b[8] = {&r.combined, &r.texel0, &r.texel1, &r.prim, &r.shade, &r.env, &r.key_center, &r.k4};
  k.rgb_b = c.rgb_sub_b[cycle] < 8 ? sub_b[c.rgb_sub_b[cycle]] : &r.zero;
  const Rgba* mul[16] = {&r.combined,     &r.texel0,       &r.texel1,     &r.prim,
                         &r.shade,        &r.env,          &r.key_scale,  &r.combined_alpha,
                         &r.texel0_alpha, &r.texel1_alpha, &r.prim_alpha, &r.shade_alpha,
                         &r.env_alpha,    &r.lod_frac,     &r.prim_lod_frac, &r.k5};
  k.rgb_c = c.rgb_mul[cycle] < 16 ? mul[c.rgb_mul[cycle]] : &r.zero;
  const Rgba* add[8] = {&r.combined, &r.texel0, &r.texel1, &r.prim, &r.shade, &r.env, &r.one, &r.zero};
  k.rgb_d = add[c.rgb_add[cycle] & 7];
  const int32_t* alpha[8] = {&r.combined.a, &r.texel0.a, &r.texel1.a, &r.prim.a,
                             &r.shade.a,    &r.env.a,    &r.one.a,    &r.zero.a};
  k.alpha_a = alpha[c.alpha_sub_a[cycle] & 7];
  k.alpha_b = alpha[c.alpha_sub_b[cycle] & 7];
  k.alpha_d = alpha[c.alpha_add[cycle] & 7];
  const int32_t* alpha_mul[8] = {&r.lod_frac.a, &r.texel0.a, &r.texel1.a, &r.prim.a,
                                 &r.shade.a,    &r.env.a,    &r.prim_lod_frac.a, &r.zero.a};
  k.alpha_c = alpha_mul[c.alpha_mul[cycle] & 7];
  return k;
}

// The 9-bit result of one channel, sign-extended the way the next cycle
// reads it: values with both top bits set are negative.
inline int32_t combine_channel(int32_t a, int32_t b, int32_t c, int32_t d) {
  const int32_t v = (((a - b) * c + (d << 8) + 0x80) >> 8) & 0x1FF;
  return (v & 0x180) == 0x180 ? v - 0x200 : v;
}

// A 9-bit value clamped to 0..255 (negative values to 0, over 255 to 255).
inline int32_t clamp_9bit(int32_t v) {
  v &= 0x1FF;
  if (v & 0x100) return (v & 0x80) ? 0 : 255;
  return v;
}

inline Rgba run_combiner_cycle(const CombinerCycle& k) {
  Rgba o;
  o.r = combine_channel(k.rgb_a->r, k.rgb_b->r, k.rgb_c->r, k.rgb_d->r);
  o.g = combine_channel(k.rgb_a->g, k.rgb_b->g, k.rgb_c->g, k.rgb_d->g);
  o.b = combine_channel(k.rgb_a->b, k.rgb_b->b, k.rgb_c->b, k.rgb_d->b);
  o.a = combine_channel(*k.alpha_a, *k.alpha_b, *k.alpha_c, *k.alpha_d);
  return o;
}

// The replicated alpha inputs of the RGB multiplier follow their colours.
inline void set_replicated(Rgba& dst, int32_t v) { dst = {v, v, v, v}; }

}  // namespace rdp
