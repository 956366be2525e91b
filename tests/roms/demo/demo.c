// The bundled demo: NTSC 320x240, 16-bit framebuffer, double buffered.
// Each frame it reads controller 1 through the PIF, draws eight colour bars
// scrolling sideways, a square that the stick and the d-pad move, and a row
// of sixteen boxes along the top that light up with the button bits. A
// cycles the square's colour, B reverses the scrolling, Start stops and
// restarts it. Everything depends only on the frame number and the input, so
// a recorded input sequence replays to the same pictures.
//
// Result area (not a test: no DONE word is ever written): word 2 = frames
// shown, word 3 = the last controller word (buttons << 16 | x << 8 | y),
// word 4 = the square's position (x << 16 | y).
#include "interrupts.h"
#include "rom_test.h"

enum {
  kWidth = 320,
  kHeight = 240,
  kSquare = 32,
  kIndicatorRows = 12,
};

// Registers (KSEG1).
#define VI_BASE 0xA4400000u
#define VI_STATUS (VI_BASE + 0x00)
#define VI_ORIGIN (VI_BASE + 0x04)
#define VI_WIDTH (VI_BASE + 0x08)
#define VI_V_INTR (VI_BASE + 0x0C)
#define VI_CURRENT (VI_BASE + 0x10)
#define VI_BURST (VI_BASE + 0x14)
#define VI_V_SYNC (VI_BASE + 0x18)
#define VI_H_SYNC (VI_BASE + 0x1C)
#define VI_LEAP (VI_BASE + 0x20)
#define VI_H_START (VI_BASE + 0x24)
#define VI_V_START (VI_BASE + 0x28)
#define VI_V_BURST (VI_BASE + 0x2C)
#define VI_X_SCALE (VI_BASE + 0x30)
#define VI_Y_SCALE (VI_BASE + 0x34)
#define SI_PIF_ADDR_RD64B 0xA4800004u
#define SI_PIF_ADDR_WR64B 0xA4800010u


// Framebuffers (physical addresses).
static const uint32_t kFramebuffer[2] = {0x00100000u, 0x00140000u};

// PIF command block, 64 bytes, 8-byte aligned for the SI DMA.
static uint8_t pif_block[64] __attribute__((aligned(16)));

struct Pad {
  uint16_t buttons;
  int8_t x, y;
  int present;
};

enum {
  kA = 0x8000,
  kB = 0x4000,
  kStart = 0x1000,
  kUp = 0x0800,
  kDown = 0x0400,
  kLeft = 0x0200,
  kRight = 0x0100,
};

// 5-5-5-1 pixel, alpha set.
#define RGB(r, g, b) ((uint16_t)((((r) >> 3) << 11) | (((g) >> 3) << 6) | (((b) >> 3) << 1) | 1))

static void vi_init(uint32_t origin) {
  // Type 16-bit, resampling anti-alias mode, pixel advance 3.
  mmio_write32(VI_STATUS, 0x00003202u);
  mmio_write32(VI_ORIGIN, origin);
  mmio_write32(VI_WIDTH, kWidth);
  mmio_write32(VI_V_INTR, 2);
  mmio_write32(VI_CURRENT, 0);
  mmio_write32(VI_BURST, 0x03E52239u);
  mmio_write32(VI_V_SYNC, 0x20D);  // 525 lines
  mmio_write32(VI_H_SYNC, 0xC15);
  mmio_write32(VI_LEAP, 0x0C150C15u);
  mmio_write32(VI_H_START, 0x006C02ECu);
  mmio_write32(VI_V_START, 0x002501FFu);
  mmio_write32(VI_V_BURST, 0x000E0204u);
  mmio_write32(VI_X_SCALE, (kWidth * 1024) / 640);
  mmio_write32(VI_Y_SCALE, (kHeight * 1024) / 240);
}

// Interrupts (interrupts.s, interrupts.h): the handler counts VIs and flags
// finished SI transfers.
volatile uint32_t demo_vi_ticks;
volatile uint32_t demo_si_done;

static struct Pad read_pad(void) {
  volatile uint8_t* block = (volatile uint8_t*)(uintptr_t)kseg1(physical(pif_block));
  for (int i = 0; i < 64; ++i) block[i] = 0;
  block[0] = 0xFF;  // filler
  block[1] = 0x01;  // bytes sent
  block[2] = 0x04;  // bytes received
  block[3] = 0x01;  // command: read buttons
  block[4] = block[5] = block[6] = block[7] = 0xFF;
  block[8] = 0xFE;  // end of the block
  block[63] = 0x01; // control byte: process the block
  si_transfer(SI_PIF_ADDR_WR64B, pif_block);
  si_transfer(SI_PIF_ADDR_RD64B, pif_block);
  struct Pad pad = {0, 0, 0, 0};
  if (!(block[2] & 0xC0)) {
    pad.present = 1;
    pad.buttons = (uint16_t)((block[4] << 8) | block[5]);
    pad.x = (int8_t)block[6];
    pad.y = (int8_t)block[7];
  }
  return pad;
}

