// Floating point: multiplying 48x48 matrices in single or double precision
// (REAL_DOUBLE). Each iteration computes C = A B, then B = C scaled by the
// power of two that brings max(C) into [1/2, 1), with a moving perturbation,
// so the values stay near [1/2, 1] and never denormal. Entries of A have 10
// significant bits and all terms of a sum are within a few binary orders of
// each other, so every product and sum is exact in a 64-bit significand:
// rounded once, whether straight to double or through the x87's extended
// format as the emulated FPU does. (Dividing by max(C) instead rounds
// differently through the extended format about once in 400000 divisions.)
#include "workload.h"

enum { N = 48 };
static real a[N][N], b[N][N], c[N][N];

uint64_t workload_run(uint32_t iterations) {
  uint64_t s = 0x5851F42D4C957F2Dull;
  for (int i = 0; i < N; ++i)
    for (int j = 0; j < N; ++j) {
      // Multiples of 1/1024 in [1/2, 1): exact in both precisions.
      a[i][j] = (real)((wl_next(&s) >> 55) + 512) / (real)1024;
      b[i][j] = (real)((wl_next(&s) >> 55) + 512) / (real)1024;
    }
  uint64_t sum = 0;
  for (uint32_t n = 0; n < iterations; ++n) {
    real biggest = 0;
    for (int i = 0; i < N; ++i)
      for (int j = 0; j < N; ++j) {
        real t = 0;
        for (int k = 0; k < N; ++k) t += a[i][k] * b[k][j];
        c[i][j] = t;
        if (t > biggest) biggest = t;
      }
    real scale = 1;
    while (biggest * scale >= (real)1) scale *= (real)0.5;
    uint64_t h = REAL_BITS(biggest);
    for (int i = 0; i < N; ++i)
      for (int j = 0; j < N; ++j) {
        b[i][j] = c[i][j] * scale;
        h = h * 31 + REAL_BITS(c[i][j]);
      }
    b[n % N][(n * 7) % N] += (real)0.25;
    sum = wl_mix(sum, h);
  }
  return sum;
}
