/*
 * Copies bytes between RDRAM and a device memory, testing the bounds of both ends for each byte,
 * and flags the decoded code that a copy into RDRAM replaced.
 */
#include "memory/dma.h"

#include "core/emu/run_state.h"
#include "recompiler/records.h"

void dma_area_to_rdram(const void* area, uint64_t area_size, uint64_t offset, uint64_t dram,
                       uint64_t length) {
  for (uint64_t i = 0; i < length; ++i) {
    const uint64_t src = offset + i;
    // The range test uses the 64-bit src before it is narrowed, so a large offset cannot wrap into
    // the area.
    dma_rdram_write8(dram + i, src < area_size ? load8(area, uint32_t(src)) : 0);
  }
  dma_invalidate_rdram(dram, length);
}

void dma_rdram_to_area(void* area, uint64_t area_size, uint64_t offset, uint64_t dram,
                       uint64_t length) {
  for (uint64_t i = 0; i < length; ++i) {
    const uint64_t dst = offset + i;
    if (dst < area_size) store8(area, uint32_t(dst), dma_rdram_read8(dram + i));
  }
}

void dma_invalidate_rdram(uint64_t start, uint64_t length) {
  // A zero length must leave here: with start 0, end would wrap and then clamp to all of RDRAM.
  if (pure_interpreter || !invalid_code || length == 0 || start >= kRdramSize) return;
  uint64_t end = start + length - 1;
  if (end >= kRdramSize) end = kRdramSize - 1;
  for (uint64_t page = start >> 12; page <= end >> 12; ++page) {
    // RDRAM page 5 has entries 0x80005 and 0xA0005.
    const uint32_t cached = 0x80000 + uint32_t(page);
    const uint32_t uncached = 0xA0000 + uint32_t(page);
    if (blocks && blocks[cached]) invalid_code[cached] = 1;
    if (blocks && blocks[uncached]) invalid_code[uncached] = 1;
  }
}
