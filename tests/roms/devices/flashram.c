// FlashRAM: the status register decides the save kind, identification
// through status mode, erase, program, read mode with its half-word
// offsets, and a run counter in page 0 that persists in the save file.
// Detail word 0 is the counter byte found (0xFF on a fresh cartridge).
#include "devices.h"

static void command(uint32_t word) { mmio_write32(FLASH_COMMAND, word); }

static void read_page(uint32_t page, uint8_t* dst) {
  command(0xF0000000);
  pi_to_rdram((uint32_t)(uintptr_t)dst, 0x08000000 + page * 64, 128);
}

static void erase_page(uint32_t page) {
  command(0x4B000000 | page);
  command(0x78000000);
  command(0xD2000000);
}

static void program_page(uint32_t page, uint8_t* src) {
  command(0xB4000000);
  pi_to_cart((uint32_t)(uintptr_t)src, 0x08000000, 128);
  command(0xA5000000 | page);
  command(0xD2000000);
}

int main(void) {
  uint8_t* out = uncached(BUF_A);
  uint8_t* in = uncached(BUF_B);

  // 1-3: the first access is the status register; status mode reads the
  // identification through DMA.
  ROM_EXPECT(1, mmio_read32(FLASH_STATUS), 0);
  command(0xE1000000);
  pi_to_rdram(BUF_B, 0x08000000, 8);
  ROM_EXPECT(2, *(volatile uint32_t*)in, 0x11118001);
  ROM_EXPECT(3, *(volatile uint32_t*)(in + 4), 0x00C20000);

  // 4: the run counter in page 0.
  read_page(0, in);
  rom_detail(0, in[0]);
  for (int i = 0; i < 128; ++i) out[i] = (uint8_t)(i * 7 + 1);
  out[0] = (uint8_t)(in[0] + 1);
  erase_page(0);
  program_page(0, out);
  read_page(0, in);
  ROM_EXPECT(4, memcmp(in, out, 128), 0);

  // 5-6: page 9 programmed, then erased again reads 0xFF.
  program_page(9, out);
  read_page(9, in);
  ROM_EXPECT(5, in[127], out[127]);
  erase_page(9);
  read_page(9, in);
  ROM_EXPECT(6, in[0] & in[64] & in[127], 0xFF);

  // 7: the command status after an erase command.
  command(0x78000000);
  ROM_EXPECT(7, mmio_read32(FLASH_STATUS), 0x11118008);
  command(0xD2000000);  // executes the erase of the page set last
  read_page(0, in);
  ROM_EXPECT(8, in[0] == out[0], 1);
  return 0;
}
