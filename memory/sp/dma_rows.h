// The SP DMA engine's reading of its registers, shared by the main
// processor's side (memory/sp/dma.cpp) and the RSP's own COP0 side (the
// bundled RSP plug-in): both addresses are 8-byte aligned (their low three
// bits are ignored), a row is (length | 7) + 1 bytes, count + 1 rows are
// moved, and skip (a multiple of 8) RDRAM bytes lie between rows. After the
// transfer the engine's addresses point past it and both length registers
// read 0xFF8 with the count cleared and the skip kept.
#pragma once
#include <cstdint>

struct SpDmaRows {
  uint32_t mem;     // RSP memory address: bit 12 instruction memory, bits 3-11 the offset
  uint32_t dram;    // RDRAM address, bits 3-23
  uint32_t length;  // bytes per row, 8 to 4096
  uint32_t count;   // rows, 1 to 256
  uint32_t skip;    // RDRAM bytes between rows
};

inline SpDmaRows sp_dma_rows(uint32_t mem_addr, uint32_t dram_addr, uint32_t len_reg) {
  return {mem_addr & 0x1FF8, dram_addr & 0xFFFFF8, ((len_reg & 0xFFF) | 7) + 1,
          ((len_reg >> 12) & 0xFF) + 1, (len_reg >> 20) & 0xFF8};
}

// The RDRAM address of the row after one starting at `dram`.
inline uint32_t sp_dma_next_row(const SpDmaRows& t, uint32_t dram) {
  return (dram + t.length + t.skip) & 0xFFFFF8;
}

// Where the RDRAM address stops: past the last row (no skip after it).
inline uint32_t sp_dma_dram_end(const SpDmaRows& t) {
  return (t.dram + t.count * t.length + (t.count - 1) * t.skip) & 0xFFFFF8;
}

// What RD_LEN and WR_LEN read once the transfer is done.
inline uint32_t sp_dma_len_done(uint32_t len_reg) { return (len_reg & 0xFFF00000) | 0xFF8; }
