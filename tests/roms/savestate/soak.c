// Runs for ever (no DONE word) and keeps the machine state a savestate
// holds moving: a timer with a wandering period, VI, SI, PI and AI
// interrupts, PI, SI and SP DMA, AI buffers queued behind one another,
// floating point in every rounding mode and in both register layouts,
// TLB-mapped pages (one above virtual 0x40000000) whose physical pages
// change, and a count register set close to its wrap.
//
// Result area: word 2 = main-loop rounds, word 3 = the running checksum,
// words 4-8 = VI, timer, SI, PI and AI interrupts taken.
#include "rom_test.h"

// Registers (KSEG1).
#define MI_MASK 0xA430000Cu
#define VI_BASE 0xA4400000u
#define AI_DRAM_ADDR 0xA4500000u
#define AI_LEN 0xA4500004u
#define AI_CONTROL 0xA4500008u
#define AI_STATUS 0xA450000Cu
#define AI_DACRATE 0xA4500010u
#define PI_DRAM_ADDR 0xA4600000u
#define PI_CART_ADDR 0xA4600004u
#define PI_WR_LEN 0xA460000Cu
#define PI_STATUS 0xA4600010u
#define SI_DRAM_ADDR 0xA4800000u
#define SI_PIF_RD64B 0xA4800004u
#define SP_MEM_ADDR 0xA4040000u
#define SP_DRAM_ADDR 0xA4040004u
#define SP_RD_LEN 0xA4040008u
#define SP_WR_LEN 0xA404000Cu

// Physical pages behind the mapped virtual pages.
#define MAP_A 0x00250000u
#define MAP_B 0x00258000u
#define MAP_HIGH 0x00270000u
#define VIRT_LOW 0x00400000u   // entry 0, even page
#define VIRT_HIGH 0x50000000u  // entry 1, even page: lookup entry 0x50000

// Handler counters (soak_asm.s): VI, timer, SI, PI, AI, timer period, SI busy.
volatile uint32_t soak_counts[7];

uint32_t soak_read_count(void);
void soak_write_count(uint32_t);
void soak_write_compare(uint32_t);
uint32_t soak_read_status(void);
void soak_write_status(uint32_t);
extern const uint32_t soak_vector[4];
void soak_fcr31(uint32_t);
uint32_t soak_fr0_mix(uint32_t seed, uint32_t rounds);
void soak_tlb_set(uint32_t index, uint32_t hi, uint32_t lo0, uint32_t lo1);
void soak_tlb_random(uint32_t hi, uint32_t lo0, uint32_t lo1);
void soak_write_wired(uint32_t);

static uint8_t si_block[64] __attribute__((aligned(16)));
static uint32_t audio[2][512] __attribute__((aligned(16)));

static uint32_t entry_lo(uint32_t phys) { return ((phys >> 12) << 6) | 0x1E; }  // cached, dirty, valid, not global

