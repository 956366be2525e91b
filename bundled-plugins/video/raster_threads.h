// The batch of primitives decoded since the last flush, and its drawing,
// split into bands of scanlines over several threads. Each band runs every
// primitive in order over its own rows, so a pixel sees exactly the
// sequence of writes it would see on one thread; batches whose pixels of
// one row could reach another row's memory are drawn on one thread.
#pragma once
#include <cstdint>
#include <vector>

#include "pipeline.h"
#include "rdp_state.h"
#include "tmem.h"

namespace rdp {

// A region of RDRAM the batch reads or writes row by row.
struct Surface {
  uint32_t base, stride;
  int32_t first_row, last_row;
};

struct Batch {
  std::vector<Primitive> prims;
  std::vector<State> states;
  std::vector<Tmem> tmems;
  std::vector<Surface> surfaces;
  bool rows_independent = true;  // no pixel of one row lands in another's memory
  uint64_t rows = 0;             // scanlines over all primitives, to size the work

  void clear();
  // Records that rows [first, last] of a surface are touched.
  void touch(uint32_t base, uint32_t stride, int32_t first, int32_t last);
  // True when RDRAM [begin, end) overlaps anything the batch touches.
  bool overlaps(uint32_t begin, uint32_t end) const;
};

// Draws every primitive of the batch.
void draw_batch(const Batch& batch);

void set_raster_threads(int threads);  // 0 = one per core
int raster_threads();

}  // namespace rdp
