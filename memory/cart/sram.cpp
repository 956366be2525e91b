// Battery-backed SRAM, reached only by PI DMA. The image is held as 32-bit
// host words, as the file stores it.
#include "memory/cart/cart.h"
#include "memory/cart/save_files.h"
#include "memory/dma.h"
#include "memory/pi/registers.h"

void sram_dma_to_rdram() {
  const uint8_t* sram = save_memory(SAVE_MEM_SRAM);
  const uint32_t offset = pi_register.pi_cart_addr_reg & 0xFFFF;
  const uint64_t dram = dma_dram_address(pi_register.pi_dram_addr_reg);
  const uint64_t length = uint64_t(pi_register.pi_wr_len_reg & 0xFFFFFF) + 1;
  dma_area_to_rdram(sram, kSramSize, offset, dram, length);
  flashram_state.save_kind = SAVE_SRAM;
}

void sram_dma_from_rdram() {
  uint8_t* sram = save_memory(SAVE_MEM_SRAM);
  const uint32_t offset = pi_register.pi_cart_addr_reg & 0xFFFF;  // domain 2 from 0x08000000
  const uint64_t dram = dma_dram_address(pi_register.pi_dram_addr_reg);
  const uint64_t length = uint64_t(pi_register.pi_rd_len_reg & 0xFFFFFF) + 1;
  dma_rdram_to_area(sram, kSramSize, offset, dram, length);
  save_memory_changed(SAVE_MEM_SRAM);
  flashram_state.save_kind = SAVE_SRAM;
}
