// RDP command lists built on the host, for the RDP tests and the RDP
// benchmark: each command as the console's 64-bit words, and a triangle
// set-up that turns three vertices with colour, texture coordinates and
// depth into the edge and attribute coefficients of a triangle command.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace rdpcmd {

struct List {
  std::vector<uint64_t> words;

  List& raw(uint64_t w) {
    words.push_back(w);
    return *this;
  }
  List& op(uint32_t id, uint64_t fields) { return raw(uint64_t(id) << 56 | fields); }

  // Images: format 0 RGBA, 1 YUV, 2 CI, 3 IA, 4 I; size 0 4-bit .. 3 32-bit.
  List& color_image(uint32_t format, uint32_t size, uint32_t width, uint32_t address) {
    return op(0x3F, uint64_t(format) << 53 | uint64_t(size) << 51 | uint64_t(width - 1) << 32 | address);
  }
  List& texture_image(uint32_t format, uint32_t size, uint32_t width, uint32_t address) {
    return op(0x3D, uint64_t(format) << 53 | uint64_t(size) << 51 | uint64_t(width - 1) << 32 | address);
  }
  List& z_image(uint32_t address) { return op(0x3E, address); }
  // Pixel coordinates; the scissor's lower-right edge is exclusive.
  List& scissor(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    return op(0x2D, uint64_t(x0 * 4) << 44 | uint64_t(y0 * 4) << 32 | uint64_t(x1 * 4) << 12 | y1 * 4);
  }
  List& other_modes(uint64_t modes) { return op(0x2F, modes & 0x00FFFFFFFFFFFFFFull); }
  List& combine(uint64_t fields) { return op(0x3C, fields & 0x00FFFFFFFFFFFFFFull); }
  List& fill_color(uint32_t c) { return op(0x37, c); }
  List& blend_color(uint32_t c) { return op(0x39, c); }
  List& prim_color(uint32_t c) { return op(0x3A, c); }
  List& prim_depth(uint32_t z, uint32_t dz) { return op(0x2E, uint64_t(z) << 16 | dz); }
  // Corners in pixels: (x0, y0) top left, (x1, y1) the lower-right edge
  // (fill and copy mode draw it too).
  List& fill_rect(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    return op(0x36, uint64_t(x1 * 4) << 44 | uint64_t(y1 * 4) << 32 | uint64_t(x0 * 4) << 12 | y0 * 4);
  }
  List& set_tile(uint32_t tile, uint32_t format, uint32_t size, uint32_t line, uint32_t tmem) {
    return op(0x35, uint64_t(format) << 53 | uint64_t(size) << 51 | uint64_t(line) << 41 |
                        uint64_t(tmem) << 32 | uint64_t(tile) << 24);
  }
  // Texel corners, inclusive.
  List& load_tile(uint32_t tile, uint32_t s0, uint32_t t0, uint32_t s1, uint32_t t1) {
    return op(0x34, uint64_t(s0 * 4) << 44 | uint64_t(t0 * 4) << 32 | uint64_t(tile) << 24 |
                        uint64_t(s1 * 4) << 12 | t1 * 4);
  }
  // S and T in s10.5, DsDx and DtDy in s5.10.
  List& texture_rect(uint32_t tile, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, int32_t s,
                     int32_t t, int32_t dsdx, int32_t dtdy) {
    op(0x24, uint64_t(x1 * 4) << 44 | uint64_t(y1 * 4) << 32 | uint64_t(tile) << 24 |
                 uint64_t(x0 * 4) << 12 | y0 * 4);
    return raw(uint64_t(uint16_t(s)) << 48 | uint64_t(uint16_t(t)) << 32 | uint64_t(uint16_t(dsdx)) << 16 |
               uint16_t(dtdy));
  }
  List& full_sync() { return op(0x29, 0); }
  List& pipe_sync() { return op(0x27, 0); }

  // Copies the list into host RDRAM (32-bit words in host order) at `address`.
  void store(uint8_t* rdram, uint32_t address) const {
    for (size_t i = 0; i < words.size(); ++i) {
      const uint32_t hi = uint32_t(words[i] >> 32), lo = uint32_t(words[i]);
      std::memcpy(rdram + address + i * 8, &hi, 4);
      std::memcpy(rdram + address + i * 8 + 4, &lo, 4);
    }
  }
  uint32_t bytes() const { return uint32_t(words.size() * 8); }
};

