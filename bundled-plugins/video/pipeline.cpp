/*
 * Draws a horizontal band of one primitive into the colour image and, in one- and two-cycle mode,
 * the depth buffer. render_primitive picks one of three renderers by cycle type, and each gives
 * walk_edges a lambda that loops over the pixels of a span. Fill and copy write almost directly to
 * memory. render_cycles takes a pixel through coverage, depth, shade, texture, combiner, alpha
 * compare and blender, and a failed test leaves the pixel before anything is written. State and
 * texture memory are only read; the register sets that change per pixel are locals of the call.
 */
#include "pipeline.h"

#include <algorithm>
#include <cstdlib>

#include "blender.h"
#include "combiner.h"
#include "framebuffer.h"
#include "tex_coord.h"

namespace rdp {
namespace {

// Per-pixel noise, fixed by position and primitive so that every run and
// every split of the work across threads sees the same values.
inline uint32_t noise_at(uint32_t x, uint32_t y, uint32_t serial) {
  // The products wrap modulo 2^32. Callers take separate bit fields of the result: bits 0-8 feed
  // the combiner noise, 9-16 the alpha threshold and 17-19 the colour dither, so these uses do not
  // repeat each other's bits.
  uint32_t h = x * 0x9E3779B1u ^ y * 0x85EBCA77u ^ serial * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return h;
}

// ---- Fill mode ------------------------------------------------------------------

void render_fill(const Primitive& p, const State& st, int32_t y0, int32_t y1) {
  const ImageDesc& ci = st.color_image;
  // The rectangle's right and bottom edges count here, unlike in render_cycles. A span whose lx
  // exceeds rx draws nothing.
  walk_edges(p.edge, st.scissor, inclusive_rect(p, st), y0, y1, [&](const Span& s) {
    for (int32_t x = s.lx; x <= s.rx; ++x) fill_pixel(ci, st.fill_color, uint32_t(x), uint32_t(s.y));
  });
}

// ---- Copy mode ------------------------------------------------------------------

// Copy mode moves texels straight to memory, four 16-bit pixels per clock:
// the per-pixel step of S and T is a quarter of the given DxDx, for the
// span's start as well. No filter, combiner or blender; the alpha compare
// drops texels whose alpha bit is clear.
void render_copy(const Primitive& p, const State& st, const Tmem& tmem, int32_t y0, int32_t y1) {
  const ImageDesc& ci = st.color_image;
  const Tile& tile = st.tiles[p.edge.tile];
  // The primitive is const, so the slopes are quartered in a copy. This must precede walk_edges,
  // which derives the span's start value from the same setup.
  EdgeSetup e = p.edge;
  e.attr[ATTR_S].dx >>= 2;
  e.attr[ATTR_T].dx >>= 2;
  // The per-pixel step drops its low five bits. A given DxDx of 0x800000 becomes 0x200000 after
  // the shift, which moves ss by 32 per pixel.
  const int32_t dsdx = e.attr[ATTR_S].dx & ~0x1F;
  const int32_t dtdx = e.attr[ATTR_T].dx & ~0x1F;
  walk_edges(e, st.scissor, inclusive_rect(p, st), y0, y1, [&](const Span& s) {
    for (int32_t x = s.lx; x <= s.rx; ++x) {
      // Unsigned arithmetic makes the interpolation wrap instead of overflowing a signed integer,
      // and an x left of xstart still gives the right result modulo 2^32.
      const uint32_t n = uint32_t(x - s.xstart);
      const int32_t ss = int32_t(uint32_t(s.value[ATTR_S]) + n * uint32_t(dsdx)) >> 16;
      const int32_t tt = int32_t(uint32_t(s.value[ATTR_T]) + n * uint32_t(dtdx)) >> 16;
      const TexelCoord c = tile_coord(tile, divide_none(ss, tt));
      // An 8-bit image takes the texel byte as it is; the continue also bypasses the alpha
      // compare.
      if (ci.size == SIZE_8) {
        wr8(ci.address + uint32_t(s.y) * ci.width + uint32_t(x), fetch_copy_texel8(tmem, tile, c.s0, c.t0));
        continue;
      }
      bool alpha;
      const uint16_t v = fetch_copy_texel(tmem, tile, st.modes, c.s0, c.t0, alpha);
      if (st.modes.alpha_compare_en && !alpha) continue;
      const uint32_t index = uint32_t(s.y) * ci.width + uint32_t(x);
      if (ci.size == SIZE_16) {
        const uint32_t a = ci.address + index * 2;
        wr16(a, v);
        // Both hidden bits follow the alpha bit, so read_color later sees coverage 7 or 0.
        set_hidden_bits(a, (v & 1) ? 3 : 0);
      } else if (ci.size == SIZE_32) {
        // Widens five bits to eight by repeating the top bits: 31 becomes 255 and 16 becomes 132.
        // The alpha byte holds only coverage, 0xE0 being 7 in the top three bits.
        auto c5 = [](uint32_t q) { return (q << 3) | (q >> 2); };
        wr32(ci.address + index * 4, c5((v >> 11) & 31) << 24 | c5((v >> 6) & 31) << 16 |
                                         c5((v >> 1) & 31) << 8 | ((v & 1) ? 0xE0 : 0));
      }
    }
  });
}

// ---- One and two cycles -----------------------------------------------------------

// The colour conversion of the texture filter (YUV to RGB), taken instead
// of the filtered texel when the cycle does not filter. The filter's
// multipliers take each K as 2K + 1 with eight fraction bits; the result is
// clamped to 8 bits.
inline Rgba convert_texel(const Rgba& t, const State& st) {
  // The texel's red and green carry the chroma and its blue the luma, which also becomes the
  // alpha. Adding 0x80 rounds to nearest: with K0 = 175, v = 100 and y = 50, red is 50 + (35228 >>
  // 8) = 187.
  const int32_t u = t.r, v = t.g, y = t.b;
  auto k = [&](int i) { return st.k[i] * 2 + 1; };
  Rgba o;
  o.r = std::clamp(y + ((k(0) * v + 0x80) >> 8), 0, 255);
  o.g = std::clamp(y + ((k(1) * u + k(2) * v + 0x80) >> 8), 0, 255);
  o.b = std::clamp(y + ((k(3) * u + 0x80) >> 8), 0, 255);
  o.a = y;
  return o;
}

// The texel of one cycle: the filter blends the 2x2 quad when it filters;
// when it converts colour instead (or samples points), the first texel.
inline Rgba sample_tile(const Tmem& tmem, const Tile& tile, const OtherModes& modes, const DividedCoord& dc,
                        bool filter) {
  const TexelCoord c = tile_coord(tile, dc);
  if (!modes.sample_type || !filter) return fetch_texel(tmem, tile, modes, c.s0, c.t0);
  const Rgba t00 = fetch_texel(tmem, tile, modes, c.s0, c.t0);
  const Rgba t10 = fetch_texel(tmem, tile, modes, c.s1, c.t0);
  const Rgba t01 = fetch_texel(tmem, tile, modes, c.s0, c.t1);
  const Rgba t11 = fetch_texel(tmem, tile, modes, c.s1, c.t1);
  Rgba o;
  // At the exact centre of the quad a triangle would weigh only two of the texels, so this mode
  // averages the four, with 2 added for rounding.
  if (modes.mid_texel && c.fs == 16 && c.ft == 16) {
    o.r = (t00.r + t10.r + t01.r + t11.r + 2) >> 2;
    o.g = (t00.g + t10.g + t01.g + t11.g + 2) >> 2;
    o.b = (t00.b + t10.b + t01.b + t11.b + 2) >> 2;
    o.a = (t00.a + t10.a + t01.a + t11.a + 2) >> 2;
  } else if (c.fs + c.ft < 32) {
    // The upper-left triangle of the 2x2 quad.
    o.r = t00.r + ((c.fs * (t10.r - t00.r) + c.ft * (t01.r - t00.r) + 0x10) >> 5);
    o.g = t00.g + ((c.fs * (t10.g - t00.g) + c.ft * (t01.g - t00.g) + 0x10) >> 5);
    o.b = t00.b + ((c.fs * (t10.b - t00.b) + c.ft * (t01.b - t00.b) + 0x10) >> 5);
    o.a = t00.a + ((c.fs * (t10.a - t00.a) + c.ft * (t01.a - t00.a) + 0x10) >> 5);
  } else {
    // The lower-right one, measured from the opposite texel.
    const int32_t is = 32 - c.fs, it = 32 - c.ft;
    // Weights count back from t11, so the s distance goes with t01 and the t distance with t10. On
    // the diagonal, where fs + ft is 32, both formulas reduce to the same mix of t10 and t01,
    // which leaves no seam.
    o.r = t11.r + ((is * (t01.r - t11.r) + it * (t10.r - t11.r) + 0x10) >> 5);
    o.g = t11.g + ((is * (t01.g - t11.g) + it * (t10.g - t11.g) + 0x10) >> 5);
    o.b = t11.b + ((is * (t01.b - t11.b) + it * (t10.b - t11.b) + 0x10) >> 5);
    o.a = t11.a + ((is * (t01.a - t11.a) + it * (t10.a - t11.a) + 0x10) >> 5);
  }
  return o;
}

// The integer parts sit in the upper 16 bits; w matters only with perspective on.
inline DividedCoord divide(const OtherModes& m, int32_t s, int32_t t, int32_t w) {
  return m.persp_tex_en ? divide_persp(s >> 16, t >> 16, w >> 16) : divide_none(s >> 16, t >> 16);
}

// The chroma key: per component the distance from the key centre, scaled
// and taken from the key width; the smallest of the three is the alpha.
inline int32_t key_alpha(const Rgba& c, const State& st) {
  const int32_t comp[3] = {c.r, c.g, c.b};
  int32_t alpha = 255;
  for (int i = 0; i < 3; ++i) {
    // A component of 110 against centre 100, scale 16 and width 400 gives (400 - 160) >> 4 = 15.
    // Beyond the width the difference turns negative and clamps to 0, making the pixel's key alpha
    // 0.
    const int32_t d = std::abs(comp[i] - st.key_center[i]) * st.key_scale[i];
    const int32_t k = std::clamp((int32_t(st.key_width[i]) - d) >> 4, 0, 255);
    alpha = std::min(alpha, k);
  }
  return alpha;
}

// Sets up what is constant for the primitive, then runs the per-pixel stages in order. Later
// stages depend on earlier ones: the depth test may lower cvg, which then shapes the alpha and the
// stored coverage.
void render_cycles(const Primitive& p, const State& st, const Tmem& tmem, int32_t y0, int32_t y1) {
  const OtherModes& m = st.modes;
  const ImageDesc& ci = st.color_image;
  const EdgeSetup& e = p.edge;
  const bool two = m.cycle_type == CYCLE_2;
  if (ci.size < SIZE_16) return;  // 4- and 8-bit images take only fill and copy mode

  CombinerRegs cr{};
  cr.prim = st.prim_color;
  cr.env = st.env_color;
  cr.one = {256, 256, 256, 256};
  cr.key_center = {st.key_center[0], st.key_center[1], st.key_center[2], 0};
  cr.key_scale = {st.key_scale[0], st.key_scale[1], st.key_scale[2], 0};
  set_replicated(cr.k4, st.k[4]);
  set_replicated(cr.k5, st.k[5]);
  set_replicated(cr.prim_alpha, st.prim_color.a);
  set_replicated(cr.env_alpha, st.env_color.a);
  set_replicated(cr.prim_lod_frac, st.prim_lod_frac);
  // run_combiner_cycle gets no registers of its own, so the cycles prepared here have to refer to
  // cr. The pixel loop therefore updates cr in place; replacing it with another object would leave
  // them reading old inputs.
  const CombinerCycle cc0 = combiner_cycle(cr, st.combine, 0);
  const CombinerCycle cc1 = combiner_cycle(cr, st.combine, 1);

  BlenderRegs br{};
  br.blend_color = st.blend_color;
  br.fog_color = st.fog_color;
  br.one = 0xFF;
  const BlenderCycle bc0 = blender_cycle(br, m, 0);
  const BlenderCycle bc1 = blender_cycle(br, m, 1);
  // A standard "A over memory" blend of an opaque pixel writes the pixel
  // itself rather than the 31/32 the equation would give.
  const int last = two ? 1 : 0;
  const bool partial_reject = m.blend_m2b[last] == 0 && m.blend_m1b[last] == 0;

  const bool textured = e.texture;
  const bool constant_lod = lod_is_constant(m, e.max_level);
  // Colour and texture steps lose their low five bits, while the Z step below keeps them.
  const int32_t d_rgba[4] = {e.attr[ATTR_R].dx & ~0x1F, e.attr[ATTR_G].dx & ~0x1F,
                             e.attr[ATTR_B].dx & ~0x1F, e.attr[ATTR_A].dx & ~0x1F};
  const int32_t d_s = e.attr[ATTR_S].dx & ~0x1F, d_t = e.attr[ATTR_T].dx & ~0x1F,
                d_w = e.attr[ATTR_W].dx & ~0x1F;
  const int32_t d_z = e.attr[ATTR_Z].dx;

  // Delta-Z of the primitive: the sum of both slopes, or the primitive's own.
  uint32_t dzpix;
  if (m.z_source_prim) {
    dzpix = st.prim_dz;
  } else {
    // 64 bits hold the magnitude of the most negative slope and the sum of both. Slopes of 0x50000
    // and -0x30000 give 8, which normalize_dz raises to 16, stored as exponent 4.
    const uint64_t sum = uint64_t(std::abs(int64_t(e.attr[ATTR_Z].dx))) +
                         uint64_t(std::abs(int64_t(e.attr[ATTR_Z].dy)));
    dzpix = uint32_t(std::min<uint64_t>(sum >> 16, 0xFFFF));
  }
  dzpix = normalize_dz(dzpix);
  const uint32_t dzenc = dz_exponent(dzpix);
  // Fifteen bits shifted by three match the 18-bit scale of the interpolated Z.
  const uint32_t prim_z = uint32_t(st.prim_z & 0x7FFF) << 3;

  // The alpha compare uses this matrix too, so one is chosen even when colour dithering is off.
  const uint8_t* dither = m.rgb_dither_sel == 1 ? kBayer : kMagicSquare;
  const bool dither_rgb = ci.size == SIZE_16 && m.rgb_dither_sel != 3;

  walk_edges(e, st.scissor, false, y0, y1, [&](const Span& s) {
    const uint32_t y = uint32_t(s.y);
    for (int32_t x = s.lx; x <= s.rx; ++x) {
      const uint32_t mask = coverage_mask(s, x);
      // With antialiasing one covered sample is enough to draw the pixel; without it only the
      // first sample decides.
      if (m.antialias_en ? mask == 0 : !(mask & kCvgFirstSample)) continue;
      int cvg = coverage_count(mask);
      const uint32_t n = uint32_t(x - s.xstart);
      const uint32_t ux = uint32_t(x);

      // Memory pixel.
      MemoryPixel mem;
      if (m.image_read_en) {
        mem = read_color(ci, ux, y);
      } else {
        // Without a read, memory counts as fully covered: 7 plus a new coverage of 1 to 8 always
        // sets bit 3, so the pixel overflows.
        mem.cvg = 7;
        mem.color = {0, 0, 0, 0xE0};
      }
      // Depth.
      uint32_t sz = 0;
      DepthTest dt{true, m.force_blend, false};
      if (m.z_compare_en || m.z_update_en) {
        if (m.z_source_prim) {
          sz = prim_z;
        } else {
          // The shift leaves an 18-bit depth plus sign: 0x7FFFFFFF becomes 0x3FFFF, and negative
          // values clamp to 0.
          const int32_t zv = int32_t(uint32_t(s.value[ATTR_Z]) + n * uint32_t(d_z)) >> 13;
          sz = uint32_t(std::clamp(zv, 0, int32_t(kZMax)));
        }
      }
      if (m.z_compare_en) {
        const MemoryDepth md = read_depth(st.z_address, ci.width, ux, y);
        dt = depth_compare(m, sz, dzpix, md, cvg, mem.cvg);
        if (!dt.pass) continue;
      } else {
        // Stored coverage 5 plus 4 is 9 and overflows; 5 plus 2 is 7 and does not, so antialiasing
        // may blend it.
        dt.overflow = ((mem.cvg + uint32_t(cvg)) & 8) != 0;
        dt.blend = m.force_blend || (!dt.overflow && m.antialias_en);
      }

      // Shade.
      if (e.shade) {
        cr.shade.r = clamp_9bit(int32_t(uint32_t(s.value[ATTR_R]) + n * uint32_t(d_rgba[0])) >> 16);
        cr.shade.g = clamp_9bit(int32_t(uint32_t(s.value[ATTR_G]) + n * uint32_t(d_rgba[1])) >> 16);
        cr.shade.b = clamp_9bit(int32_t(uint32_t(s.value[ATTR_B]) + n * uint32_t(d_rgba[2])) >> 16);
        cr.shade.a = clamp_9bit(int32_t(uint32_t(s.value[ATTR_A]) + n * uint32_t(d_rgba[3])) >> 16);
      }
      // Texture.
      if (textured) {
        const int32_t ss = int32_t(uint32_t(s.value[ATTR_S]) + n * uint32_t(d_s));
        const int32_t tt = int32_t(uint32_t(s.value[ATTR_T]) + n * uint32_t(d_t));
        const int32_t ww = int32_t(uint32_t(s.value[ATTR_W]) + n * uint32_t(d_w));
        const DividedCoord dc = divide(m, ss, tt, ww);
        uint32_t t0 = e.tile, t1 = (e.tile + 1) & 7;
        int32_t lod_frac = 0xFF;
        if (!constant_lod) {
          // The level of detail compares this coordinate with those one pixel right and one down.
          // Each is divided separately because perspective makes the steps uneven.
          const DividedCoord nx = divide(m, ss + d_s, tt + d_t, ww + d_w);
          const DividedCoord ny = divide(m, ss + e.attr[ATTR_S].dy, tt + e.attr[ATTR_T].dy,
                                         ww + e.attr[ATTR_W].dy);
          const LodResult lod = level_of_detail(dc, nx, ny, m, e.max_level, st.prim_min_level);
          lod_frac = lod.frac;
          t0 = (e.tile + lod.tile0) & 7;
          t1 = (e.tile + lod.tile1) & 7;
        }
        // Sign-extends nine bits: 0x1FF becomes -1, 0xFF stays 255.
        set_replicated(cr.lod_frac, (lod_frac & 0x100) ? lod_frac - 0x200 : lod_frac);
        cr.texel0 = sample_tile(tmem, st.tiles[t0], m, dc, m.bi_lerp[0]);
        if (!m.bi_lerp[0]) cr.texel0 = convert_texel(cr.texel0, st);
        if (two) {
          // With convert_one the second conversion works on the first cycle's result instead of
          // sampling the other tile.
          cr.texel1 = m.convert_one && !m.bi_lerp[1] ? cr.texel0
                                                      : sample_tile(tmem, st.tiles[t1], m, dc, m.bi_lerp[1]);
          if (!m.bi_lerp[1]) cr.texel1 = convert_texel(cr.texel1, st);
        } else {
          cr.texel1 = cr.texel0;
        }
        set_replicated(cr.texel0_alpha, cr.texel0.a);
        set_replicated(cr.texel1_alpha, cr.texel1.a);
      }
      set_replicated(cr.shade_alpha, cr.shade.a);
      const uint32_t noise = noise_at(ux, y, p.serial);
      // Three noise bits per component land in the middle of a step of 64: 5 gives 352.
      cr.noise = {int32_t(((noise & 7) << 6) | 0x20), int32_t((((noise >> 3) & 7) << 6) | 0x20),
                  int32_t((((noise >> 6) & 7) << 6) | 0x20), 0};

      // Combiner. One-cycle mode runs the second cycle's equation.
      Rgba out;
      if (two) {
        // Clearing the combined inputs keeps the previous pixel's result out of the first
        // equation. Its own result then becomes the input of the second.
        cr.combined = {0, 0, 0, 0};
        set_replicated(cr.combined_alpha, 0);
        cr.combined = run_combiner_cycle(cc0);
        set_replicated(cr.combined_alpha, cr.combined.a);
        out = run_combiner_cycle(cc1);
      } else {
        cr.combined = {0, 0, 0, 0};
        set_replicated(cr.combined_alpha, 0);
        out = run_combiner_cycle(cc1);
      }
      Rgba pix{clamp_9bit(out.r), clamp_9bit(out.g), clamp_9bit(out.b), clamp_9bit(out.a)};
      if (m.key_en) pix.a = key_alpha(pix, st);

      // Coverage into alpha.
      const int32_t cvg_alpha = std::min((pix.a * cvg + 4) >> 3, 255);
      int32_t alpha = pix.a;
      if (m.cvg_times_alpha) alpha = cvg_alpha;
      if (m.alpha_cvg_select) alpha = m.cvg_times_alpha ? cvg_alpha : std::min(cvg << 5, 255);

      // Alpha compare.
      if (m.alpha_compare_en) {
        int32_t threshold = st.blend_color.a;
        if (m.dither_alpha_en) {
          const uint32_t d = dither[(y & 3) * 4 + (ux & 3)];
          switch (m.alpha_dither_sel) {
            // A matrix value of 3 gives threshold 112, or 144 in the inverted pattern.
            case 0: threshold = int32_t(d * 32 + 16); break;
            case 1: threshold = int32_t((7 - d) * 32 + 16); break;
            case 2: threshold = int32_t((noise >> 9) & 0xFF); break;
            default: threshold = 0; break;
          }
        }
        if (pix.a < threshold) continue;
      }

      // Blender.
      br.pixel = {pix.r, pix.g, pix.b, alpha};
      br.memory = mem.color;
      br.shade_alpha = cr.shade.a;
      uint32_t new_cvg;
      switch (m.cvg_dest) {
        // For stored coverage 5 and new coverage 4, clamp stores 7, wrap stores 1, zap stores 7
        // and the default keeps 5.
        case CVG_CLAMP: new_cvg = dt.overflow ? 7 : mem.cvg + uint32_t(cvg); break;
        case CVG_WRAP: new_cvg = (mem.cvg + uint32_t(cvg)) & 7; break;
        case CVG_ZAP: new_cvg = 7; break;
        default: new_cvg = mem.cvg; break;
      }
      if (!m.color_on_cvg || dt.overflow) {
        Rgba c;
        // The first cycle's result must be in br before the second equation reads it.
        if (two) br.blended = blend_equation(bc0, br, false);
        const BlenderCycle& bc = two ? bc1 : bc0;
        // Without blending, the cycle's first colour input is written unmixed.
        if (!dt.blend || (partial_reject && alpha >= 0xFF))
          c = *bc.p;
        else
          c = blend_equation(bc, br, !m.force_blend);
        if (dither_rgb) {
          const int32_t d = m.rgb_dither_sel == 2 ? int32_t((noise >> 17) & 7)
                                                  : int32_t(dither[(y & 3) * 4 + (ux & 3)]);
          c.r = dither_component(c.r, d);
          c.g = dither_component(c.g, d);
          c.b = dither_component(c.b, d);
        }
        write_color(ci, ux, y, c.r, c.g, c.b, new_cvg);
      } else {
        write_coverage(ci, ux, y, new_cvg);
      }
      // Also reached when only the coverage was written, but not by pixels that failed the depth
      // or alpha test.
      if (m.z_update_en) write_depth(st.z_address, ci.width, ux, y, sz, dzenc);
    }
  });
}

}  // namespace

void render_primitive(const Primitive& p, const State& st, const Tmem& tmem, int32_t y0, int32_t y1) {
  switch (st.modes.cycle_type) {
    case CYCLE_FILL: render_fill(p, st, y0, y1); break;
    case CYCLE_COPY: render_copy(p, st, tmem, y0, y1); break;
    default: render_cycles(p, st, tmem, y0, y1); break;
  }
}

}  // namespace rdp
