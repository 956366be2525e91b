// Loads and stores of every width with their sign or zero extension, and
// the unaligned forms LWL, LWR, LDL, LDR, SWL, SWR, SDL, SDR at every
// offset. Expected values come from a byte-by-byte model of the big-endian
// merge rules, independent of the shift arithmetic an implementation uses.
#include "rom_test.h"

static volatile uint8_t buf[16] __attribute__((aligned(16)));
static const uint8_t pattern[16] = {0x81, 0x92, 0xA3, 0xB4, 0xC5, 0xD6, 0xE7, 0xF8,
                                    0x09, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0x6F, 0x70};
static const uint64_t kInitial = 0x0123456789ABCDEFull;  // rt before a merge

static void fill(void) {
  for (int i = 0; i < 16; ++i) buf[i] = pattern[i];
}

static uint8_t byte_of(uint64_t v, int i) { return (uint8_t)(v >> (8 * i)); }  // i = 0: least significant
static uint64_t set_byte(uint64_t v, int i, uint8_t b) {
  return (v & ~((uint64_t)0xFF << (8 * i))) | ((uint64_t)b << (8 * i));
}
static uint64_t sext32(uint64_t v) { return (uint64_t)(int64_t)(int32_t)(uint32_t)v; }

#define LOAD(insn, rt, addr) __asm__ volatile(insn " %0, 0(%1)" : "+r"(rt) : "r"(addr) : "memory")
#define STORE(insn, rt, addr) __asm__ volatile(insn " %0, 0(%1)" : : "r"(rt), "r"(addr) : "memory")

// Model of the merges. `a` is the byte offset in buf (0..15).
static uint64_t model_lwl(uint64_t rt, int a) {
  int w = a & ~3;
  for (int i = a; i <= w + 3; ++i) rt = set_byte(rt, 3 - (i - a), buf[i]);
  return sext32(rt);
}
static uint64_t model_lwr(uint64_t rt, int a) {
  int w = a & ~3;
  for (int i = w; i <= a; ++i) rt = set_byte(rt, a - i, buf[i]);
  return (a & 3) == 3 ? sext32(rt) : rt;
}
static uint64_t model_ldl(uint64_t rt, int a) {
  int d = a & ~7;
  for (int i = a; i <= d + 7; ++i) rt = set_byte(rt, 7 - (i - a), buf[i]);
  return rt;
}
static uint64_t model_ldr(uint64_t rt, int a) {
  int d = a & ~7;
  for (int i = d; i <= a; ++i) rt = set_byte(rt, a - i, buf[i]);
  return rt;
}
// Stores: the bytes the instruction writes into a copy of the buffer.
static void model_swl(uint8_t* m, uint64_t rt, int a) {
  for (int i = a; i <= (a | 3); ++i) m[i] = byte_of(rt, 3 - (i - a));
}
static void model_swr(uint8_t* m, uint64_t rt, int a) {
  for (int i = a & ~3; i <= a; ++i) m[i] = byte_of(rt, a - i);
}
static void model_sdl(uint8_t* m, uint64_t rt, int a) {
  for (int i = a; i <= (a | 7); ++i) m[i] = byte_of(rt, 7 - (i - a));
}
static void model_sdr(uint8_t* m, uint64_t rt, int a) {
  for (int i = a & ~7; i <= a; ++i) m[i] = byte_of(rt, a - i);
}

// Case n fails unless the buffer equals m; detail = the first differing
// offset and its bytes.
static void expect_buffer(int n, const uint8_t* m) {
  for (int i = 0; i < 16; ++i)
    if (buf[i] != m[i]) rom_fail_values(n, ((uint64_t)i << 32) | buf[i], ((uint64_t)i << 32) | m[i]);
}