// Other modes, field by field (the high word's bits above 32).
constexpr uint64_t kCycle1 = 0, kCycle2 = 1ull << 52, kCopy = 2ull << 52, kFill = 3ull << 52;
constexpr uint64_t kNoDither = 3ull << 38 | 3ull << 36;
constexpr uint64_t kZCompare = 1u << 4, kZUpdate = 1u << 5, kImageRead = 1u << 6;
constexpr uint64_t kForceBlend = 1u << 14, kAlphaCompare = 1;

// A combine that gives the same equation (A - B) * C + D in both cycles.
constexpr uint64_t combine_both(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t aa, uint32_t ab,
                                uint32_t ac, uint32_t ad) {
  return uint64_t(a) << 52 | uint64_t(c) << 47 | uint64_t(aa) << 44 | uint64_t(ac) << 41 |
         uint64_t(a) << 37 | uint64_t(c) << 32 | uint64_t(b) << 28 | uint64_t(b) << 24 |
         uint64_t(aa) << 21 | uint64_t(ac) << 18 | uint64_t(d) << 15 | uint64_t(ab) << 12 |
         uint64_t(ad) << 9 | uint64_t(d) << 6 | uint64_t(ab) << 3 | ad;
}
// Combiner inputs by code.
constexpr uint32_t kTexel0 = 1, kPrim = 3, kShade = 4, kOne = 6, kZeroSub = 15, kZeroMul = 31, kZeroAdd = 7;
constexpr uint32_t kAlphaTexel0 = 1, kAlphaPrim = 3, kAlphaShade = 4, kAlphaZero = 7;

// A vertex: position in pixels, colour 0..255, texture coordinates in
// texels, depth 0..0x7FFF.
struct Vertex {
  double x, y;
  double r, g, b, a;
  double s, t;
  double z;
};

namespace detail {

inline int32_t fix16(double v) { return int32_t(std::lround(v * 65536.0)); }

// Eight attribute words: four lanes of value, DxDx, DxDe, DxDy, integer
// halves in words 0, 1, 4, 5 and fractions in 2, 3, 6, 7.
inline void attribute_block(std::vector<uint64_t>& out, const int32_t (&v)[4][4]) {
  uint64_t w[8] = {};
  const int hi_word[4] = {0, 1, 4, 5}, lo_word[4] = {2, 3, 6, 7};
  for (int lane = 0; lane < 4; ++lane)
    for (int k = 0; k < 4; ++k) {
      const uint32_t x = uint32_t(v[lane][k]);
      const int shift = 48 - lane * 16;
      w[hi_word[k]] |= uint64_t(x >> 16) << shift;
      w[lo_word[k]] |= uint64_t(x & 0xFFFF) << shift;
    }
  out.insert(out.end(), w, w + 8);
}

}  // namespace detail

