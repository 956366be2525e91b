// SP DMA: RDRAM to and from the RSP memories, byte by byte. Data memory is
// followed by instruction memory, so a transfer running past the end of
// data memory continues there; bytes past instruction memory are dropped
// (written) or read as 0.
#include "memory/dma.h"
#include "memory/sp/registers.h"

namespace {

constexpr uint32_t kRspMemSize = 0x2000;

struct SpTransfer {
  uint32_t rsp;    // byte offset from the start of data memory
  uint64_t dram;
  uint32_t length;
};

SpTransfer transfer(uint32_t len_reg) {
  const uint32_t mem = sp_register.sp_mem_addr_reg;
  return {(mem & 0x1000) + (mem & 0xFFF), sp_register.sp_dram_addr_reg & 0xFFFFFF,
          (len_reg & 0xFFF) + 1};
}

}  // namespace

void sp_dma_to_rsp() {
  const SpTransfer t = transfer(sp_register.sp_rd_len_reg);
  dma_rdram_to_area(SP_DMEM, kRspMemSize, t.rsp, t.dram, t.length);
}

void sp_dma_to_rdram() {
  const SpTransfer t = transfer(sp_register.sp_wr_len_reg);
  dma_area_to_rdram(SP_DMEM, kRspMemSize, t.rsp, t.dram, t.length);
}
