// The video plug-in's RDP driven directly: command lists written into a
// machine of our own (RDRAM, data memory, the DPC registers and MI_INTR),
// then checked pixel by pixel in RDRAM as the CPU and the VI would read it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "bundled-plugins/video/rdp.h"
#include "rdp_commands.h"

namespace {

using namespace rdpcmd;

constexpr uint32_t kColor = 0x100000, kDepth = 0x200000, kTexture = 0x300000, kList = 0x1000;
constexpr uint32_t kMiIntrDp = 0x20, kDpcXbus = 0x001, kDpcCbufReady = 0x080;

int g_interrupt_checks = 0;

class Rdp : public ::testing::Test {
 protected:
  void SetUp() override {
    std::fill(rdram.begin(), rdram.end(), uint8_t(0));
    mi_intr = dpc_status = 0;
    GfxInfo info{};
    info.rdram = rdram.data();
    info.dmem = dmem;
    info.mi_intr = &mi_intr;
    info.dpc_start = &dpc_start;
    info.dpc_end = &dpc_end;
    info.dpc_current = &dpc_current;
    info.dpc_status = &dpc_status;
    info.check_interrupts = [] { ++g_interrupt_checks; };
    g_interrupt_checks = 0;
    rdp::rdp_attach(info);
    rdp::rdp_reset();
    rdp::rdp_set_threads(1);
  }
  void TearDown() override { rdp::rdp_set_threads(0); }

  // Hands the list to the RDP as a CPU would: START = CURRENT, then END.
  void run(const List& l, uint32_t at = kList) {
    l.store(rdram.data(), at);
    dpc_start = dpc_current = at;
    dpc_end = at + l.bytes();
    rdp::rdp_process_list();
  }

  uint16_t rd16(uint32_t a) const {
    uint16_t v;
    std::memcpy(&v, rdram.data() + (a ^ 2), 2);
    return v;
  }
  uint32_t rd32(uint32_t a) const {
    uint32_t v;
    std::memcpy(&v, rdram.data() + a, 4);
    return v;
  }
  void wr16(uint32_t a, uint16_t v) { std::memcpy(rdram.data() + (a ^ 2), &v, 2); }
  uint16_t pixel16(uint32_t x, uint32_t y, uint32_t width = 320) const {
    return rd16(kColor + (y * width + x) * 2);
  }

  // A 16-bit image of `width` at kColor, filled with `fill` (two pixels).
  static List cleared(uint32_t width, uint32_t fill) {
    List l;
    l.scissor(0, 0, width, 240).other_modes(kFill).color_image(0, 2, width, kColor).fill_color(fill);
    l.fill_rect(0, 0, width - 1, 239).pipe_sync();
    return l;
  }

