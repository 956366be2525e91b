// Pipeline check for C programs: .data and .bss set up by the runtime, the
// stack works, 64-bit arithmetic stays inline.
#include "rom_test.h"

static uint32_t initialised[4] = {1, 2, 3, 4};
static uint32_t cleared[64];

static uint64_t sum(const uint32_t* p, int n) {
  uint64_t s = 0;
  for (int i = 0; i < n; ++i) s += p[i];
  return s;
}

int main(void) {
  ROM_EXPECT(1, sum(initialised, 4), 10);
  ROM_EXPECT(2, sum(cleared, 64), 0);
  volatile uint64_t big = 0x123456789ull;
  ROM_EXPECT(3, big * 16 / 3, 0x123456789ull * 16 / 3);
  memset(cleared, 0xFF, sizeof cleared);
  ROM_EXPECT(4, cleared[63], 0xFFFFFFFFu);
  return 0;
}