static uint32_t rotate(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

static void setup_video(void) {
  mmio_write32(VI_BASE + 0x00, 0x3042 | 0x40);  // 16-bit, interlaced field toggling
  mmio_write32(VI_BASE + 0x04, 0x00100000);
  mmio_write32(VI_BASE + 0x08, 320);
  mmio_write32(VI_BASE + 0x0C, 2);
  mmio_write32(VI_BASE + 0x18, 525);
  mmio_write32(VI_BASE + 0x1C, 3093);
  mmio_write32(VI_BASE + 0x30, 0x200);
  mmio_write32(VI_BASE + 0x34, 0x400);
}

static uint32_t float_work(uint32_t seed, uint32_t round) {
  soak_fcr31(round & 3);
  float a = (float)(seed & 0xFFFF) / 7.0f;
  double b = (double)(seed >> 8) / 3.0;
  for (int i = 0; i < 8; ++i) {
    a = a * 1.0001f + 0.3f;
    b = b / 1.7 + (double)a;
  }
  const int32_t ia = (int32_t)a;
  const int64_t ib = (int64_t)b;
  soak_fcr31(0);
  return (uint32_t)ia ^ (uint32_t)ib ^ (uint32_t)(ib >> 32);
}

int main(void) {
  memcpy((void*)(uintptr_t)0xA0000180u, soak_vector, 16);
  setup_video();
  soak_counts[5] = 40000;  // first timer period

  // Two wired entries: a low page and one above 0x40000000.
  soak_write_wired(2);
  soak_tlb_set(0, VIRT_LOW, entry_lo(MAP_A), entry_lo(MAP_A + 0x1000));
  soak_tlb_set(1, VIRT_HIGH, entry_lo(MAP_HIGH), entry_lo(MAP_HIGH + 0x1000));

  // The count wraps about five VIs from here.
  soak_write_count(0xFFFFFFFFu - 5u * 787500u);
  soak_write_compare(soak_read_count() + soak_counts[5]);
  mmio_write32(AI_DACRATE, 0x0800);
  mmio_write32(AI_CONTROL, 1);
  mmio_write32(MI_MASK, 0x0AAA);  // SP, SI, AI, VI, PI and DP on
  soak_write_status((soak_read_status() & ~0xFF00u) | 0x8401);  // IE, IM2 (MI), IM7 (timer)

  uint32_t sum = 0x12345678u;
  for (uint32_t round = 1;; ++round) {
    sum = rotate(sum, 5) ^ float_work(sum, round);

    // Stores through the mapped pages; their physical pages move now and
    // then, so a load that kept stale lookup entries writes elsewhere.
    volatile uint32_t* low = (volatile uint32_t*)(uintptr_t)(VIRT_LOW + ((round * 4) & 0x1FFC));
    volatile uint32_t* high = (volatile uint32_t*)(uintptr_t)(VIRT_HIGH + ((round * 8) & 0xFFC));
    *low = sum;
    *high = sum + round;
    sum += *low ^ *high;
    if (round % 64 == 0) {
      const uint32_t base = (round & 64) ? MAP_B : MAP_A;
      soak_tlb_set(0, VIRT_LOW, entry_lo(base), entry_lo(base + 0x1000));
    }
    if (round % 97 == 0)  // a random entry, never read
      soak_tlb_random(0x00600000u + ((round & 0x1F) << 13), entry_lo(0x00280000), entry_lo(0x00281000));

    if (round % 5 == 0) sum ^= soak_fr0_mix(sum, 40);

    // A cartridge transfer now and then, when the PI is free.
    if (round % 64 == 0 && !(mmio_read32(PI_STATUS) & 3)) {
      mmio_write32(PI_DRAM_ADDR, 0x00200000 + ((round & 15) << 12));
      mmio_write32(PI_CART_ADDR, 0x10001000 + ((round & 7) << 9));
      mmio_write32(PI_WR_LEN, 0x100 + ((round & 3) << 8) - 1);
    }
    // A PIF read every few rounds, when no SI transfer runs.
    if (round % 32 == 0 && !soak_counts[6]) {
      soak_counts[6] = 1;
      mmio_write32(SI_DRAM_ADDR, physical(si_block));
      mmio_write32(SI_PIF_RD64B, 0x1FC007C0);
    }
    // An audio buffer whenever the AI has room for one.
    if (!(mmio_read32(AI_STATUS) & 0x80000000u)) {
      uint32_t* buffer = audio[round & 1];
      for (int i = 0; i < 512; i += 64) buffer[i] = sum + (uint32_t)i;
      mmio_write32(AI_DRAM_ADDR, physical(buffer));
      mmio_write32(AI_LEN, 0x800);
    }
    // RDRAM to SP data memory and back.
    mmio_write32(SP_MEM_ADDR, (round & 0x3F) << 4);
    mmio_write32(SP_DRAM_ADDR, 0x00200000 + ((round & 15) << 12));
    mmio_write32(SP_RD_LEN, 0x7F);
    mmio_write32(SP_MEM_ADDR, 0x800 + ((round & 0x3F) << 4));
    mmio_write32(SP_DRAM_ADDR, 0x00220000 + ((round & 15) << 8));
    mmio_write32(SP_WR_LEN, 0x3F);

    rom_detail(0, round);
    rom_detail(1, sum);
    for (int i = 0; i < 5; ++i) rom_detail(2 + (uint32_t)i, soak_counts[i]);
  }
}
