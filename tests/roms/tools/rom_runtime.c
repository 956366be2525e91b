// The little a freestanding test program needs besides main(): the memory
// functions the compiler may emit calls to, and the failure report.
#include "rom_test.h"

void* memset(void* dst, int c, size_t n) {
  unsigned char* d = (unsigned char*)dst;
  while (n--) *d++ = (unsigned char)c;
  return dst;
}

void* memcpy(void* dst, const void* src, size_t n) {
  unsigned char* d = (unsigned char*)dst;
  const unsigned char* s = (const unsigned char*)src;
  while (n--) *d++ = *s++;
  return dst;
}

void* memmove(void* dst, const void* src, size_t n) {
  unsigned char* d = (unsigned char*)dst;
  const unsigned char* s = (const unsigned char*)src;
  if (d < s) {
    while (n--) *d++ = *s++;
  } else {
    while (n--) d[n] = s[n];
  }
  return dst;
}

int memcmp(const void* a, const void* b, size_t n) {
  const unsigned char* x = (const unsigned char*)a;
  const unsigned char* y = (const unsigned char*)b;
  for (; n; --n, ++x, ++y) {
    if (*x != *y) return *x < *y ? -1 : 1;
  }
  return 0;
}

void rom_fail_values(int32_t n, uint64_t actual, uint64_t expected) {
  rom_detail(0, (uint32_t)(actual >> 32));
  rom_detail(1, (uint32_t)actual);
  rom_detail(2, (uint32_t)(expected >> 32));
  rom_detail(3, (uint32_t)expected);
  rom_finish(n);
}
