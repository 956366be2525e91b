// Benchmark workloads: small, deterministic, CPU-bound programs compiled from
// the same source as a test ROM and as a native program. Each defines
// workload_run(); the harness (rom_main.c or native_main.c) runs it for
// WORKLOAD_ITERATIONS iterations and reports the checksum.
//
// Rules that keep both builds bit-identical: fixed-width unsigned integers
// (no signed overflow, no type sizes that differ between the targets), bytes
// combined into words explicitly (the console is big-endian, the host
// little-endian), floating point restricted to + - * / and comparisons on
// normal numbers (no library calls, no denormals, no NaN). The emulated FPU
// rounds each result to a 64-bit significand and then to the destination
// format; for single precision that always equals a single rounding, for
// double it can differ in the last bit when the exact result needs more
// than 64 significant bits. Double-precision workloads therefore keep every
// operation exact in 64 bits: sums of operands of similar magnitude,
// products with a factor of few significant bits, no inexact division.
#pragma once
#include <stdint.h>

uint64_t workload_run(uint32_t iterations);

static inline uint64_t wl_rotl64(uint64_t x, unsigned s) {
  return (x << (s & 63)) | (x >> ((64 - s) & 63));
}

// Folds one value into a running checksum.
static inline uint64_t wl_mix(uint64_t h, uint64_t v) {
  h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  return wl_rotl64(h, 27) * 0x94D049BB133111EBull;
}

// xorshift64* generator.
static inline uint64_t wl_next(uint64_t* s) {
  uint64_t x = *s;
  x ^= x >> 12;
  x ^= x << 25;
  x ^= x >> 27;
  *s = x;
  return x * 0x2545F4914F6CDD1Dull;
}

static inline uint32_t wl_f32_bits(float f) {
  union {
    float f;
    uint32_t u;
  } c;
  c.f = f;
  return c.u;
}

static inline uint64_t wl_f64_bits(double d) {
  union {
    double d;
    uint64_t u;
  } c;
  c.d = d;
  return c.u;
}

// The floating-point workloads are built in both precisions from one source:
// REAL_DOUBLE selects double.
#ifdef REAL_DOUBLE
typedef double real;
#define REAL_BITS(x) wl_f64_bits(x)
#else
typedef float real;
#define REAL_BITS(x) ((uint64_t)wl_f32_bits(x))
#endif
