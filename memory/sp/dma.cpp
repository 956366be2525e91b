// SP DMA: RDRAM to and from the RSP memories, byte by byte, in rows, with
// the engine's alignment, rounding and final register values
// (memory/sp/dma_rows.h), from the addresses last written.
// The RSP memory side runs on without gaps. Data memory is followed by
// instruction memory, so a transfer running past the end of data memory
// continues there; past the end of instruction memory it wraps to its
// start, as the RSP address counter does. RDRAM beyond its 8 MB reads as 0
// and takes no writes.
#include "memory/dma.h"
#include "memory/sp/dma_rows.h"
#include "memory/sp/registers.h"

namespace {

// Where the n-th byte of a transfer from `start` lies in the RSP memories.
uint32_t rsp_offset(uint32_t start, uint32_t n) {
  const uint32_t o = start + n;
  return o < 0x2000 ? o : 0x1000 + ((o - 0x1000) & 0xFFF);
}

// The engine's addresses after a transfer of `len_reg` from the written ones.
void set_position(uint32_t len_reg) {
  const SpDmaRows t = sp_dma_rows(sp_register.sp_mem_addr_reg, sp_register.sp_dram_addr_reg, len_reg);
  sp_dma_position = {rsp_offset(t.mem, t.count * t.length), sp_dma_dram_end(t)};
}

template <bool ToRdram>
void transfer(uint32_t len_reg) {
  sp_register.sp_rd_len_reg = sp_register.sp_wr_len_reg = len_reg;
  const SpDmaRows t = sp_dma_rows(sp_register.sp_mem_addr_reg, sp_register.sp_dram_addr_reg, len_reg);
  uint32_t mem = t.mem, dram = t.dram;
  for (uint32_t r = 0; r < t.count; ++r) {
    for (uint32_t i = 0; i < t.length; ++i) {
      if constexpr (ToRdram) dma_rdram_write8(dram + i, load8(SP_DMEM, rsp_offset(mem, i)));
      else store8(SP_DMEM, rsp_offset(mem, i), dma_rdram_read8(dram + i));
    }
    if constexpr (ToRdram) dma_invalidate_rdram(dram, t.length);
    mem = rsp_offset(mem, t.length);
    dram = sp_dma_next_row(t, dram);
  }
  set_position(len_reg);
}

}  // namespace

void sp_dma_to_rsp() { transfer<false>(sp_register.sp_rd_len_reg); }
void sp_dma_to_rdram() { transfer<true>(sp_register.sp_wr_len_reg); }

// A savestate holds what was written; the engine's addresses are where the
// last length written took them. (An address written after that transfer
// and before the save is taken as the start; the next transfer sets them.)
// Length registers of 0 mean no transfer since the reset (or one of 8
// bytes, taken so as well): the engine's addresses are still 0.
void sp_dma_rebuild_position() {
  if (sp_register.sp_rd_len_reg == 0 && sp_register.sp_wr_len_reg == 0) sp_dma_position = {};
  else set_position(sp_register.sp_rd_len_reg);
}
