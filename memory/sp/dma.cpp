// SP DMA: RDRAM to and from the RSP memories, byte by byte, in rows. The
// length register holds the row length - 1 (bits 0-11), the row count - 1
// (bits 12-19) and the RDRAM bytes skipped after each row (bits 20-31);
// the RSP memory side runs on without gaps. Data memory is followed by
// instruction memory, so a transfer running past the end of data memory
// continues there; past the end of instruction memory it wraps to its
// start, as the RSP address counter does. RDRAM beyond its 8 MB reads as
// 0 and takes no writes.
#include "memory/dma.h"
#include "memory/sp/registers.h"

namespace {

struct SpTransfer {
  uint32_t rsp;    // byte offset from the start of data memory
  uint64_t dram;
  uint32_t row;    // bytes per row
  uint32_t rows;
  uint32_t skip;   // RDRAM bytes between rows
};

SpTransfer transfer(uint32_t len_reg) {
  const uint32_t mem = sp_register.sp_mem_addr_reg;
  return {(mem & 0x1000) + (mem & 0xFFF), sp_register.sp_dram_addr_reg & 0xFFFFFF,
          (len_reg & 0xFFF) + 1, ((len_reg >> 12) & 0xFF) + 1, len_reg >> 20};
}

// Where the n-th byte of a transfer from `start` lies in the RSP memories.
uint32_t rsp_offset(uint32_t start, uint32_t n) {
  const uint32_t o = start + n;
  return o < 0x2000 ? o : 0x1000 + ((o - 0x1000) & 0xFFF);
}

}  // namespace

void sp_dma_to_rsp() {
  const SpTransfer t = transfer(sp_register.sp_rd_len_reg);
  uint64_t dram = t.dram;
  uint32_t n = 0;
  for (uint32_t r = 0; r < t.rows; ++r, dram += uint64_t(t.row) + t.skip)
    for (uint32_t i = 0; i < t.row; ++i)
      store8(SP_DMEM, rsp_offset(t.rsp, n++), dma_rdram_read8(dram + i));
}

void sp_dma_to_rdram() {
  const SpTransfer t = transfer(sp_register.sp_wr_len_reg);
  uint64_t dram = t.dram;
  uint32_t n = 0;
  for (uint32_t r = 0; r < t.rows; ++r, dram += uint64_t(t.row) + t.skip) {
    for (uint32_t i = 0; i < t.row; ++i)
      dma_rdram_write8(dram + i, load8(SP_DMEM, rsp_offset(t.rsp, n++)));
    dma_invalidate_rdram(dram, t.row);
  }
}
