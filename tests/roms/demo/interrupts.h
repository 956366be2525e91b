// The VI and SI interrupts of interrupts.s, for C programs that link it:
// the handler counts VIs in demo_vi_ticks and sets demo_si_done when an SI
// transfer has finished, acknowledging both. The program defines the two
// words.
#pragma once
#include "rom_test.h"

extern const uint32_t demo_vector[], demo_vector_end[];
extern volatile uint32_t demo_vi_ticks;
extern volatile uint32_t demo_si_done;

#define DEMO_MI_INTR_MASK 0xA430000Cu
#define DEMO_SI_DRAM_ADDR 0xA4800000u
#define DEMO_SI_STATUS 0xA4800018u
#define DEMO_PIF_RAM_PHYS 0x1FC007C0u

// Installs the handler at the general exception vector and takes the VI
// and SI interrupts from here on.
static inline void interrupts_init(void) {
  memcpy((void*)(uintptr_t)0x80000180u, demo_vector,
         (uintptr_t)demo_vector_end - (uintptr_t)demo_vector);
  mmio_write32(DEMO_MI_INTR_MASK, 0x88u);  // set the SI and VI masks
  uint32_t status;
  __asm__ volatile("mfc0 %0, $12" : "=r"(status));
  status |= 0x401u;  // IE, and IP2 (the RCP) unmasked
  __asm__ volatile("mtc0 %0, $12\n\tnop" : : "r"(status));
}

static inline void wait_vi(void) {
  const uint32_t t = demo_vi_ticks;
  while (demo_vi_ticks == t) {
  }
}

// One SI DMA between `block` (64 bytes) and PIF RAM; waits until the SI is
// idle, then for its interrupt.
static inline void si_transfer(uint32_t reg, const volatile void* block) {
  while (mmio_read32(DEMO_SI_STATUS) & 3u) {
  }
  demo_si_done = 0;
  mmio_write32(DEMO_SI_DRAM_ADDR, physical(block));
  mmio_write32(reg, DEMO_PIF_RAM_PHYS);
  while (!demo_si_done) {
  }
}
