// Savestate item of the memory map: RDRAM, 8 MB of host words as held.
// The ROM write latch is not in the file; a load clears it, so what follows
// a load never depends on the run that was there before. Nor are the SP DMA
// engine's addresses: a load takes them from the SP registers.
#include <vector>

#include "memory/dma.h"
#include "memory/memory.h"
#include "savestate/unit_state.h"

void (*rdram_program_words)(uint32_t* copy);
void (*rdram_markers_after_load)();

void save_rdram(StateWriter& out) {
  if (!rdram_program_words) {
    out.bytes(rdram, kRdramSize);
    return;
  }
  std::vector<uint32_t> copy(rdram, rdram + kRdramSize / 4);
  rdram_program_words(copy.data());
  out.bytes(copy.data(), kRdramSize);
}
void load_rdram(StateReader& in) {
  if (in.into(rdram, kRdramSize) && in.applying() && rdram_markers_after_load)
    rdram_markers_after_load();
}

void memory_rebuild_after_load() {
  rom_write_latch = 0;
  sp_dma_rebuild_position();
}
