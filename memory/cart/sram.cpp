// Battery-backed SRAM, reached only by PI DMA. The image is held as 32-bit
// host words, as the file stores it.
#include <cstring>

#include "memory/cart/cart.h"
#include "memory/cart/save_files.h"
#include "memory/dma.h"
#include "memory/pi/registers.h"

namespace {

uint32_t sram[kSramSize / 4];

void load_sram() {
  std::memset(sram, 0, sizeof sram);
  read_save_file(".sra", sram, sizeof sram);
}

}  // namespace

void sram_dma_to_rdram() {
  load_sram();
  const uint32_t offset = pi_register.pi_cart_addr_reg & 0xFFFF;
  const uint64_t dram = dma_dram_address(pi_register.pi_dram_addr_reg);
  const uint64_t length = uint64_t(pi_register.pi_wr_len_reg & 0xFFFFFF) + 1;
  dma_area_to_rdram(sram, kSramSize, offset, dram, length);
  flashram_state.save_kind = SAVE_SRAM;
}

void sram_dma_from_rdram() {
  load_sram();
  const uint32_t offset = pi_register.pi_cart_addr_reg & 0xFFFF;  // domain 2 from 0x08000000
  const uint64_t dram = dma_dram_address(pi_register.pi_dram_addr_reg);
  const uint64_t length = uint64_t(pi_register.pi_rd_len_reg & 0xFFFFFF) + 1;
  dma_rdram_to_area(sram, kSramSize, offset, dram, length);
  write_save_file(".sra", sram, sizeof sram);
  flashram_state.save_kind = SAVE_SRAM;
}
