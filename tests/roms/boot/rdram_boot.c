// Runs after the boot stage tools/boot_rdram.s and checks what it left:
// the memory size at RDRAM 0x318 and, from 0x320, four words per chip
// (DeviceType, Manufacturer, the least current that read back whole, the
// current set). Shows a 320x240 picture (green bands when every case
// passed, red when one failed) and prints through the ISViewer what it
// found, or the SDKs' complaint when something is wrong.
//
// Cases: 1 the size is 2 to 8 MB in whole chips, 2 each chip is an 18 Mbit
// part (DeviceType AND 0xF0FF0000 = 0xB0190000), 3 each chip names its
// maker, 4 each chip runs at least at the current that read back whole,
// 5 the first megabyte, RDRAM word 0 (written 0xFFFFFFFF by the
// calibration) to the word at 0xFFFFC, was cleared by the stage's SP DMA of
// IMEM, which it had filled from RDRAM above the memory, and the word at
// 0x100000 was not, 6 IMEM reads zeros, 7 memory works up to the size found.
//
// Result area: word 2 = the size, word 3 = chips, words 4.. the chips' four
// words.
#include "rom_test.h"

#define MEMORY_SIZE 0xA0000318u
#define CHIP_RECORDS 0xA0000320u
#define SP_IMEM_BASE 0xA4001000u
#define ISV_LENGTH 0xB3FF0014u
#define ISV_BUFFER 0xB3FF0020u
#define FRAMEBUFFER 0x00100000u

static void print(const char* text) {
  uint32_t n = 0;
  for (; text[n]; ++n) mmio_write8(ISV_BUFFER + n, (uint8_t)text[n]);
  mmio_write32(ISV_LENGTH, n);
}

static void show(uint16_t colour) {
  volatile uint16_t* fb = (volatile uint16_t*)(uintptr_t)kseg1(FRAMEBUFFER);
  for (uint32_t y = 0; y < 240; ++y)
    for (uint32_t x = 0; x < 320; ++x) fb[y * 320 + x] = (y / 16) & 1 ? colour : 0x0001;
  mmio_write32(0xA4400000u, 0x00003202u);  // VI_STATUS: 16-bit pixels
  mmio_write32(0xA4400004u, FRAMEBUFFER);  // VI_ORIGIN
  mmio_write32(0xA4400008u, 320);          // VI_WIDTH
  mmio_write32(0xA4400018u, 0x20D);        // VI_V_SYNC: 525 lines
  mmio_write32(0xA4400024u, 0x006C02ECu);  // VI_H_START
  mmio_write32(0xA4400028u, 0x002501FFu);  // VI_V_START
  mmio_write32(0xA4400030u, 512);          // VI_X_SCALE: 320 of 640
  mmio_write32(0xA4400034u, 1024);         // VI_Y_SCALE
}

static int check(void) {
  const uint32_t size = mmio_read32(MEMORY_SIZE);
  const uint32_t chips = size >> 21;
  rom_detail(0, size);
  rom_detail(1, chips);
  if (size & 0x1FFFFF || chips < 1 || chips > 4) return 1;
  for (uint32_t k = 0; k < chips; ++k) {
    const uint32_t* r = (const uint32_t*)(uintptr_t)(CHIP_RECORDS + 16 * k);
    for (uint32_t i = 0; i < 4; ++i) rom_detail(2 + 4 * k + i, r[i]);
    if ((r[0] & 0xF0FF0000u) != 0xB0190000u) return 2;
    if (r[1] == 0) return 3;
    if (r[3] < r[2] || r[3] > 63) return 4;
  }
  if (mmio_read32(0xA0000000u) != 0 || mmio_read32(0xA00FFFFCu) != 0 ||
      mmio_read32(0xA0100000u) != 0xFFFFFFFFu)
    return 5;
  for (uint32_t i = 0; i < 0x1000; i += 4)
    if (mmio_read32(SP_IMEM_BASE + i) != 0) return 6;
  for (uint32_t a = 0x000C0000u; a < size; a += 0x80000) {
    mmio_write32(kseg1(a), a ^ 0x5A5A5A5Au);
    if (mmio_read32(kseg0(a)) != (a ^ 0x5A5A5A5Au)) return 7;
  }
  return 0;
}

int main(void) {
  const int failed = check();
  if (failed) {
    show(0xF801);  // red
    print("Your emulator is not accurate enough to run this ROM.\n");
    return failed;
  }
  show(0x07C1);  // green
  static char line[] = "RDRAM: 0 MB in 0 chips\n";
  const uint32_t size = mmio_read32(MEMORY_SIZE);
  line[7] = (char)('0' + (size >> 20));
  line[15] = (char)('0' + (size >> 21));
  print(line);
  return 0;
}
