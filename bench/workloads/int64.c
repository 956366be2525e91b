// Integer: 64-bit arithmetic. Division and remainder, the high half of a
// 64x64 product built from 32-bit halves, rotates, arithmetic shifts,
// population counts and a modular exponentiation.
#include "workload.h"

static uint64_t mul_high(uint64_t a, uint64_t b) {
  const uint64_t al = (uint32_t)a, ah = a >> 32, bl = (uint32_t)b, bh = b >> 32;
  const uint64_t ll = al * bl, lh = al * bh, hl = ah * bl, hh = ah * bh;
  const uint64_t mid = (ll >> 32) + (uint32_t)lh + (uint32_t)hl;
  return hh + (lh >> 32) + (hl >> 32) + (mid >> 32);
}

static uint32_t popcount64(uint64_t x) {
  x = x - ((x >> 1) & 0x5555555555555555ull);
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return (uint32_t)((x * 0x0101010101010101ull) >> 56);
}

// base^exp mod m for m < 2^32, so every product fits in 64 bits.
static uint64_t pow_mod(uint64_t base, uint64_t exp, uint64_t m) {
  uint64_t r = 1 % m;
  base %= m;
  while (exp) {
    if (exp & 1) r = r * base % m;
    base = base * base % m;
    exp >>= 1;
  }
  return r;
}

uint64_t workload_run(uint32_t iterations) {
  uint64_t s = 0xD1B54A32D192ED03ull;
  uint64_t sum = 0;
  for (uint32_t n = 0; n < iterations; ++n) {
    uint64_t acc = n;
    for (uint32_t j = 0; j < 1024; ++j) {
      const uint64_t a = wl_next(&s);
      const uint64_t b = (a >> (j & 31)) | 1;
      const uint64_t q = a / b, r = a % b;
      const uint64_t hi = mul_high(a, b ^ acc);
      const int64_t signed_a = (int64_t)(a ^ hi);
      const uint64_t sar = (uint64_t)(signed_a >> (j & 63));
      acc = wl_rotl64(acc ^ q, 13) + r * 3 + hi + sar + popcount64(a & acc);
      if ((j & 63) == 0) acc ^= pow_mod(a, b, (uint32_t)(a >> 32) | 3);
    }
    sum = wl_mix(sum, acc);
  }
  return sum;
}
