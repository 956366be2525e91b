// SP DMA between RDRAM and the RSP memories, started by writing RD_LEN or
// WR_LEN through COP0: rows of (length + 1) bytes rounded up to 8, count + 1
// rows, skip bytes between rows in RDRAM (memory/sp/dma_rows.h). The RSP
// address stays in its 4 KB memory (bit 12 picks IMEM); both addresses are
// 8-byte aligned. The transfer completes at once. The SP registers keep
// what was written (both length registers the last length), as the main
// processor's side keeps them; reads through COP0 give the engine's
// addresses past the last transfer, as far as the registers tell them (an
// address written since then is taken as the start), and the lengths as
// 0xFF8 with the skip kept.
#pragma once
#include <cstdint>

void sp_dma_read(uint32_t len_reg);   // RDRAM -> RSP memory
void sp_dma_write(uint32_t len_reg);  // RSP memory -> RDRAM
// The engine's addresses, for reads of MEM_ADDR and DRAM_ADDR.
uint32_t sp_dma_mem_position();
uint32_t sp_dma_dram_position();