int main(void) {
  volatile uint8_t* p = buf;
  uint64_t v;

  // Aligned loads: sign and zero extension.
  fill();
  v = 0; LOAD("lb", v, p + 0);  ROM_EXPECT(1, v, 0xFFFFFFFFFFFFFF81ull);
  v = 0; LOAD("lbu", v, p + 0); ROM_EXPECT(2, v, 0x81);
  v = 0; LOAD("lb", v, p + 9);  ROM_EXPECT(3, v, 0x1A);
  v = 0; LOAD("lh", v, p + 2);  ROM_EXPECT(4, v, 0xFFFFFFFFFFFFA3B4ull);
  v = 0; LOAD("lhu", v, p + 2); ROM_EXPECT(5, v, 0xA3B4);
  v = 0; LOAD("lw", v, p + 4);  ROM_EXPECT(6, v, 0xFFFFFFFFC5D6E7F8ull);
  v = 0; LOAD("lwu", v, p + 4); ROM_EXPECT(7, v, 0xC5D6E7F8ull);
  v = 0; LOAD("lw", v, p + 8);  ROM_EXPECT(8, v, 0x091A2B3Cull);
  v = 0; LOAD("ld", v, p + 8);  ROM_EXPECT(9, v, 0x091A2B3C4D5E6F70ull);
  v = 0; LOAD("ld", v, p + 0);  ROM_EXPECT(10, v, 0x8192A3B4C5D6E7F8ull);

  // Aligned stores write only their width.
  uint8_t m[16];
  for (int i = 0; i < 16; ++i) m[i] = pattern[i];
  STORE("sb", 0x1122334455667788ull, p + 5);  m[5] = 0x88;
  STORE("sh", 0x1122334455667788ull, p + 10); m[10] = 0x77; m[11] = 0x88;
  expect_buffer(11, m);
  STORE("sw", 0x1122334455667788ull, p + 4);
  m[4] = 0x55; m[5] = 0x66; m[6] = 0x77; m[7] = 0x88;
  expect_buffer(12, m);
  STORE("sd", 0x1122334455667788ull, p + 8);
  for (int i = 0; i < 8; ++i) m[8 + i] = (uint8_t)(0x11 * (i + 1));
  expect_buffer(13, m);

  // Unaligned loads at every offset of a word or doubleword.
  for (int a = 0; a < 16; ++a) {
    fill();
    v = kInitial; LOAD("lwl", v, p + a); ROM_EXPECT(100 + a, v, model_lwl(kInitial, a));
    v = kInitial; LOAD("lwr", v, p + a); ROM_EXPECT(120 + a, v, model_lwr(kInitial, a));
    v = kInitial; LOAD("ldl", v, p + a); ROM_EXPECT(140 + a, v, model_ldl(kInitial, a));
    v = kInitial; LOAD("ldr", v, p + a); ROM_EXPECT(160 + a, v, model_ldr(kInitial, a));
  }
  // The usual pairs assemble an unaligned word or doubleword.
  for (int a = 0; a < 8; ++a) {
    fill();
    v = kInitial;
    LOAD("lwl", v, p + a);
    LOAD("lwr", v, p + a + 3);
    uint32_t want = ((uint32_t)pattern[a] << 24) | ((uint32_t)pattern[a + 1] << 16) |
                    ((uint32_t)pattern[a + 2] << 8) | pattern[a + 3];
    ROM_EXPECT(180 + a, v, sext32(want));
    v = 0;
    LOAD("ldl", v, p + a);
    LOAD("ldr", v, p + a + 7);
    uint64_t want64 = 0;
    for (int i = 0; i < 8; ++i) want64 = (want64 << 8) | pattern[a + i];
    ROM_EXPECT(190 + a, v, want64);
  }

  // Unaligned stores at every offset.
  const uint64_t value = 0xF1E2D3C4B5A69788ull;
  for (int a = 0; a < 16; ++a) {
    uint8_t e[16];
    fill();
    for (int i = 0; i < 16; ++i) e[i] = pattern[i];
    STORE("swl", value, p + a); model_swl(e, value, a); expect_buffer(200 + a, e);
    fill();
    for (int i = 0; i < 16; ++i) e[i] = pattern[i];
    STORE("swr", value, p + a); model_swr(e, value, a); expect_buffer(220 + a, e);
    fill();
    for (int i = 0; i < 16; ++i) e[i] = pattern[i];
    STORE("sdl", value, p + a); model_sdl(e, value, a); expect_buffer(240 + a, e);
    fill();
    for (int i = 0; i < 16; ++i) e[i] = pattern[i];
    STORE("sdr", value, p + a); model_sdr(e, value, a); expect_buffer(260 + a, e);
  }
  return 0;
}
