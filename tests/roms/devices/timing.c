// Completion timing of PI and SI transfers in counts, and interrupt
// delivery through the MI mask and the processor's Status register.
#include "devices.h"

#define PI_COUNTS(bytes) ((bytes) >> 3)
#define SI_COUNTS 2304u
// The loops below poll every few instructions; the end is seen within
// this many counts of its event.
#define SLACK 64u

static void expect_within(int n, uint32_t elapsed, uint32_t expected) {
  if (elapsed + 8 < expected || elapsed > expected + SLACK) rom_fail_values(n, elapsed, expected);
}

static void spin(uint32_t counts) {
  const uint32_t start = read_count();
  while (read_count() - start < counts) {
  }
}

// A result pass with an empty block: only the transfer and its interrupt.
static uint8_t* empty_block(void) {
  uint8_t* block = uncached(BUF_B);
  memset(block, 0, 64);
  return block;
}

static void si_read_start(void) {
  mmio_write32(SI_DRAM_ADDR, physical(empty_block()));
  mmio_write32(SI_PIF_RD64B, PIF_RAM_ADDR);
}

int main(void) {
  // 1-3: a 64 KB ROM transfer is busy right after the write and ends
  // 0x2000 counts later with the PI interrupt.
  pi_wait();
  mmio_write32(PI_STATUS, 2);
  mmio_write32(PI_DRAM_ADDR, 0x00100000);
  mmio_write32(PI_CART_ADDR, 0x10000000);
  mmio_write32(PI_WR_LEN, 0x10000 - 1);
  uint32_t start = read_count();
  ROM_EXPECT(1, mmio_read32(PI_STATUS), 3);
  while (mmio_read32(PI_STATUS) & 3) {
  }
  expect_within(2, read_count() - start, PI_COUNTS(0x10000));
  ROM_EXPECT(3, mmio_read32(MI_INTR) & MI_PI, MI_PI);
  mmio_write32(PI_STATUS, 2);
  ROM_EXPECT(4, mmio_read32(MI_INTR) & MI_PI, 0);

  // 5: a short transfer ends after one count per 8 bytes.
  mmio_write32(PI_WR_LEN, 0x800 - 1);
  start = read_count();
  pi_wait();
  expect_within(5, read_count() - start, PI_COUNTS(0x800));
  mmio_write32(PI_STATUS, 2);

  // 6-7: an SI transfer raises its interrupt 2304 counts later.
  si_read_start();
  start = read_count();
  while (!(mmio_read32(SI_STATUS) & 0x1000)) {
  }
  expect_within(6, read_count() - start, SI_COUNTS);
  ROM_EXPECT(7, mmio_read32(MI_INTR) & MI_SI, MI_SI);
  mmio_write32(SI_STATUS, 0);

  // 8-10: with interrupts enabled but SI masked in the MI, nothing is taken
  // and the processor sees nothing pending.
  install_handler();
  mmio_write32(MI_MASK, 0x555);
  const uint32_t status = read_status();
  write_status((status & ~0xFF03u) | 0x0401);  // IE, IM2
  si_read_start();
  spin(SI_COUNTS + 1000);
  ROM_EXPECT(8, mmio_read32(HANDLED), 0);
  ROM_EXPECT(9, mmio_read32(MI_INTR) & MI_SI, MI_SI);
  ROM_EXPECT(10, read_cause() & 0x400, 0);

  // 11-13: unmasking the pending interrupt takes it at once; the handler's
  // acknowledgement clears it.
  mmio_write32(MI_MASK, 0x8);
  spin(100);
  ROM_EXPECT(11, mmio_read32(HANDLED), 1);
  ROM_EXPECT(12, mmio_read32(HANDLED_CAUSE) & 0x47C, 0x400);  // IP2, code 0
  ROM_EXPECT(13, mmio_read32(MI_INTR) & MI_SI, 0);

  // 14-15: a PI completion with PI unmasked interrupts the program.
  mmio_write32(MI_MASK, 0x200);
  mmio_write32(PI_WR_LEN, 0x100 - 1);
  spin(PI_COUNTS(0x100) + 200);
  ROM_EXPECT(14, mmio_read32(HANDLED), 2);
  ROM_EXPECT(15, mmio_read32(MI_INTR) & MI_PI, 0);

  // 16-18: with IE clear the interrupt stays pending in Cause until IE is set.
  write_status(read_status() & ~1u);
  si_read_start();
  spin(SI_COUNTS + 1000);
  ROM_EXPECT(16, mmio_read32(HANDLED), 2);
  ROM_EXPECT(17, read_cause() & 0x400, 0x400);
  write_status(read_status() | 1u);
  spin(100);
  ROM_EXPECT(18, mmio_read32(HANDLED), 3);

  write_status(status);
  mmio_write32(MI_MASK, 0x555);
  return 0;
}
