// The pixel pipeline: the spans of one primitive through texture, combiner,
// blender and memory, in fill, copy, one-cycle or two-cycle mode.
#pragma once
#include <cstdint>

#include "edge_walker.h"
#include "rdp_state.h"
#include "tmem.h"

namespace rdp {

enum PrimKind : uint8_t { PRIM_TRIANGLE, PRIM_FILL_RECT, PRIM_TEX_RECT };

struct Primitive {
  EdgeSetup edge;
  uint32_t state;   // index of its state snapshot in the batch
  uint32_t tmem;    // index of its TMEM snapshot
  uint32_t serial;  // counts primitives since the ROM started (noise seed)
  uint8_t kind;
  int32_t y_first, y_last;  // rows it may touch
};

// Draws rows [y0, y1) of the primitive.
void render_primitive(const Primitive& p, const State& st, const Tmem& tmem, int32_t y0, int32_t y1);

// Rectangles in fill and copy mode include their lower-right edge.
inline bool inclusive_rect(const Primitive& p, const State& st) {
  return p.kind != PRIM_TRIANGLE && (st.modes.cycle_type & 2);
}

}  // namespace rdp