static const uint16_t kBars[8] = {
    RGB(192, 192, 192), RGB(192, 192, 0), RGB(0, 192, 192), RGB(0, 192, 0),
    RGB(192, 0, 192),   RGB(192, 0, 0),   RGB(0, 0, 192),   RGB(16, 16, 16),
};
static const uint16_t kSquareColours[4] = {
    RGB(255, 255, 255), RGB(255, 128, 0), RGB(0, 0, 0), RGB(255, 0, 128),
};

static void fill_rect(uint16_t* fb, int x0, int y0, int w, int h, uint16_t c) {
  for (int y = y0; y < y0 + h; ++y) {
    uint16_t* row = fb + y * kWidth;
    for (int x = x0; x < x0 + w; ++x) row[x] = c;
  }
}

static void draw(uint32_t fb_phys, uint32_t scroll, const struct Pad* pad, int sx, int sy,
                 uint16_t square) {
  uint16_t* fb = (uint16_t*)(uintptr_t)kseg1(fb_phys);
  // One row of bars, then copied down the screen 64 bits at a time.
  static uint16_t row[kWidth] __attribute__((aligned(8)));
  for (int x = 0; x < kWidth; ++x) row[x] = kBars[((x + scroll) / 40) % 8];
  const uint64_t* src = (const uint64_t*)row;
  for (int y = kIndicatorRows; y < kHeight; ++y) {
    volatile uint64_t* dst = (volatile uint64_t*)(fb + y * kWidth);
    for (int i = 0; i < kWidth / 4; ++i) dst[i] = src[i];
  }
  // Button indicator: bit 15 on the left.
  fill_rect(fb, 0, 0, kWidth, kIndicatorRows, RGB(0, 0, 0));
  for (int b = 0; b < 16; ++b) {
    const int lit = (pad->buttons >> (15 - b)) & 1;
    fill_rect(fb, b * 20 + 2, 2, 16, kIndicatorRows - 4, lit ? RGB(255, 255, 255) : RGB(64, 64, 64));
  }
  fill_rect(fb, sx, sy, kSquare, kSquare, square);
}

int main(void) {
  int sx = (kWidth - kSquare) / 2;
  int sy = (kHeight - kSquare) / 2;
  int direction = 1;
  int scrolling = 1;
  uint32_t scroll = 0;
  uint32_t colour = 0;
  uint16_t previous = 0;
  uint32_t frames = 0;
  int back = 1;

  // Both buffers start black; the first one is shown at once.
  for (int i = 0; i < 2; ++i) {
    fill_rect((uint16_t*)(uintptr_t)kseg1(kFramebuffer[i]), 0, 0, kWidth, kHeight, RGB(0, 0, 0));
  }
  vi_init(kFramebuffer[0]);
  interrupts_init();

  for (;;) {
    const struct Pad pad = read_pad();
    const uint16_t pressed = (uint16_t)(pad.buttons & ~previous);
    previous = pad.buttons;
    if (pressed & kA) colour = (colour + 1) % 4;
    if (pressed & kB) direction = -direction;
    if (pressed & kStart) scrolling = !scrolling;
    sx += pad.x / 16;
    sy -= pad.y / 16;  // stick up is positive
    if (pad.buttons & kLeft) sx -= 2;
    if (pad.buttons & kRight) sx += 2;
    if (pad.buttons & kUp) sy -= 2;
    if (pad.buttons & kDown) sy += 2;
    if (sx < 0) sx = 0;
    if (sx > kWidth - kSquare) sx = kWidth - kSquare;
    if (sy < kIndicatorRows) sy = kIndicatorRows;
    if (sy > kHeight - kSquare) sy = kHeight - kSquare;
    if (scrolling) scroll = (scroll + (uint32_t)(direction * 2) + 320) % 320;

    draw(kFramebuffer[back], scroll, &pad, sx, sy, kSquareColours[colour]);
    wait_vi();
    mmio_write32(VI_ORIGIN, kFramebuffer[back]);
    back ^= 1;
    ++frames;
    rom_detail(0, frames);
    rom_detail(1, ((uint32_t)pad.buttons << 16) | ((uint32_t)(uint8_t)pad.x << 8) | (uint8_t)pad.y);
    rom_detail(2, ((uint32_t)sx << 16) | (uint32_t)sy);
  }
}
