/*
 * Copies bytes between RDRAM and the RSP's data or instruction memory, with one loop serving both
 * directions. The row layout is worked out once from the address and length registers before the
 * first byte moves. The position functions rebuild that layout from the same registers to tell
 * where the engine stopped.
 */
#include "dma.h"

#include "memory/sp/dma_rows.h"
#include "state.h"

namespace {

constexpr uint32_t kRdramSize = 0x800000;  // 8 MB; beyond it reads 0 and writes are dropped

uint8_t* rsp_memory(uint32_t mem_addr) { return (mem_addr & 0x1000) ? rsp_info.imem : rsp_info.dmem; }

void transfer(uint32_t len_reg, bool to_rdram) {
  *rsp_info.sp_rd_len = *rsp_info.sp_wr_len = len_reg;
  const SpDmaRows t = sp_dma_rows(*rsp_info.sp_mem_addr, *rsp_info.sp_dram_addr, len_reg);
  uint32_t mem = t.mem, dram = t.dram;
  uint8_t* area = rsp_memory(mem);
  const uint32_t bank = mem & 0x1000;
  for (uint32_t row = 0; row < t.count; ++row) {
    for (uint32_t i = 0; i < t.length; ++i) {
      // The offset wraps at 4 KB first; XOR 3 then reverses the bytes within each 32-bit word, so
      // console byte 0 sits at index 3.
      const uint32_t m = ((mem + i) & 0xFFF) ^ 3;
      const uint32_t d = dram + i;
      if (to_rdram) {
        if (d < kRdramSize) rsp_info.rdram[d ^ 3] = area[m];
      } else {
        area[m] = d < kRdramSize ? rsp_info.rdram[d ^ 3] : 0;
      }
    }
    mem = bank | ((mem + t.length) & 0xFFF);
    dram = sp_dma_next_row(t, dram);
  }
}

// Length registers of 0: no transfer since the reset, the engine still at 0.
bool none_recorded() { return *rsp_info.sp_rd_len == 0 && *rsp_info.sp_wr_len == 0; }

}  // namespace

void sp_dma_read(uint32_t len_reg) { transfer(len_reg, false); }
void sp_dma_write(uint32_t len_reg) { transfer(len_reg, true); }

uint32_t sp_dma_mem_position() {
  if (none_recorded()) return 0;
  const SpDmaRows t = sp_dma_rows(*rsp_info.sp_mem_addr, *rsp_info.sp_dram_addr, *rsp_info.sp_rd_len);
  // Rows lie end to end on this side, without the skip: two rows of 16 bytes from 0x1FF0 end at
  // 0x1010.
  return (t.mem & 0x1000) | ((t.mem + t.count * t.length) & 0xFFF);
}
uint32_t sp_dma_dram_position() {
  if (none_recorded()) return 0;
  return sp_dma_dram_end(sp_dma_rows(*rsp_info.sp_mem_addr, *rsp_info.sp_dram_addr, *rsp_info.sp_rd_len));
}
