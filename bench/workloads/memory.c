// Memory: copying and striding through two 1 MiB arrays of 64-bit words, and
// a byte-wise copy between byte arrays.
#include "workload.h"

enum { kWords = 131072, kMask = kWords - 1, kBytes = 65536 };
static uint64_t src[kWords];
static uint64_t dst[kWords];
static uint8_t bytes_from[kBytes + 256];
static uint8_t bytes_to[kBytes];

uint64_t workload_run(uint32_t iterations) {
  static const uint32_t strides[] = {1, 7, 64, 509, 4099};
  uint64_t s = 0x2545F4914F6CDD1Dull;
  for (uint32_t i = 0; i < kWords; ++i) src[i] = wl_next(&s);
  for (uint32_t i = 0; i < kBytes + 256; ++i) bytes_from[i] = (uint8_t)(wl_next(&s) >> 40);
  uint64_t sum = 0;
  for (uint32_t n = 0; n < iterations; ++n) {
    for (uint32_t i = 0; i < kWords; ++i) dst[i] = src[i] + n;
    for (uint32_t k = 0; k < sizeof strides / sizeof strides[0]; ++k) {
      uint64_t h = 0;
      uint32_t at = n;
      for (uint32_t i = 0; i < kWords / 8; ++i) {
        at = (at + strides[k]) & kMask;
        h += dst[at] ^ i;
      }
      sum = wl_mix(sum, h);
    }
    src[n & kMask] ^= sum;
    // Byte copy from a changing offset; volatile keeps it byte by byte.
    volatile uint8_t* to = bytes_to;
    const uint8_t* from = bytes_from + (n & 255);
    for (uint32_t i = 0; i < kBytes; ++i) to[i] = from[i];
    uint32_t h = 0;
    for (uint32_t i = 0; i < kBytes; i += 61) h = h * 31 + bytes_to[i];
    sum = wl_mix(sum, h);
  }
  return sum;
}
