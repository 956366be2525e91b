// Command decoding: the DPC command stream, each command's fields, the
// state it sets and the primitives it issues.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "edge_walker.h"
#include "raster_threads.h"
#include "rdp.h"
#include "rdram.h"
#include "tmem.h"

namespace rdp {

// Its pointers are filled in by rdp_attach; the hidden-bit getters at the end test theirs, so they
// also answer before that.
Rdram g_rdram;

namespace {

GfxInfo g_info{};
// One byte for every two bytes of RDRAM, allocated at the first attach and kept by later ones;
// g_rdram.hidden only borrows it.
std::unique_ptr<uint8_t[]> g_hidden;

// The live state that commands edit. Queued primitives refer to snapshots of it by index, so a
// later command can change it without disturbing them.
State g_state{};
Tmem g_tmem{};
Batch g_batch;
bool g_state_changed = true;  // the batch's last snapshot is out of date
// Kept apart from g_state_changed so that a mere colour or mode change does not copy all of TMEM
// again.
bool g_tmem_changed = true;
uint32_t g_serial = 0;

// Words of a command still waiting for the rest of it.
uint64_t g_pending[22];
// Reaches 22 at most, the length of a triangle with shade, texture and depth (4 + 8 + 8 + 2). It
// survives between lists, so a command cut off at the end of one is completed by the next.
uint32_t g_pending_words = 0;

constexpr uint32_t kDpcXbus = 0x001, kDpcCbufReady = 0x080;
constexpr uint32_t kDpcBusy = 0x010 | 0x020 | 0x040 | 0x100;  // TMEM, pipe, command, DMA busy
constexpr uint32_t kMiIntrDp = 0x20;

// 64-bit command words per command id.
uint32_t command_words(uint32_t id) {
  // The low three bits of a triangle id add its optional blocks: 0x0E has shade and texture, so 4
  // + 8 + 8 = 20 words.
  if (id >= 0x08 && id <= 0x0F) {
    uint32_t n = 4;
    if (id & 4) n += 8;  // shade
    if (id & 2) n += 8;  // texture
    if (id & 1) n += 2;  // depth
    return n;
  }
  if (id == 0x24 || id == 0x25) return 2;
  return 1;
}

// `bits` must stay below 32, since the mask shifts a 32-bit one. Fields wider than that are taken
// with plain casts instead.
uint32_t field(uint64_t w, int low, int bits) { return uint32_t(w >> low) & ((1u << bits) - 1); }

Rgba rgba32(uint32_t v) {
  return {int32_t(v >> 24), int32_t((v >> 16) & 0xFF), int32_t((v >> 8) & 0xFF), int32_t(v & 0xFF)};
}

void state_changed() { g_state_changed = true; }

// ---- The batch ------------------------------------------------------------------

void flush() {
  // Both flags go up after the clear because the empty batch holds no snapshots: the next
  // primitive has to push new ones before it can index them.
  draw_batch(g_batch);
  g_batch.clear();
  g_state_changed = g_tmem_changed = true;
}

// Sizes 1, 2 and 3 give 1, 2 and 4 bytes; a 4-bit pixel gives 0, which callers have to allow for.
uint32_t pixel_bytes(uint8_t size) { return size == SIZE_4 ? 0 : 1u << (size - 1); }

// The rightmost pixel the primitive's edges reach: they are straight, so
// at their ends.
int32_t rightmost_pixel(const EdgeSetup& e) {
  // Slopes are per scanline, hence the division by 4. The sum is made in 64 bits because a steep
  // slope over many lines overflows 32.
  auto at = [](int32_t x, int32_t slope, int32_t quarter_lines) {
    return (int64_t(x) + int64_t(slope) * quarter_lines / 4) >> 16;
  };
  // XH and XM are given at the top of the scanline holding YH, so their distances start from the
  // rounded-down row, while XL starts at YM.
  const int32_t top = e.yh & ~3;
  const int64_t xs[6] = {at(e.xh, 0, 0), at(e.xh, e.dxhdy, e.yl - top), at(e.xm, 0, 0),
                         at(e.xm, e.dxmdy, e.ym - top), at(e.xl, 0, 0), at(e.xl, e.dxldy, e.yl - e.ym)};
  const int64_t m = *std::max_element(xs, xs + 6);
  return int32_t(std::clamp<int64_t>(m, INT32_MIN, INT32_MAX));
}

void issue(Primitive& p) {
  const State& st = g_state;
  int32_t first, last;
  // A primitive with no rows leaves before any snapshot is taken, and the change flags stay up for
  // the next visible one.
  span_rows(p.edge, st.scissor, inclusive_rect(p, st), first, last);
  if (first > last) return;
  if (g_state_changed) {
    g_batch.states.push_back(st);
    g_state_changed = false;
  }
  if (g_tmem_changed) {
    g_batch.tmems.push_back(g_tmem);
    g_tmem_changed = false;
  }
  // The newest snapshots are the right ones even when nothing was pushed just now, since an
  // unchanged state is shared by successive primitives.
  p.state = uint32_t(g_batch.states.size() - 1);
  p.tmem = uint32_t(g_batch.tmems.size() - 1);
  p.serial = g_serial++;
  p.y_first = first;
  p.y_last = last;

  // What the primitive may touch, for the band split: its colour image rows,
  // and the depth rows when it reads or writes depth.
  const ImageDesc& ci = st.color_image;
  const uint32_t width = ci.width;
  const uint32_t bytes = std::max(1u, pixel_bytes(ci.size));
  // Bit 1 of the cycle type is set for copy and fill, which treat the right scissor edge as
  // inclusive: XL = 1280 (320.0) allows pixel 320 there, but 319 in the other modes.
  const bool fill_copy = st.modes.cycle_type & 2;
  const int32_t scissor_x = fill_copy ? st.scissor.xl >> 2 : (int32_t(st.scissor.xl) - 1) >> 2;
  // A pixel at or past the image width falls into the memory of the next row (x = 320 in a
  // 320-wide image is x = 0 one row down), so rows can no longer be split among bands freely.
  if (std::min(scissor_x, rightmost_pixel(p.edge)) >= int32_t(width)) g_batch.rows_independent = false;
  // Recorded so that a later load can tell whether it reads memory this batch draws into.
  g_batch.touch(ci.address, width * bytes, first, last);
  // Depth takes two bytes per pixel and uses the colour image's width, as the depth image has only
  // an address.
  if (!fill_copy && (st.modes.z_compare_en || st.modes.z_update_en))
    g_batch.touch(g_state.z_address, width * 2, first, last);
  g_batch.rows += uint64_t(last - first + 1);
  g_batch.prims.push_back(p);
  // Limits how much a batch can hold; the flush also raises the change flags for the primitive
  // that follows.
  if (g_batch.prims.size() >= 16384) flush();
}

// ---- Primitives -----------------------------------------------------------------

Attribute attribute(const uint64_t* w, int lane) {
  // Integer halves in words 0, 1, 4, 5 and fractions in 2, 3, 6, 7 of a
  // block of eight: value, per x, per edge, per y.
  const int shift = 48 - lane * 16;
  auto v = [&](int hi, int lo) {
    // The halves are joined unsigned, so a negative integer half shifts cleanly into the sign bit:
    // 0x0001 and 0x8000 make 0x00018000, or 1.5.
    return int32_t(uint32_t(field(w[hi], shift, 16)) << 16 | field(w[lo], shift, 16));
  };
  return {v(0, 2), v(1, 3), v(4, 6), v(5, 7)};
}

// Needs the whole command in w. The optional blocks follow the four edge words in the order shade,
// texture, depth, and `next` moves past each one present, so depth may start at word 4, 12 or 20.
void triangle(const uint64_t* w) {
  const uint32_t id = field(w[0], 56, 6);
  Primitive p{};
  EdgeSetup& e = p.edge;
  e.flip = (w[0] >> 55) & 1;
  e.max_level = uint8_t(field(w[0], 51, 3));
  e.tile = uint8_t(field(w[0], 48, 3));
  // The Y values are 14-bit signed quarter lines: 0x3FFC becomes -4, one line above the image.
  e.yl = sext(field(w[0], 32, 14), 14);
  e.ym = sext(field(w[0], 16, 14), 14);
  e.yh = sext(field(w[0], 0, 14), 14);
  e.xl = int32_t(w[1] >> 32);
  e.dxldy = int32_t(w[1]);
  e.xh = int32_t(w[2] >> 32);
  e.dxhdy = int32_t(w[2]);
  e.xm = int32_t(w[3] >> 32);
  e.dxmdy = int32_t(w[3]);
  const uint64_t* next = w + 4;
  if (id & 4) {
    e.shade = true;
    for (int c = 0; c < 4; ++c) e.attr[ATTR_R + c] = attribute(next, c);
    next += 8;
  }
  if (id & 2) {
    e.texture = true;
    // Only three lanes are read, for S, T and W; the fourth is ignored.
    for (int c = 0; c < 3; ++c) e.attr[ATTR_S + c] = attribute(next, c);
    next += 8;
  }
  if (id & 1) {
    e.depth = true;
    // Depth is not split into halves: its two words hold four whole 32-bit values, already in the
    // order base, dx, de, dy.
    e.attr[ATTR_Z] = {int32_t(next[0] >> 32), int32_t(next[0]), int32_t(next[1] >> 32), int32_t(next[1])};
  }
  p.kind = PRIM_TRIANGLE;
  issue(p);
}

// A rectangle as the edge walker takes it: a left-major triangle with
// vertical edges at XH and XL.
EdgeSetup rectangle_edges(uint32_t xl, uint32_t yl, uint32_t xh, uint32_t yh) {
  EdgeSetup e{};
  e.flip = true;
  e.yh = int32_t(yh);
  // With YM equal to YL the walker follows M down to YL. The extra quarter lines of an inclusive
  // rectangle lie past YM and follow L, so XM and XL must be equal.
  e.ym = int32_t(yl);
  e.yl = int32_t(yl);
  // Quarter pixels to s15.16: 40 (10 pixels) << 14 is 10 << 16.
  e.xh = int32_t(xh << 14);
  e.xm = e.xl = int32_t(xl << 14);
  return e;
}

void fill_rectangle(uint64_t w) {
  Primitive p{};
  p.edge = rectangle_edges(field(w, 44, 12), field(w, 32, 12), field(w, 12, 12), field(w, 0, 12));
  p.kind = PRIM_FILL_RECT;
  issue(p);
}

void texture_rectangle(const uint64_t* w, bool flipped) {
  Primitive p{};
  p.edge = rectangle_edges(field(w[0], 44, 12), field(w[0], 32, 12), field(w[0], 12, 12), field(w[0], 0, 12));
  EdgeSetup& e = p.edge;
  e.tile = uint8_t(field(w[0], 24, 3));
  e.texture = true;
  const int32_t s = int16_t(field(w[1], 48, 16)), t = int16_t(field(w[1], 32, 16));
  // The steps have 10 fraction bits and the coordinates 5 in the upper half, hence the shift by
  // 11: 1024, one texel per pixel, becomes 32 << 16.
  const int32_t dsdx = int32_t(uint32_t(int32_t(int16_t(field(w[1], 16, 16)))) << 11);
  const int32_t dtdy = int32_t(uint32_t(int32_t(int16_t(field(w[1], 0, 16)))) << 11);
  e.attr[ATTR_S].base = int32_t(uint32_t(s) << 16);
  e.attr[ATTR_T].base = int32_t(uint32_t(t) << 16);
  if (!flipped) {
    e.attr[ATTR_S].dx = dsdx;
    // The edge is vertical, so a step along it equals a step down at fixed x, and de and dy must
    // agree. The flipped form exchanges which of S and T runs along x.
    e.attr[ATTR_T].de = e.attr[ATTR_T].dy = dtdy;
  } else {
    e.attr[ATTR_S].de = e.attr[ATTR_S].dy = dsdx;
    e.attr[ATTR_T].dx = dtdy;
  }
  p.kind = PRIM_TEX_RECT;
  issue(p);
}

// ---- State ----------------------------------------------------------------------

void set_other_modes(uint64_t w) {
  OtherModes& m = g_state.modes;
  m.atomic_prim = (w >> 55) & 1;
  m.cycle_type = uint8_t(field(w, 52, 2));
  m.persp_tex_en = (w >> 51) & 1;
  m.detail_tex_en = (w >> 50) & 1;
  m.sharpen_tex_en = (w >> 49) & 1;
  m.tex_lod_en = (w >> 48) & 1;
  m.en_tlut = (w >> 47) & 1;
  m.tlut_type_ia = (w >> 46) & 1;
  m.sample_type = (w >> 45) & 1;
  m.mid_texel = (w >> 44) & 1;
  m.bi_lerp[0] = (w >> 43) & 1;
  m.bi_lerp[1] = (w >> 42) & 1;
  m.convert_one = (w >> 41) & 1;
  m.key_en = (w >> 40) & 1;
  m.rgb_dither_sel = uint8_t(field(w, 38, 2));
  m.alpha_dither_sel = uint8_t(field(w, 36, 2));
  for (int c = 0; c < 2; ++c) {
    // The selectors of both cycles are interleaved, the second cycle's two bits below the first's:
    // m1a sits at bit 30 and then at 28.
    m.blend_m1a[c] = uint8_t(field(w, 30 - c * 2, 2));
    m.blend_m1b[c] = uint8_t(field(w, 26 - c * 2, 2));
    m.blend_m2a[c] = uint8_t(field(w, 22 - c * 2, 2));
    m.blend_m2b[c] = uint8_t(field(w, 18 - c * 2, 2));
  }
  m.force_blend = (w >> 14) & 1;
  m.alpha_cvg_select = (w >> 13) & 1;
  m.cvg_times_alpha = (w >> 12) & 1;
  m.z_mode = uint8_t(field(w, 10, 2));
  m.cvg_dest = uint8_t(field(w, 8, 2));
  m.color_on_cvg = (w >> 7) & 1;
  m.image_read_en = (w >> 6) & 1;
  m.z_update_en = (w >> 5) & 1;
  m.z_compare_en = (w >> 4) & 1;
  m.antialias_en = (w >> 3) & 1;
  m.z_source_prim = (w >> 2) & 1;
  m.dither_alpha_en = (w >> 1) & 1;
  m.alpha_compare_en = w & 1;
}

void set_combine(uint64_t w) {
  // Selectors are stored raw. The RGB ones are wider than their input tables, and combiner_cycle
  // turns the values beyond a table into zero.
  Combine& c = g_state.combine;
  c.rgb_sub_a[0] = uint8_t(field(w, 52, 4));
  c.rgb_mul[0] = uint8_t(field(w, 47, 5));
  c.alpha_sub_a[0] = uint8_t(field(w, 44, 3));
  c.alpha_mul[0] = uint8_t(field(w, 41, 3));
  c.rgb_sub_a[1] = uint8_t(field(w, 37, 4));
  c.rgb_mul[1] = uint8_t(field(w, 32, 5));
  c.rgb_sub_b[0] = uint8_t(field(w, 28, 4));
  c.rgb_sub_b[1] = uint8_t(field(w, 24, 4));
  c.alpha_sub_a[1] = uint8_t(field(w, 21, 3));
  c.alpha_mul[1] = uint8_t(field(w, 18, 3));
  c.rgb_add[0] = uint8_t(field(w, 15, 3));
  c.alpha_sub_b[0] = uint8_t(field(w, 12, 3));
  c.alpha_add[0] = uint8_t(field(w, 9, 3));
  c.rgb_add[1] = uint8_t(field(w, 6, 3));
  c.alpha_sub_b[1] = uint8_t(field(w, 3, 3));
  c.alpha_add[1] = uint8_t(field(w, 0, 3));
}

void set_tile(uint64_t w) {
  // Leaves the tile's corner coordinates alone; those come from set_tile_size and the loads.
  Tile& t = g_state.tiles[field(w, 24, 3)];
  t.format = uint8_t(field(w, 53, 3));
  t.size = uint8_t(field(w, 51, 2));
  t.line = uint16_t(field(w, 41, 9));
  t.tmem = uint16_t(field(w, 32, 9));
  t.palette = uint8_t(field(w, 20, 4));
  t.ct = (w >> 19) & 1;
  t.mt = (w >> 18) & 1;
  t.mask_t = uint8_t(field(w, 14, 4));
  t.shift_t = uint8_t(field(w, 10, 4));
  t.cs = (w >> 9) & 1;
  t.ms = (w >> 8) & 1;
  t.mask_s = uint8_t(field(w, 4, 4));
  t.shift_s = uint8_t(field(w, 0, 4));
}

void set_tile_size(Tile& t, uint64_t w) {
  t.sl = uint16_t(field(w, 44, 12));
  t.tl = uint16_t(field(w, 32, 12));
  t.sh = uint16_t(field(w, 12, 12));
  t.th = uint16_t(field(w, 0, 12));
}

ImageDesc image(uint64_t w) {
  // The command holds the width minus one, so 319 means 320 and the width is never zero.
  return {field(w, 0, 24), uint16_t(field(w, 32, 10) + 1), uint8_t(field(w, 53, 3)), uint8_t(field(w, 51, 2))};
}

enum class LoadKind { Block, Tile, Tlut };

void load(uint64_t w, LoadKind kind) {
  const uint32_t sl = field(w, 44, 12), tl = field(w, 32, 12), sh = field(w, 12, 12), th = field(w, 0, 12);
  Tile& tile = g_state.tiles[field(w, 24, 3)];
  // A load from memory the batch draws into waits for the drawing.
  uint32_t begin, end;
  load_source_range(g_state, sl, tl, sh, th, kind == LoadKind::Block, begin, end);
  // Only the start is wrapped to the RDRAM size; the length is then added back so that the range
  // keeps its extent.
  if (g_batch.overlaps(begin & kRdramMask, (begin & kRdramMask) + (end - begin))) flush();
  switch (kind) {
    case LoadKind::Block:
      load_block(g_tmem, g_state, tile, sl, tl, sh, th);
      tile.sl = uint16_t(sl);
      tile.tl = uint16_t(tl);
      tile.sh = uint16_t(sh);
      tile.th = uint16_t(th);
      break;
    case LoadKind::Tile:
      load_tile(g_tmem, g_state, tile, sl, tl, sh, th);
      set_tile_size(tile, w);
      break;
    case LoadKind::Tlut:
      load_tlut(g_tmem, g_state, tile, sl, tl, sh, th);
      set_tile_size(tile, w);
      break;
  }
  // Queued primitives keep the TMEM copy they were issued with, so a load without overlap needs no
  // flush.
  g_tmem_changed = true;
  state_changed();
}

void full_sync() {
  // Drawing goes before the interrupt, which tells the running program that the image is ready to
  // use.
  flush();
  if (g_info.mi_intr) *g_info.mi_intr |= kMiIntrDp;
  if (g_info.check_interrupts) g_info.check_interrupts();
}

void execute(const uint64_t* w) {
  const uint64_t c = w[0];
  const uint32_t id = field(c, 56, 6);
  // Cases that break have edited g_state and reach state_changed at the end. Those that return
  // draw, synchronise, do nothing or, like load, raise the flags themselves; a new state command
  // has to break.
  switch (id) {
    case 0x08: case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x0E: case 0x0F:
      triangle(w);
      return;
    case 0x24: texture_rectangle(w, false); return;
    case 0x25: texture_rectangle(w, true); return;
    case 0x26: case 0x27: case 0x28: return;  // load, pipe and tile syncs: the pipeline never overlaps
    case 0x29: full_sync(); return;
    case 0x2A:
      g_state.key_width[1] = uint16_t(field(c, 44, 12));
      g_state.key_width[2] = uint16_t(field(c, 32, 12));
      g_state.key_center[1] = uint8_t(field(c, 24, 8));
      g_state.key_scale[1] = uint8_t(field(c, 16, 8));
      g_state.key_center[2] = uint8_t(field(c, 8, 8));
      g_state.key_scale[2] = uint8_t(field(c, 0, 8));
      break;
    case 0x2B:
      g_state.key_width[0] = uint16_t(field(c, 16, 12));
      g_state.key_center[0] = uint8_t(field(c, 8, 8));
      g_state.key_scale[0] = uint8_t(field(c, 0, 8));
      break;
    case 0x2C:
      // Six signed 9-bit values, from bit 45 for k[0] down to bit 0 for k[5].
      for (int k = 0; k < 6; ++k) g_state.k[k] = sext(field(c, 45 - k * 9, 9), 9);
      break;
    case 0x2D:
      g_state.scissor = {uint16_t(field(c, 44, 12)), uint16_t(field(c, 32, 12)), uint16_t(field(c, 12, 12)),
                         uint16_t(field(c, 0, 12)), ((c >> 25) & 1) != 0, ((c >> 24) & 1) != 0};
      break;
    case 0x2E:
      g_state.prim_z = uint16_t(field(c, 16, 16));
      g_state.prim_dz = uint16_t(field(c, 0, 16));
      break;
    case 0x2F: set_other_modes(c); break;
    case 0x30: load(c, LoadKind::Tlut); return;
    case 0x32: set_tile_size(g_state.tiles[field(c, 24, 3)], c); break;
    case 0x33: load(c, LoadKind::Block); return;
    case 0x34: load(c, LoadKind::Tile); return;
    case 0x35: set_tile(c); break;
    case 0x36: fill_rectangle(c); return;
    case 0x37: g_state.fill_color = uint32_t(c); break;
    case 0x38: g_state.fog_color = rgba32(uint32_t(c)); break;
    case 0x39: g_state.blend_color = rgba32(uint32_t(c)); break;
    case 0x3A:
      g_state.prim_min_level = uint8_t(field(c, 40, 5));
      g_state.prim_lod_frac = uint8_t(field(c, 32, 8));
      g_state.prim_color = rgba32(uint32_t(c));
      break;
    case 0x3B: g_state.env_color = rgba32(uint32_t(c)); break;
    case 0x3C: set_combine(c); break;
    case 0x3D: g_state.texture_image = image(c); break;
    case 0x3E: g_state.z_address = field(c, 0, 24); break;
    case 0x3F: g_state.color_image = image(c); break;
    default: return;  // no operation
  }
  state_changed();
}

uint64_t command_word(uint32_t address, bool xbus) {
  uint32_t hi, lo;
  if (xbus) {
    // The mask aligns to 8 bytes and wraps within the 4 KB of DMEM: 0x1008 reads from 0x008.
    std::memcpy(&hi, g_info.dmem + (address & 0xFF8), 4);
    std::memcpy(&lo, g_info.dmem + ((address & 0xFF8) + 4), 4);
  } else {
    hi = rd32(address & ~7u);
    lo = rd32((address & ~7u) + 4);
  }
  return uint64_t(hi) << 32 | lo;
}

}  // namespace

void rdp_attach(const GfxInfo& info) {
  g_info = info;
  g_rdram.words = info.rdram;
  if (!g_hidden) g_hidden = std::make_unique<uint8_t[]>(kRdramSize / 2);
  g_rdram.hidden = g_hidden.get();
}

void rdp_reset() {
  // Primitives still queued are dropped without being drawn, and so is a half-received command
  // below.
  g_batch.clear();
  g_state = State{};
  std::memset(&g_tmem, 0, sizeof g_tmem);
  g_state_changed = g_tmem_changed = true;
  g_pending_words = 0;
  g_serial = 0;
  if (g_hidden) std::memset(g_hidden.get(), 0, kRdramSize / 2);
}

void rdp_process_list() {
  // These three are required; the start and status registers are optional and tested where used.
  if (!g_info.rdram || !g_info.dpc_current || !g_info.dpc_end) return;
  // The registers hold 24-bit addresses.
  if (g_info.dpc_start) *g_info.dpc_start &= 0xFFFFFF;
  *g_info.dpc_end &= 0xFFFFFF;
  *g_info.dpc_current &= 0xFFFFFF;
  const bool xbus = g_info.dpc_status && (*g_info.dpc_status & kDpcXbus);
  const uint32_t end = *g_info.dpc_end;
  uint32_t at = *g_info.dpc_current & ~7u;
  while (at < end) {
    g_pending[g_pending_words++] = command_word(at, xbus);
    at += 8;
    // The first word alone fixes the length. As words arrive one at a time and a length is at
    // least 1, the count cannot step over it.
    const uint32_t need = command_words(field(g_pending[0], 56, 6));
    if (g_pending_words == need) {
      execute(g_pending);
      g_pending_words = 0;
    }
  }
  // No primitive stays queued past the list, so drawing precedes the register updates that report
  // it done. An incomplete command does stay pending.
  flush();
  *g_info.dpc_current = end;
  if (g_info.dpc_status) *g_info.dpc_status = (*g_info.dpc_status & ~kDpcBusy) | kDpcCbufReady;
}

void rdp_set_threads(int threads) { set_raster_threads(threads); }
int rdp_threads() { return raster_threads(); }

uint8_t rdp_hidden_bits(uint32_t address) { return g_rdram.hidden ? hidden_bits(address) : 0; }
// Without hidden memory this reports 3, both bits set, where the getter above reports 0.
uint8_t rdp_shown_hidden_bits(uint32_t address) { return g_rdram.hidden ? shown_hidden_bits(address) : 3; }

}  // namespace rdp
