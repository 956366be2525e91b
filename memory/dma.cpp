#include "memory/dma.h"

#include "core/emu/run_state.h"
#include "recompiler/records.h"

void dma_invalidate_rdram(uint64_t start, uint64_t length) {
  if (pure_interpreter || !invalid_code || length == 0 || start >= kRdramSize) return;
  uint64_t end = start + length - 1;
  if (end >= kRdramSize) end = kRdramSize - 1;
  for (uint64_t page = start >> 12; page <= end >> 12; ++page) {
    const uint32_t cached = 0x80000 + uint32_t(page);
    const uint32_t uncached = 0xA0000 + uint32_t(page);
    if (blocks && blocks[cached]) invalid_code[cached] = 1;
    if (blocks && blocks[uncached]) invalid_code[uncached] = 1;
  }
}
