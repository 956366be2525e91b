#include "dma.h"

#include "state.h"

namespace {

constexpr uint32_t kRdramSize = 0x800000;  // 8 MB; beyond it reads 0 and writes are dropped

uint8_t* rsp_memory(uint32_t mem_addr) { return (mem_addr & 0x1000) ? rsp_info.imem : rsp_info.dmem; }

void transfer(uint32_t len_reg, bool to_rdram) {
  uint32_t mem = *rsp_info.sp_mem_addr & 0x1FF8;
  uint32_t dram = *rsp_info.sp_dram_addr & 0xFFFFF8;
  const uint32_t length = ((len_reg & 0xFFF) | 7) + 1;
  const uint32_t count = ((len_reg >> 12) & 0xFF) + 1;
  const uint32_t skip = (len_reg >> 20) & 0xFF8;
  uint8_t* area = rsp_memory(mem);
  const uint32_t bank = mem & 0x1000;
  for (uint32_t row = 0; row < count; ++row) {
    for (uint32_t i = 0; i < length; ++i) {
      const uint32_t m = ((mem + i) & 0xFFF) ^ 3;
      const uint32_t d = dram + i;
      if (to_rdram) {
        if (d < kRdramSize) rsp_info.rdram[d ^ 3] = area[m];
      } else {
        area[m] = d < kRdramSize ? rsp_info.rdram[d ^ 3] : 0;
      }
    }
    mem = bank | ((mem + length) & 0xFFF);
    dram = (dram + length + skip) & 0xFFFFF8;
  }
  *rsp_info.sp_mem_addr = mem;
  *rsp_info.sp_dram_addr = dram;
  const uint32_t done = (len_reg & 0xFFF00000) | 0xFF8;
  *rsp_info.sp_rd_len = done;
  *rsp_info.sp_wr_len = done;
}

}  // namespace

void sp_dma_read(uint32_t len_reg) { transfer(len_reg, false); }
void sp_dma_write(uint32_t len_reg) { transfer(len_reg, true); }
