// SP DMA between RDRAM and the RSP memories, started by writing RD_LEN or
// WR_LEN: rows of (length + 1) bytes rounded up to 8, count + 1 rows, skip
// bytes between rows in RDRAM. The RSP address stays in its 4 KB memory
// (bit 12 picks IMEM); both addresses are 8-byte aligned. The transfer
// completes at once; the address registers then point past it and the
// length register reads 0xFF8 with the count cleared and the skip kept.
#pragma once
#include <cstdint>

void sp_dma_read(uint32_t len_reg);   // RDRAM -> RSP memory
void sp_dma_write(uint32_t len_reg);  // RSP memory -> RDRAM
