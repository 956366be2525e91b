// SRAM through PI DMA: a block written and read back at two offsets, and a
// run counter at offset 0 that persists in the save file. Detail word 0 is
// the counter found.
#include "devices.h"

int main(void) {
  uint8_t* out = uncached(BUF_A);
  uint8_t* in = uncached(BUF_B);

  // 1: the counter.
  pi_to_rdram(BUF_B, 0x08000000, 8);
  rom_detail(0, in[0]);
  memset(out, 0, 8);
  out[0] = (uint8_t)(in[0] + 1);
  pi_to_cart(BUF_A, 0x08000000, 8);
  memset(in, 0xAA, 8);
  pi_to_rdram(BUF_B, 0x08000000, 8);
  ROM_EXPECT(1, in[0], out[0]);

  // 2-3: 256 bytes at 0x1000 come back; the byte after them is untouched.
  for (int i = 0; i < 256; ++i) out[i] = (uint8_t)(i ^ 0x3C);
  pi_to_cart(BUF_A, 0x08001000, 256);
  memset(in, 0, 260);
  pi_to_rdram(BUF_B, 0x08001000, 257);
  ROM_EXPECT(2, memcmp(in, out, 256), 0);
  ROM_EXPECT(3, in[256], 0);

  // 4: odd offsets and lengths are byte exact.
  out[0] = 0x11;
  out[1] = 0x22;
  out[2] = 0x33;
  pi_to_cart(BUF_A, 0x08002003, 3);
  pi_to_rdram(BUF_B, 0x08002000, 8);
  ROM_EXPECT(4, (uint64_t)in[3] << 16 | in[4] << 8 | in[5], 0x112233);

  // 5: the last bytes of the 32 KB image.
  out[0] = 0x5A;
  pi_to_cart(BUF_A, 0x08007FFF, 1);
  pi_to_rdram(BUF_B, 0x08007FF8, 8);
  ROM_EXPECT(5, in[7], 0x5A);
  return 0;
}
