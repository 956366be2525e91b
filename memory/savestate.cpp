// Savestate item of the memory map: RDRAM, 8 MB of host words as held.
// The ROM write latch is not in the file; a load clears it, so what follows
// a load never depends on the run that was there before. Nor are the SP DMA
// engine's addresses: a load takes them from the SP registers.
#include "memory/dma.h"
#include "memory/memory.h"
#include "savestate/unit_state.h"

void save_rdram(StateWriter& out) { out.bytes(rdram, kRdramSize); }
void load_rdram(StateReader& in) { in.into(rdram, kRdramSize); }

void memory_rebuild_after_load() {
  rom_write_latch = 0;
  sp_dma_rebuild_position();
}