// A shaded, textured, z-buffered triangle (command 0x0F) with integer
// vertex rows. Attribute planes come from the three vertices; each is given
// where the major edge crosses the top row, with its change per pixel, per
// row along the major edge and per row.
inline void triangle(List& list, Vertex v0, Vertex v1, Vertex v2, uint32_t tile = 0) {
  if (v1.y < v0.y) std::swap(v0, v1);
  if (v2.y < v1.y) std::swap(v1, v2);
  if (v1.y < v0.y) std::swap(v0, v1);
  v0.y = std::floor(v0.y), v1.y = std::floor(v1.y), v2.y = std::floor(v2.y);
  const double dy_h = v2.y - v0.y, dy_m = v1.y - v0.y, dy_l = v2.y - v1.y;
  if (dy_h <= 0) return;
  const double dxh = (v2.x - v0.x) / dy_h;
  const double dxm = dy_m > 0 ? (v1.x - v0.x) / dy_m : 0;
  const double dxl = dy_l > 0 ? (v2.x - v1.x) / dy_l : 0;
  // The middle vertex right of the major edge: the major edge is on the left.
  const double cross = (v2.x - v0.x) * (v1.y - v0.y) - (v1.x - v0.x) * (v2.y - v0.y);
  const bool left_major = cross < 0;
  const double area = (v1.x - v0.x) * (v2.y - v0.y) - (v2.x - v0.x) * (v1.y - v0.y);
  if (area == 0) return;
  auto plane = [&](double a0, double a1, double a2, double& ddx, double& ddy) {
    ddx = ((a1 - a0) * (v2.y - v0.y) - (a2 - a0) * (v1.y - v0.y)) / area;
    ddy = ((a2 - a0) * (v1.x - v0.x) - (a1 - a0) * (v2.x - v0.x)) / area;
  };
  auto lanes = [&](double a0, double a1, double a2, double scale, int32_t (&out)[4]) {
    double ddx, ddy;
    plane(a0, a1, a2, ddx, ddy);
    out[0] = detail::fix16(a0 * scale);
    out[1] = detail::fix16(ddx * scale);
    out[2] = detail::fix16((ddy + ddx * dxh) * scale);
    out[3] = detail::fix16(ddy * scale);
  };
  auto y4 = [](double y) { return uint64_t(uint32_t(int32_t(y * 4)) & 0x3FFF); };
  list.raw(uint64_t(0x0F) << 56 | uint64_t(left_major) << 55 | uint64_t(tile) << 48 | y4(v2.y) << 32 |
           y4(v1.y) << 16 | y4(v0.y));
  auto edge = [](double x, double slope) {
    return uint64_t(uint32_t(detail::fix16(x))) << 32 | uint32_t(detail::fix16(slope));
  };
  list.raw(edge(v1.x, dxl));
  list.raw(edge(v0.x, dxh));
  list.raw(edge(v0.x, dxm));
  int32_t shade[4][4], tex[4][4] = {};
  lanes(v0.r, v1.r, v2.r, 1, shade[0]);
  lanes(v0.g, v1.g, v2.g, 1, shade[1]);
  lanes(v0.b, v1.b, v2.b, 1, shade[2]);
  lanes(v0.a, v1.a, v2.a, 1, shade[3]);
  detail::attribute_block(list.words, shade);
  lanes(v0.s, v1.s, v2.s, 32, tex[0]);
  lanes(v0.t, v1.t, v2.t, 32, tex[1]);
  detail::attribute_block(list.words, tex);
  int32_t z[4];
  lanes(v0.z, v1.z, v2.z, 1, z);
  list.raw(uint64_t(uint32_t(z[0])) << 32 | uint32_t(z[1]));
  list.raw(uint64_t(uint32_t(z[2])) << 32 | uint32_t(z[3]));
}

// The heavy scene of the RDP benchmark and the thread test: `count`
// shaded, textured (32x32 RGBA16 at texture address), z-buffered triangles
// over a 320x240 16-bit image at `color`, depth at `depth`, from a fixed
// seed, their vertices up to `spread` pixels from a centre. The image and
// depth buffer are cleared first.
inline List heavy_scene(uint32_t count, uint32_t color, uint32_t depth, uint32_t texture, uint32_t seed,
                        double spread = 60) {
  List l;
  uint32_t state = seed * 2654435761u + 1;
  auto next = [&](double lo, double hi) {
    state = state * 1664525u + 1013904223u;
    return lo + (hi - lo) * double(state >> 8) / double(1u << 24);
  };
  l.scissor(0, 0, 320, 240);
  l.other_modes(kFill).color_image(0, 2, 320, depth).fill_color(0xFFFCFFFC).fill_rect(0, 0, 319, 239);
  l.pipe_sync().color_image(0, 2, 320, color).fill_color(0x00010001).fill_rect(0, 0, 319, 239);
  l.pipe_sync().z_image(depth);
  l.texture_image(0, 2, 32, texture).set_tile(7, 0, 2, 8, 0).load_tile(7, 0, 0, 31, 31);
  l.set_tile(0, 0, 2, 8, 0).op(0x32, uint64_t(31 * 4) << 12 | 31 * 4);  // tile 0 size 32x32
  l.other_modes(kCycle1 | kNoDither | kZCompare | kZUpdate);
  l.combine(combine_both(kTexel0, kZeroSub, kShade, kZeroAdd, kAlphaTexel0, kAlphaZero, kAlphaShade,
                         kAlphaZero));
  for (uint32_t i = 0; i < count; ++i) {
    const double cx = next(10, 310), cy = next(10, 230), size = next(spread / 8, spread);
    Vertex v[3];
    for (Vertex& p : v) {
      p.x = std::clamp(cx + next(-size, size), 0.0, 319.0);
      p.y = std::clamp(cy + next(-size, size), 0.0, 239.0);
      p.r = next(0, 255), p.g = next(0, 255), p.b = next(0, 255), p.a = 255;
      p.s = next(0, 31), p.t = next(0, 31);
      p.z = next(0, 0x7FF0);
    }
    triangle(l, v[0], v[1], v[2]);
  }
  l.full_sync();
  return l;
}

}  // namespace rdpcmd
