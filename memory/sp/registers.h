// RSP interface register blocks (binding layouts).
#pragma once
#include <cstddef>
#include <cstdint>

struct sp_register_block {
  uint32_t sp_mem_addr_reg;    // 0x00
  uint32_t sp_dram_addr_reg;   // 0x04
  uint32_t sp_rd_len_reg;      // 0x08
  uint32_t sp_wr_len_reg;      // 0x0C
  uint32_t w_sp_status_reg;    // status write latch
  uint32_t sp_status_reg;      // 0x10
  uint8_t halt;
  uint8_t broke;
  uint8_t dma_busy;
  uint8_t dma_full;
  uint8_t io_full;
  uint8_t single_step;
  uint8_t intr_break;
  uint8_t signal0, signal1, signal2, signal3, signal4, signal5, signal6, signal7;
  uint8_t filler;
  uint32_t sp_dma_full_reg;    // 0x14
  uint32_t sp_dma_busy_reg;    // 0x18
  uint32_t sp_semaphore_reg;   // 0x1C
};
static_assert(sizeof(sp_register_block) == 52);
static_assert(offsetof(sp_register_block, sp_dma_full_reg) == 40);

struct rsp_register_block {
  uint32_t rsp_pc;     // 0x00 of page 0x0408
  uint32_t rsp_ibist;  // 0x04
};
static_assert(sizeof(rsp_register_block) == 8);

// MEM_ADDR, DRAM_ADDR, RD_LEN and WR_LEN in sp_register hold what was
// written last (both length cells the last length, whichever was written),
// and the DMA engine starts from them and leaves them so. Reads of the
// addresses give the engine's own addresses instead: past the end of the
// last transfer, unchanged by address writes. The length registers read
// 0xFF8 with the skip kept (memory/sp/dma_rows.h).
struct sp_dma_position_block {
  uint32_t mem_addr;
  uint32_t dram_addr;
};

extern sp_register_block sp_register;
extern sp_dma_position_block sp_dma_position;
extern rsp_register_block rsp_register;
