// The movie test ROM: NTSC 320x240, 16-bit framebuffer. Every frame it
// reads the four controller ports in one PIF block and folds the word of
// each present controller into a running digest; while controller 1 holds
// A it reads the ports a second time in that frame, so the number of reads
// per frame follows the input too. The digest is drawn as 32 boxes (bit 31
// top left), so both RDRAM and the picture tell any difference in the
// input the game received.
//
// The VI and the SI are taken as interrupts (the demo's handler), so
// savestates, which are saved at an interrupt, can be taken at every frame.
//
// Result area (no DONE word): word 2 = the digest, word 3 = frames shown,
// word 4 = controller reads, word 5 = the last word of controller 1.
#include "../demo/interrupts.h"
#include "rom_test.h"

enum { kWidth = 320, kHeight = 240, kBox = 32, kGap = 4 };

#define SI_PIF_ADDR_RD64B 0xA4800004u
#define SI_PIF_ADDR_WR64B 0xA4800010u
#define FRAMEBUFFER 0x00100000u

// VI registers from VI_STATUS (0xA4400000) on, one word each.
static const uint32_t kViSetup[14] = {
    0x00003202u,        // status: 16-bit, resampling, pixel advance 3
    FRAMEBUFFER,        // origin
    kWidth,             // width
    2,                  // V_INTR
    0,                  // V_CURRENT
    0x03E52239u,        // burst
    0x20D,              // V_SYNC: 525 lines
    0xC15,              // H_SYNC
    0x0C150C15u,        // leap
    0x006C02ECu,        // H_START
    0x002501FFu,        // V_START
    0x000E0204u,        // V_BURST
    (kWidth * 1024) / 640,  // X_SCALE
    (kHeight * 1024) / 240, // Y_SCALE
};

volatile uint32_t demo_vi_ticks;
volatile uint32_t demo_si_done;

static uint8_t pif_block[64] __attribute__((aligned(16)));

#define RGB(r, g, b) ((uint16_t)((((r) >> 3) << 11) | (((g) >> 3) << 6) | (((b) >> 3) << 1) | 1))

static uint32_t rotl(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

// One read of all four ports; folds each present controller's word.
static uint32_t read_ports(uint32_t digest, uint32_t* reads, uint32_t* first) {
  volatile uint8_t* b = (volatile uint8_t*)(uintptr_t)kseg1(physical(pif_block));
  for (int i = 0; i < 64; ++i) b[i] = 0;
  for (int port = 0; port < 4; ++port) {
    volatile uint8_t* c = b + 7 * port;
    c[0] = 0x01;  // one byte sent
    c[1] = 0x04;  // four received
    c[2] = 0x01;  // read buttons
    c[3] = c[4] = c[5] = c[6] = 0xFF;
  }
  b[28] = 0xFE;
  b[63] = 0x01;
  si_transfer(SI_PIF_ADDR_WR64B, pif_block);
  si_transfer(SI_PIF_ADDR_RD64B, pif_block);
  for (int port = 0; port < 4; ++port) {
    volatile uint8_t* c = b + 7 * port;
    if (c[1] & 0xC0) continue;  // no controller
    const uint32_t word = (uint32_t)c[3] << 24 | (uint32_t)c[4] << 16 | (uint32_t)c[5] << 8 | c[6];
    if (port == 0) *first = word;
    digest = (rotl(digest, 5) ^ word) * 0x9E3779B1u + (uint32_t)port;
    ++*reads;
  }
  return digest;
}

static void draw(uint32_t digest, uint32_t frames) {
  volatile uint16_t* fb = (volatile uint16_t*)(uintptr_t)kseg1(FRAMEBUFFER);
  for (int bit = 0; bit < 32; ++bit) {
    const int x0 = 8 + (bit % 8) * (kBox + kGap);
    const int y0 = 40 + (bit / 8) * (kBox + kGap);
    const uint16_t c = (digest >> (31 - bit)) & 1 ? RGB(255, 255, 255) : RGB(0, 0, 160);
    for (int y = y0; y < y0 + kBox; ++y)
      for (int x = x0; x < x0 + kBox; ++x) fb[y * kWidth + x] = c;
  }
  // A bar that grows with the frame count, so every frame differs.
  for (int x = 0; x < kWidth; ++x) fb[8 * kWidth + x] = x < (int)(frames % kWidth) ? RGB(0, 255, 0) : 0;
}

int main(void) {
  volatile uint16_t* fb = (volatile uint16_t*)(uintptr_t)kseg1(FRAMEBUFFER);
  for (int i = 0; i < kWidth * kHeight; ++i) fb[i] = RGB(0, 0, 0);
  for (uint32_t i = 0; i < 14; ++i) mmio_write32(0xA4400000u + 4u * i, kViSetup[i]);
  interrupts_init();

  uint32_t digest = 0x12345678u;
  uint32_t frames = 0;
  uint32_t reads = 0;
  uint32_t first = 0;
  for (;;) {
    digest = read_ports(digest, &reads, &first);
    if (first & 0x80000000u) digest = read_ports(digest, &reads, &first);  // A held
    draw(digest, frames);
    wait_vi();
    ++frames;
    rom_detail(0, digest);
    rom_detail(1, frames);
    rom_detail(2, reads);
    rom_detail(3, first);
  }
}
