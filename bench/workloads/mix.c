// A mix: 512 particles under gravity bouncing in the unit square (single
// precision), binned into a 16x16 grid (integer), ordered by cell with a
// counting sort (memory), and the order hashed (64-bit).
#include "workload.h"

// Advances the particles one step per iteration and folds the resulting order, some cell counts
// and one position into the checksum. Positions and velocities carry over between iterations,
// while counts, starts and order are rebuilt each time. The counts must be complete before the
// starts are summed, and the starts before the particles are placed.
enum { kParticles = 512, kGrid = 16, kCells = kGrid * kGrid };
static float px[kParticles], py[kParticles], vx[kParticles], vy[kParticles];
static uint16_t cell_of[kParticles], order[kParticles];
static uint32_t counts[kCells], starts[kCells];

uint64_t workload_run(uint32_t iterations) {
  uint64_t s = 0xA0761D6478BD642Full;
  for (int i = 0; i < kParticles; ++i) {
    px[i] = (float)(wl_next(&s) >> 44) / 1048576.0f;  // [0, 1)
    py[i] = (float)(wl_next(&s) >> 44) / 1048576.0f;
    vx[i] = ((float)(wl_next(&s) >> 52) - 2048.0f) / 65536.0f;
    vy[i] = ((float)(wl_next(&s) >> 52) - 2048.0f) / 65536.0f;
  }
  const float dt = 0.5f, gravity = -0.0009765625f;  // 2^-10
  uint64_t sum = 0;
  for (uint32_t n = 0; n < iterations; ++n) {
    for (int c = 0; c < kCells; ++c) counts[c] = 0;
    for (int i = 0; i < kParticles; ++i) {
      vy[i] += gravity * dt;
      px[i] += vx[i] * dt;
      py[i] += vy[i] * dt;
      if (px[i] < 0.0f) { px[i] = -px[i]; vx[i] = -vx[i]; }
      // Mirrors about the edge less a further 1/64, so 1.0 lands on 0.984375; 2 - x would leave it
      // at 1.0, outside the square.
      if (px[i] >= 1.0f) { px[i] = 1.984375f - px[i]; vx[i] = -vx[i]; }
      if (py[i] < 0.0f) { py[i] = -py[i]; vy[i] = 0.96875f * -vy[i]; }
      if (py[i] >= 1.0f) { py[i] = 1.984375f - py[i]; vy[i] = -vy[i]; }
      uint32_t cx = (uint32_t)(px[i] * (float)kGrid), cy = (uint32_t)(py[i] * (float)kGrid);
      if (cx >= kGrid) cx = kGrid - 1;
      if (cy >= kGrid) cy = kGrid - 1;
      cell_of[i] = (uint16_t)(cy * kGrid + cx);
      ++counts[cell_of[i]];
    }
    uint32_t at = 0;
    // Running sum: counts of 3, 0, 2 give starts of 0, 3, 3.
    for (int c = 0; c < kCells; ++c) {
      starts[c] = at;
      at += counts[c];
    }
    // Each placement advances its cell's start; going up in i keeps a cell's particles in index
    // order.
    for (int i = 0; i < kParticles; ++i) order[starts[cell_of[i]]++] = (uint16_t)i;
    uint64_t h = 0xCBF29CE484222325ull;
    for (int i = 0; i < kParticles; ++i) h = (h ^ order[i]) * 0x100000001B3ull;
    // A step of 17 takes the grid's diagonal, cells 0, 17 and so on to 255.
    for (int c = 0; c < kCells; c += 17) h = (h ^ counts[c]) * 0x100000001B3ull;
    sum = wl_mix(sum, h ^ wl_f32_bits(py[n % kParticles]));
  }
  return sum;
}