  std::vector<uint8_t> rdram = std::vector<uint8_t>(0x800000);
  uint8_t dmem[0x1000] = {};
  uint32_t mi_intr = 0, dpc_start = 0, dpc_end = 0, dpc_current = 0, dpc_status = 0;
};

// Fill mode writes the fill register as it stands: two 16-bit pixels (the
// even x from the high half) or one 32-bit pixel, over the rectangle with
// its lower-right edge; 16-bit pixels take their alpha bit into the hidden
// coverage bits.
TEST_F(Rdp, FillRectangleWritesTheFillRegister) {
  List l;
  l.scissor(0, 0, 320, 240).other_modes(kFill).color_image(0, 2, 16, kColor).fill_color(0xF80107C0);
  l.fill_rect(2, 1, 5, 3).full_sync();
  run(l);
  for (uint32_t y = 0; y < 6; ++y)
    for (uint32_t x = 0; x < 8; ++x) {
      const bool inside = x >= 2 && x <= 5 && y >= 1 && y <= 3;
      const uint16_t want = !inside ? 0 : (x & 1) ? 0x07C0 : 0xF801;
      EXPECT_EQ(pixel16(x, y, 16), want) << x << "," << y;
      EXPECT_EQ(rdp::rdp_hidden_bits(kColor + (y * 16 + x) * 2), inside && !(x & 1) ? 3 : 0) << x << "," << y;
    }

  List w;
  w.other_modes(kFill).color_image(0, 3, 8, kColor).fill_color(0x11223344).fill_rect(1, 0, 2, 0).full_sync();
  run(w);
  EXPECT_EQ(rd32(kColor + 4), 0x11223344u);
  EXPECT_EQ(rd32(kColor + 8), 0x11223344u);
  EXPECT_EQ(rd32(kColor + 12), 0u);
}

// CURRENT reaches END, the busy bits clear and the buffer is ready again;
// the DP interrupt comes with a full sync and not before; a command cut by
// END runs when the next list brings the rest of it.
TEST_F(Rdp, ListsAdvanceCurrentAndInterruptAtFullSync) {
  run(cleared(16, 0));
  EXPECT_EQ(dpc_current, dpc_end);
  EXPECT_EQ(mi_intr & kMiIntrDp, 0u) << "no full sync yet";
  EXPECT_EQ(dpc_status & 0x170u, 0u);
  EXPECT_NE(dpc_status & kDpcCbufReady, 0u);

  // A copy-mode texture rectangle over two lists: 4 texels at kTexture.
  for (uint32_t i = 0; i < 4; ++i) wr16(kTexture + i * 2, uint16_t(0x1000 * (i + 1) | 1));
  List l;
  l.other_modes(kCopy).texture_image(0, 2, 4, kTexture).set_tile(0, 0, 2, 1, 0).load_tile(0, 0, 0, 3, 0);
  l.texture_rect(0, 0, 0, 3, 0, 0, 0, 4 << 10, 1 << 10);
  const uint32_t split = l.bytes() - 8;  // END between the rectangle's two words
  l.full_sync();
  l.store(rdram.data(), kList);
  dpc_start = dpc_current = kList;
  dpc_end = kList + split;
  rdp::rdp_process_list();
  EXPECT_EQ(pixel16(0, 0, 16), 0u) << "half a command must wait";
  EXPECT_EQ(mi_intr & kMiIntrDp, 0u);
  dpc_end = kList + l.bytes();
  rdp::rdp_process_list();
  for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(pixel16(x, 0, 16), 0x1000 * (x + 1) | 1) << x;
  EXPECT_EQ(dpc_current, kList + l.bytes());
  EXPECT_NE(mi_intr & kMiIntrDp, 0u);
  EXPECT_EQ(g_interrupt_checks, 1);
}

// With XBUS set the commands come from RSP data memory.
TEST_F(Rdp, XbusListsComeFromDataMemory) {
  List l = cleared(16, 0x07C107C1);
  l.full_sync();
  for (size_t i = 0; i < l.words.size(); ++i) {
    const uint32_t hi = uint32_t(l.words[i] >> 32), lo = uint32_t(l.words[i]);
    std::memcpy(dmem + 0x100 + i * 8, &hi, 4);
    std::memcpy(dmem + 0x100 + i * 8 + 4, &lo, 4);
  }
  dpc_status = kDpcXbus;
  dpc_start = dpc_current = 0x100;
  dpc_end = 0x100 + l.bytes();
  rdp::rdp_process_list();
  EXPECT_EQ(pixel16(0, 0, 16), 0x07C1);
  EXPECT_EQ(pixel16(15, 239, 16), 0x07C1);
  EXPECT_NE(mi_intr & kMiIntrDp, 0u);
}

// Copy mode moves texels unchanged; with the alpha compare on it skips
// those whose alpha bit is clear. One-cycle rectangles in a primitive
// colour with primitive depth: the nearer one stays, whichever comes first.
TEST_F(Rdp, CopyModeAndDepthCompare) {
  const uint16_t texels[4] = {0xF801, 0x07C0, 0x003F, 0xFFFF};
  for (uint32_t i = 0; i < 4; ++i) wr16(kTexture + i * 2, texels[i]);
  List c = cleared(16, 0x00010001);
  c.other_modes(kCopy | kAlphaCompare).texture_image(0, 2, 4, kTexture).set_tile(0, 0, 2, 1, 0);
  c.load_tile(0, 0, 0, 3, 0).texture_rect(0, 0, 0, 3, 0, 0, 0, 4 << 10, 1 << 10).full_sync();
  run(c);
  EXPECT_EQ(pixel16(0, 0, 16), 0xF801);
  EXPECT_EQ(pixel16(1, 0, 16), 0x0001) << "alpha clear: memory kept";
  EXPECT_EQ(pixel16(2, 0, 16), 0x003F);
  EXPECT_EQ(pixel16(3, 0, 16), 0xFFFF);

  constexpr uint64_t kPrimOnly = combine_both(kZeroSub, kZeroSub, kZeroMul, 3, 7, 7, 7, 3);
  for (bool near_first : {true, false}) {
    SetUp();
    List l = cleared(32, 0);
    l.color_image(0, 2, 32, kDepth).fill_color(0xFFFCFFFC).fill_rect(0, 0, 31, 31).pipe_sync();
    l.color_image(0, 2, 32, kColor).z_image(kDepth);
    l.other_modes(kCycle1 | kNoDither | kZCompare | kZUpdate | 1u << 2).combine(kPrimOnly);
    auto rect = [&](uint32_t color, uint32_t z, uint32_t x0) {
      l.prim_color(color).prim_depth(z, 0).fill_rect(x0, 4, x0 + 16, 20).pipe_sync();
    };
    if (near_first) {
      rect(0xFF0000FF, 0x0100, 4);
      rect(0x00FF00FF, 0x4000, 10);
    } else {
      rect(0x00FF00FF, 0x4000, 10);
      rect(0xFF0000FF, 0x0100, 4);
    }
    l.full_sync();
    run(l);
    EXPECT_EQ(pixel16(12, 10, 32), 0xF801) << "overlap, near first " << near_first;
    EXPECT_EQ(pixel16(5, 10, 32), 0xF801);
    EXPECT_EQ(pixel16(24, 10, 32), 0x07C1) << "the far one alone";
    EXPECT_EQ(pixel16(28, 10, 32), 0u) << "right of both";
  }
}

// One cycle with the combiner giving the shade: every covered pixel of a
// flat-shaded triangle has the vertices' colour, in 16 and 32 bits.
TEST_F(Rdp, ShadedTriangleTakesItsColour) {
  constexpr uint64_t kShadeOnly = combine_both(kZeroSub, kZeroSub, kZeroMul, 4, 7, 7, 7, 4);
  for (uint32_t size : {2u, 3u}) {
    SetUp();
    List l;
    l.scissor(0, 0, 64, 64).other_modes(kFill).color_image(0, size, 64, kColor).fill_color(0);
    l.fill_rect(0, 0, 63, 63).pipe_sync();
    l.other_modes(kCycle1 | kNoDither).combine(kShadeOnly);
    const Vertex a{4, 4, 200, 96, 48, 255, 0, 0, 0}, b{60, 10, 200, 96, 48, 255, 0, 0, 0},
        c{20, 60, 200, 96, 48, 255, 0, 0, 0};
    triangle(l, a, b, c);
    l.full_sync();
    run(l);
    uint32_t covered = 0;
    for (uint32_t y = 0; y < 64; ++y)
      for (uint32_t x = 0; x < 64; ++x) {
        const uint32_t v = size == 2 ? pixel16(x, y, 64) : rd32(kColor + (y * 64 + x) * 4);
        if (v == 0) continue;
        ++covered;
        if (size == 2)
          ASSERT_EQ(v & ~1u, uint32_t(200 >> 3) << 11 | (96 >> 3) << 6 | (48 >> 3) << 1) << x << "," << y;
        else
          ASSERT_EQ(v & ~0xFFu, 0xC8603000u) << x << "," << y;
      }
    // Area of the triangle: |(b - a) x (c - a)| / 2 = 1512 pixels.
    EXPECT_NEAR(double(covered), 1512.0, 60.0) << "size " << size;
    EXPECT_NE(pixel16(20, 20, 64) | rd32(kColor + (20 * 64 + 20) * 4), 0u) << "inside";
  }
}

// A vertical major edge gives every span its values at the scanline's top,
// whether the edge is on the left or the right: the shade DeDx is stepped
// once per scanline and no sub-scanline share of it is added, even where
// DyDx (here 0) does not match it. A pixel takes the value at its top-left
// corner, so on the right the first pixel inside is one DxDx from the edge.
TEST_F(Rdp, VerticalMajorEdgeTakesValuesAtTheScanlineTop) {
  constexpr uint64_t kShadeOnly = combine_both(kZeroSub, kZeroSub, kZeroMul, 4, 7, 7, 7, 4);
  List l;
  l.scissor(0, 0, 64, 32).other_modes(kFill).color_image(0, 3, 64, kColor).fill_color(0);
  l.fill_rect(0, 0, 63, 31).pipe_sync();
  l.other_modes(kCycle1 | kNoDither).combine(kShadeOnly);
  // Shaded triangles (0x0C) over rows 4..19: the major edge vertical at x
  // 8 (left) or 56 (right), the minor one meeting it at row 20.
  auto shaded = [&](bool left_major, int32_t xh, int32_t xl, int32_t dxldy, int32_t dxdx) {
    l.raw(uint64_t(0x0C) << 56 | uint64_t(left_major) << 55 | uint64_t(20 * 4) << 32 |
          uint64_t(4 * 4) << 16 | 4 * 4);
    l.raw(uint64_t(uint32_t(xl << 16)) << 32 | uint32_t(dxldy << 16));
    l.raw(uint64_t(uint32_t(xh << 16)) << 32);
    l.raw(uint64_t(uint32_t(xh << 16)) << 32);
    const int32_t red[4] = {16 << 16, dxdx << 16, 4 << 16, 0};
    int32_t shade[4][4] = {{red[0], red[1], red[2], red[3]}, {}, {}, {255 << 16, 0, 0, 0}};
    detail::attribute_block(l.words, shade);
  };
  shaded(true, 8, 24, -1, 8);
  shaded(false, 56, 40, 1, -8);
  l.full_sync();
  run(l);
  auto red = [&](uint32_t x, uint32_t y) { return rd32(kColor + (y * 64 + x) * 4) >> 24; };
  for (uint32_t y = 4; y < 20; ++y)
    for (uint32_t k = 0; k < 20 - y; ++k) {
      const uint32_t edge = 16 + 4 * (y - 4);
      ASSERT_EQ(red(8 + k, y), edge + 8 * k) << "left major, x " << 8 + k << ", y " << y;
      ASSERT_EQ(red(55 - k, y), edge + 8 * (k + 1)) << "right major, x " << 55 - k << ", y " << y;
    }
}

// Rasterising over several threads gives the same RDRAM, coverage and
// depth bits included, as one thread.
TEST_F(Rdp, ThreadsGiveTheSamePictureAsOne) {
  auto render = [&](int threads) {
    SetUp();
    rdp::rdp_set_threads(threads);
    for (uint32_t i = 0; i < 32 * 32; ++i) wr16(kTexture + i * 2, uint16_t(i * 0x9E37u | 1));
    run(heavy_scene(1500, kColor, kDepth, kTexture, 7), 0x400000);
    constexpr uint32_t kBytes = 320 * 240 * 2;
    std::vector<uint8_t> out(2 * kBytes);
    std::copy_n(rdram.begin() + kColor, kBytes, out.begin());
    std::copy_n(rdram.begin() + kDepth, kBytes, out.begin() + kBytes);
    for (uint32_t a = 0; a < 320 * 240 * 2; a += 2) {
      out.push_back(rdp::rdp_hidden_bits(kColor + a));
      out.push_back(rdp::rdp_hidden_bits(kDepth + a));
    }
    return out;
  };
  const std::vector<uint8_t> one = render(1);
  const std::vector<uint8_t> many = render(8);
  EXPECT_EQ(rdp::rdp_threads(), 8);
  size_t differing = 0;
  for (size_t i = 0; i < one.size(); ++i) differing += one[i] != many[i];
  EXPECT_EQ(differing, 0u);
  // The scene draws: most of the picture is no longer the clear colour.
  size_t cleared_pixels = 0;
  for (uint32_t i = 0; i < 320 * 240; ++i) cleared_pixels += rd16(kColor + i * 2) == 0x0001;
  EXPECT_LT(cleared_pixels, 320u * 240u / 4u);
}

}  // namespace
