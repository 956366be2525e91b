// Integer: hashing a 64 KiB buffer with 64-bit FNV-1a and a 32-bit
// multiply-rotate word hash; the buffer changes a little every iteration.
#include "workload.h"

enum { kBytes = 65536 };
static uint8_t buf[kBytes];

uint64_t workload_run(uint32_t iterations) {
  uint64_t s = 0x0123456789ABCDEFull;
  for (uint32_t i = 0; i < kBytes; ++i) buf[i] = (uint8_t)(wl_next(&s) >> 56);
  uint64_t sum = 0;
  for (uint32_t n = 0; n < iterations; ++n) {
    uint64_t fnv = 0xCBF29CE484222325ull;
    for (uint32_t i = 0; i < kBytes; ++i) fnv = (fnv ^ buf[i]) * 0x100000001B3ull;
    uint32_t h = n * 0x85EBCA6Bu;
    for (uint32_t i = 0; i < kBytes; i += 4) {
      uint32_t k = (uint32_t)buf[i] | ((uint32_t)buf[i + 1] << 8) | ((uint32_t)buf[i + 2] << 16) |
                   ((uint32_t)buf[i + 3] << 24);
      k *= 0xCC9E2D51u;
      k = (k << 15) | (k >> 17);
      k *= 0x1B873593u;
      h ^= k;
      h = (h << 13) | (h >> 19);
      h = h * 5 + 0xE6546B64u;
    }
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    sum = wl_mix(sum, fnv ^ h);
    buf[(uint32_t)(fnv % kBytes)] ^= (uint8_t)h;
  }
  return sum;
}
