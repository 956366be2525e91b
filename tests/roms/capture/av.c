// Known pictures and a known tone, for the AVI capture tests.
//
// Pictures: NTSC 320x240, 16-bit, double buffered, one new picture per VI.
// Picture n (n = 1, 2, ...) is drawn as av_picture.h describes, so a test
// can tell each captured frame's number and compare it pixel by pixel.
//
// Sound: 16-bit stereo at the DAC rate 1520 (48681812 / 1521 = 32006 Hz
// NTSC). After each VI one buffer goes to the AI: 532, 534 and 534 frames
// in turn, 1600 every three VIs, so the sound keeps pace with 60 pictures a
// second. Left: a square wave of 64 frames' period (+-8192); right: one of
// 128 frames' period (+-4096). The buffers for pictures kSilentFrom to
// kSilentTo - 1 are left out (a pause in the music); the waves then go on
// where they stopped.
//
// Result area (no DONE word): word 2 = pictures shown, word 3 = sound
// frames handed to the AI.
#include "av_picture.h"
#include "rom_test.h"

#define VI_BASE 0xA4400000u
#define AI_DRAM_ADDR 0xA4500000u
#define AI_LEN 0xA4500004u
#define AI_CONTROL 0xA4500008u
#define AI_DACRATE 0xA4500010u
#define AI_BITRATE 0xA4500014u
#define MI_INTR_MASK 0xA430000Cu

static const uint32_t kFramebuffer[2] = {0x00100000u, 0x00140000u};
static const uint32_t kSoundBuffer[2] = {0x00200000u, 0x00204000u};

extern const uint32_t demo_vector[], demo_vector_end[];
volatile uint32_t demo_vi_ticks;
volatile uint32_t demo_si_done;

static void vi_init(uint32_t origin) {
  mmio_write32(VI_BASE + 0x00, 0x00003202u);  // 16-bit, resampling, pixel advance 3
  mmio_write32(VI_BASE + 0x04, origin);
  mmio_write32(VI_BASE + 0x08, AV_WIDTH);
  mmio_write32(VI_BASE + 0x0C, 2);
  mmio_write32(VI_BASE + 0x10, 0);
  mmio_write32(VI_BASE + 0x14, 0x03E52239u);
  mmio_write32(VI_BASE + 0x18, 0x20D);
  mmio_write32(VI_BASE + 0x1C, 0xC15);
  mmio_write32(VI_BASE + 0x20, 0x0C150C15u);
  mmio_write32(VI_BASE + 0x24, 0x006C02ECu);
  mmio_write32(VI_BASE + 0x28, 0x002501FFu);
  mmio_write32(VI_BASE + 0x2C, 0x000E0204u);
  mmio_write32(VI_BASE + 0x30, (AV_WIDTH * 1024) / 640);
  mmio_write32(VI_BASE + 0x34, (AV_HEIGHT * 1024) / 240);
}

static void interrupts_init(void) {
  memcpy((void*)(uintptr_t)0x80000180u, demo_vector,
         (uintptr_t)demo_vector_end - (uintptr_t)demo_vector);
  mmio_write32(MI_INTR_MASK, 0x80u);  // set the VI mask
  uint32_t status;
  __asm__ volatile("mfc0 %0, $12" : "=r"(status));
  status |= 0x401u;
  __asm__ volatile("mtc0 %0, $12\n\tnop" : : "r"(status));
}

static void wait_vi(void) {
  const uint32_t t = demo_vi_ticks;
  while (demo_vi_ticks == t) {
  }
}

// Fills a rectangle; x0 and w even, so whole 32-bit pairs are written.
static void fill(uint16_t* fb, int x0, int y0, int w, int h, uint16_t c) {
  const uint32_t pair = ((uint32_t)c << 16) | c;
  for (int y = y0; y < y0 + h; ++y) {
    volatile uint32_t* row = (volatile uint32_t*)(fb + y * AV_WIDTH + x0);
    for (int x = 0; x < w / 2; ++x) row[x] = pair;
  }
}

static void draw(uint32_t fb_phys, uint32_t n) {
  uint16_t* fb = (uint16_t*)(uintptr_t)kseg1(fb_phys);
  fill(fb, 0, 0, AV_WIDTH, AV_HEIGHT, av_background(n));
  fill(fb, AV_RED_X, AV_RED_Y, AV_BOX, AV_BOX, AV_RED);
  fill(fb, AV_GREEN_X, AV_GREEN_Y, AV_BOX, AV_BOX, AV_GREEN);
  fill(fb, av_bar_x(n), 0, AV_BAR_WIDTH, AV_HEIGHT, AV_YELLOW);
  for (int b = 0; b < AV_BITS; ++b)
    fill(fb, AV_BITS_X + b * AV_BIT_STEP, AV_BITS_Y, AV_BIT_SIZE, AV_BIT_SIZE,
         (n >> b) & 1 ? AV_WHITE : AV_BLACK);
}

static uint32_t sound_frame = 0;  // frames of both waves produced so far

static void play(uint32_t buffer_phys, uint32_t frames) {
  volatile uint32_t* out = (volatile uint32_t*)(uintptr_t)kseg1(buffer_phys);
  for (uint32_t i = 0; i < frames; ++i, ++sound_frame) {
    const uint16_t left = (sound_frame / 32) & 1 ? 8192 : (uint16_t)-8192;
    const uint16_t right = (sound_frame / 64) & 1 ? 4096 : (uint16_t)-4096;
    out[i] = ((uint32_t)left << 16) | right;
  }
  mmio_write32(AI_DRAM_ADDR, buffer_phys);
  mmio_write32(AI_LEN, frames * 4);
}

int main(void) {
  vi_init(kFramebuffer[0]);
  mmio_write32(AI_CONTROL, 1);
  mmio_write32(AI_DACRATE, 1520);
  mmio_write32(AI_BITRATE, 15);
  interrupts_init();

  static const uint32_t kFrames[3] = {532, 534, 534};
  int back = 1;
  for (uint32_t n = 1;; ++n) {
    draw(kFramebuffer[back], n);
    wait_vi();
    mmio_write32(VI_BASE + 0x04, kFramebuffer[back]);
    back ^= 1;
    if (n < AV_SILENT_FROM || n >= AV_SILENT_TO) play(kSoundBuffer[n & 1], kFrames[n % 3]);
    rom_detail(0, n);
    rom_detail(1, sound_frame);
  }
}
