// The rasteriser: walks the three edges of a triangle (rectangles are fed
// in as triangles with vertical edges) in quarter-line steps and turns
// every scanline into a span: the pixels between the edges, the edge
// positions of its four sub-scanlines for coverage, and the shade, texture
// and depth values at the span's first pixel.
//
// Fixed-point formats follow the command words: Y in s11.2, X and the edge
// slopes in s15.16, attributes in s15.16 (texture coordinates s10.5 in the
// upper half). The major edge (H) runs from YH to YL; the minor edge is M
// above YM and L from YM on. XH and XM are given at the top of the scanline
// that holds YH, XL at YM. Every sub-scanline adds a quarter of the slope;
// attributes step once per scanline along the major edge (DxDe) and are
// sampled at the pixel's top-left corner.
#pragma once
#include <algorithm>
#include <cstdint>

#include "rdp_state.h"

namespace rdp {

// One interpolated value: its value where the major edge meets the first
// scanline, and its change per pixel (x), along the major edge per
// scanline (e) and per scanline at a fixed x (y).
struct Attribute {
  int32_t base, dx, de, dy;
};

enum AttrIndex { ATTR_R, ATTR_G, ATTR_B, ATTR_A, ATTR_S, ATTR_T, ATTR_W, ATTR_Z, ATTR_COUNT };

struct EdgeSetup {
  bool flip;          // major edge on the left: spans run left to right
  uint8_t max_level;  // mip levels above the base tile (triangle command)
  uint8_t tile;
  bool shade, texture, depth;
  int32_t yh, ym, yl;               // s11.2
  int32_t xh, xm, xl;               // s15.16
  int32_t dxhdy, dxmdy, dxldy;      // s15.16
  Attribute attr[ATTR_COUNT];
};

struct Span {
  int32_t y;
  int32_t lx, rx;      // pixels to visit, inclusive
  int32_t xstart;      // the pixel the values below belong to
  int32_t value[ATTR_COUNT];
  int32_t left[4], right[4];  // sub-scanline edges, 1/8 pixel with a sticky bit 0
  uint8_t valid;       // bit i: sub-scanline i lies inside the primitive and the scissor
};

// Sign-extends the low `bits` bits of v.
inline int32_t sext(uint32_t v, int bits) {
  return int32_t(v << (32 - bits)) >> (32 - bits);
}

// An s15.16 edge position as 1/8 pixels: quarter pixels shifted up by one,
// bit 0 set when the position lies past the quarter (the sticky bit).
inline int32_t edge_eighths(int32_t x) {
  return ((x >> 14) * 2) | ((x & 0x3FFF) != 0);
}

// Coverage of pixel x on one span: an 8-bit mask, two samples per
// sub-scanline in a checkerboard (columns 0 and 2 on sub-scanlines 0 and 2,
// 1 and 3 on 1 and 3), sub-scanline 0 in the high bits. A sample at quarter
// column q is inside when the left edge is at or before it and the right
// edge after it; both edges are rounded up to a quarter (sticky bit), so
// two primitives sharing an edge split its samples between them.
inline uint32_t coverage_mask(const Span& s, int32_t x) {
  uint32_t mask = 0;
  for (int i = 0; i < 4; ++i) {
    if (!(s.valid & (1u << i))) continue;
    const int32_t lq = (s.left[i] >> 1) + (s.left[i] & 1) - x * 4;
    const int32_t rq = (s.right[i] >> 1) + (s.right[i] & 1) - x * 4;
    for (int c = (i & 1); c < 4; c += 2)
      if (c >= lq && c < rq) mask |= 1u << (7 - (i * 2 + (c >> 1)));
  }
  return mask;
}

// Bit of the mask for the sample that decides a pixel when antialiasing is
// off: the first column of sub-scanline 0.
constexpr uint32_t kCvgFirstSample = 0x80;

inline int coverage_count(uint32_t mask) { return __builtin_popcount(mask); }

// The rows [first, last] a primitive may touch after the scissor.
inline void span_rows(const EdgeSetup& e, const Scissor& sc, bool inclusive_rect, int32_t& first,
                      int32_t& last) {
  const int32_t yl = inclusive_rect ? (e.yl | 3) : e.yl;
  const int32_t top = std::max(e.yh, int32_t(sc.yh));
  const int32_t bottom = std::min(yl, int32_t(sc.yl));  // exclusive, quarter lines
  first = top >> 2;
  last = (bottom - 1) >> 2;
  first = std::max(first, 0);
  last = std::min(last, 4095);
}

// Walks rows [y0, y1) of the primitive and calls on_span(span) for each
// visible scanline. `inclusive_rect` gives fill and copy mode rectangles
// their last line.
template <class OnSpan>
void walk_edges(const EdgeSetup& e, const Scissor& sc, bool inclusive_rect, int32_t y0, int32_t y1,
                OnSpan&& on_span) {
  int32_t first, last;
  span_rows(e, sc, inclusive_rect, first, last);
  first = std::max(first, y0);
  last = std::min(last, y1 - 1);
  if (first > last) return;

  const int32_t yl = inclusive_rect ? (e.yl | 3) : e.yl;
  const int32_t ycur = e.yh & ~3;
  const uint32_t xh = uint32_t(e.xh) & ~1u, xm = uint32_t(e.xm) & ~1u, xl = uint32_t(e.xl) & ~1u;
  const uint32_t inc_h = uint32_t(e.dxhdy >> 2) & ~1u;
  const uint32_t inc_m = uint32_t(e.dxmdy >> 2) & ~1u;
  const uint32_t inc_l = uint32_t(e.dxldy >> 2) & ~1u;
  const int32_t clip_l = int32_t(sc.xh) * 2, clip_r = int32_t(sc.xl) * 2;  // 1/8 pixel

  // The attributes are taken where the major edge lies furthest out on the
  // scanline, moved back to the scanline's top along x: its last
  // sub-scanline when the edge slopes outwards (to the left for a left
  // major edge, to the right for a right one), its first otherwise. A
  // vertical edge is as far out on every sub-scanline and keeps the first,
  // whichever side it is on.
  const bool outwards = e.flip ? e.dxhdy < 0 : e.dxhdy > 0;
  const int latch = outwards ? 3 : 0;
  const bool offset = latch == 3;
  int32_t diff[ATTR_COUNT], dxh[ATTR_COUNT];
  for (int n = 0; n < ATTR_COUNT; ++n) {
    const Attribute& a = e.attr[n];
    diff[n] = offset ? int32_t((uint32_t(a.de >> 9) * 3 - uint32_t(a.dy >> 9) * 3) << 7) : 0;
    dxh[n] = a.dx >> 8;
  }

  Span s;
  for (int32_t y = first; y <= last; ++y) {
    if (sc.field && (y & 1) != int32_t(sc.odd)) continue;
    s.y = y;
    s.valid = 0;
    int32_t lx = INT32_MAX, rx = INT32_MIN;
    bool all_over = true, all_under = true;
    uint32_t xmajor_latch = 0;
    for (int i = 0; i < 4; ++i) {
      const int32_t k = y * 4 + i;
      const uint32_t steps = uint32_t(k - ycur);
      const int32_t major = int32_t(xh + steps * inc_h);
      const int32_t minor = k < e.ym ? int32_t(xm + steps * inc_m)
                                     : int32_t(xl + uint32_t(k - e.ym) * inc_l);
      if (i == latch) xmajor_latch = uint32_t(major);
      int32_t left = edge_eighths(e.flip ? major : minor);
      int32_t right = edge_eighths(e.flip ? minor : major);
      const bool valid = k >= e.yh && k < yl && k >= int32_t(sc.yh) && k < int32_t(sc.yl);
      if (!valid) continue;
      // The scissor moves the edges inside it.
      const bool over = left >= clip_r;
      const bool under = right < clip_l;
      left = std::clamp(left, clip_l, clip_r);
      right = std::clamp(right, clip_l, clip_r);
      all_over = all_over && over;
      all_under = all_under && under;
      s.left[i] = left;
      s.right[i] = right;
      s.valid |= uint8_t(1u << i);
      lx = std::min(lx, left >> 3);
      rx = std::max(rx, right >> 3);
    }
    if (!s.valid || all_over || all_under || lx > rx) continue;
    for (int i = 0; i < 4; ++i)
      if (!(s.valid & (1u << i))) s.left[i] = s.right[i] = 0;
    s.lx = lx;
    s.rx = rx;
    s.xstart = int32_t(xmajor_latch) >> 16;
    const int32_t xfrac = int32_t((xmajor_latch >> 8) & 0xFF);
    const uint32_t rows = uint32_t(y - (ycur >> 2));
    for (int n = 0; n < ATTR_COUNT; ++n) {
      const Attribute& a = e.attr[n];
      const uint32_t edge = uint32_t(a.base) + rows * uint32_t(a.de);
      s.value[n] = int32_t(((edge & ~0x1FFu) + uint32_t(diff[n]) - uint32_t(xfrac) * uint32_t(dxh[n])) & ~0x3FFu);
    }
    on_span(s);
  }
}

}  // namespace rdp
