// Device addresses written as KSEG1 addresses, and SP DMA with rows.
//
// Cases: 1-3 an EEPROM status block through SI with PIF_ADDR_WR64B and
// PIF_ADDR_RD64B written as 0xBFC007C0 answers 00, 80 or C0, 00; 4 a PI
// transfer from CART_ADDR 0xB0001000 brings the program's own first bytes;
// 5 an SP DMA into IMEM from RDRAM 0x800000 (above the 8 MB) reads zeros
// and not the words at RDRAM 0; 6 an SP DMA of 8 KB (two rows of 4 KB) out
// of IMEM gives IMEM twice, the second lap wrapping to IMEM's start; 7 an
// SP DMA into DMEM of three 16-byte rows with a 16-byte RDRAM skip takes
// every other row; 8 nothing is written past the last row; 9 after it the
// address registers read the end of the last row (no skip after it) and
// both length registers 0xFF8 with the skip kept, and a new address
// written does not show until a transfer starts from it; 10 the addresses'
// low three bits are dropped and a 2-byte length moves 8 bytes.
// Detail words on a failure: the actual and expected values.
#include "devices.h"

#define SP_MEM_ADDR 0xA4040000u
#define SP_DRAM_ADDR 0xA4040004u
#define SP_RD_LEN 0xA4040008u
#define SP_WR_LEN 0xA404000Cu
#define SP_DMA_BUSY 0xA4040018u
#define SP_DMEM_BASE 0xA4000000u
#define SP_IMEM_BASE 0xA4001000u

static void sp_dma(uint32_t reg, uint32_t mem, uint32_t dram, uint32_t length) {
  while (mmio_read32(SP_DMA_BUSY)) {
  }
  mmio_write32(SP_MEM_ADDR, mem);
  mmio_write32(SP_DRAM_ADDR, dram);
  mmio_write32(reg, length);
  while (mmio_read32(SP_DMA_BUSY)) {
  }
}

static uint32_t pattern(uint32_t i) { return 0x01020304u * (i + 1) ^ (i << 20); }

int main(void) {
  // 1-3: the EEPROM on channel 4, after four skipped channels.
  uint8_t* b = uncached(BUF_A);
  memset(b, 0, 64);
  const uint8_t cmd[] = {0, 0, 0, 0, 0x01, 0x03, 0x00, 0xFF, 0xFF, 0xFF, 0xFE};
  memcpy(b, cmd, sizeof cmd);
  pif_exchange_at(b, 0xBFC007C0u);
  ROM_EXPECT(1, b[7], 0x00);
  ROM_EXPECT(2, b[8] == 0x80 || b[8] == 0xC0, 1);
  ROM_EXPECT(3, b[9], 0x00);

  // 4: the cartridge through KSEG1.
  pi_to_rdram(BUF_B, 0xB0001000u, 64);
  for (uint32_t i = 0; i < 64; i += 4)
    ROM_EXPECT(4, mmio_read32(BUF_B + i), mmio_read32(0xA0000400u + i));

  // 5: RDRAM above 8 MB.
  volatile uint32_t* low = (volatile uint32_t*)(uintptr_t)0xA0000000u;
  for (uint32_t i = 0; i < 16; ++i) low[i] = pattern(i);
  for (uint32_t i = 0; i < 0x1000; i += 4) mmio_write32(SP_IMEM_BASE + i, ~0u);
  sp_dma(SP_RD_LEN, 0x1000, 0x00800000u, 0xFFF);
  for (uint32_t i = 0; i < 0x1000; i += 4) ROM_EXPECT(5, mmio_read32(SP_IMEM_BASE + i), 0);

  // 6: 8 KB out of IMEM.
  for (uint32_t i = 0; i < 0x1000; i += 4) mmio_write32(SP_IMEM_BASE + i, pattern(i));
  volatile uint32_t* out = (volatile uint32_t*)(uintptr_t)0xA0210000u;
  for (uint32_t i = 0; i < 0x801; ++i) out[i] = 0xDEADBEEFu;
  sp_dma(SP_WR_LEN, 0x1000, 0x00210000u, 1u << 12 | 0xFFF);
  for (uint32_t i = 0; i < 0x2000; i += 4) ROM_EXPECT(6, out[i / 4], pattern(i & 0xFFF));
  ROM_EXPECT(8, out[0x800], 0xDEADBEEFu);

  // 7: rows with a skip, into DMEM.
  volatile uint32_t* rows = (volatile uint32_t*)(uintptr_t)0xA0220000u;
  for (uint32_t i = 0; i < 24; ++i) rows[i] = pattern(0x100 + i);
  for (uint32_t i = 0; i < 16; ++i) mmio_write32(SP_DMEM_BASE + 0x200 + 4 * i, 0);
  sp_dma(SP_RD_LEN, 0x200, 0x00220000u, 16u << 20 | 2u << 12 | 15);
  for (uint32_t i = 0; i < 12; ++i)
    ROM_EXPECT(7, mmio_read32(SP_DMEM_BASE + 0x200 + 4 * i), pattern(0x100 + i / 4 * 8 + i % 4));
  ROM_EXPECT(8, mmio_read32(SP_DMEM_BASE + 0x200 + 48), 0);

  // 9: the registers after the transfer.
  ROM_EXPECT(9, mmio_read32(SP_MEM_ADDR), 0x230);
  ROM_EXPECT(9, mmio_read32(SP_DRAM_ADDR), 0x00220050u);
  ROM_EXPECT(9, mmio_read32(SP_RD_LEN), 16u << 20 | 0xFF8);
  ROM_EXPECT(9, mmio_read32(SP_WR_LEN), 16u << 20 | 0xFF8);
  mmio_write32(SP_MEM_ADDR, 0x400);
  ROM_EXPECT(9, mmio_read32(SP_MEM_ADDR), 0x230);

  // 10: alignment and rounding: 8 bytes from 0x220000 land at DMEM 0x400.
  for (uint32_t i = 0; i < 4; ++i) mmio_write32(SP_DMEM_BASE + 0x400 + 4 * i, 0);
  sp_dma(SP_RD_LEN, 0x405, 0x00220003u, 1);
  ROM_EXPECT(10, mmio_read32(SP_DMEM_BASE + 0x400), pattern(0x100));
  ROM_EXPECT(10, mmio_read32(SP_DMEM_BASE + 0x404), pattern(0x101));
  ROM_EXPECT(10, mmio_read32(SP_DMEM_BASE + 0x408), 0);
  ROM_EXPECT(10, mmio_read32(SP_MEM_ADDR), 0x408);
  return 0;
}
