// Shared pieces of the device test programs: register addresses, the count
// register, PI and SI transfers and PIF command blocks.
#pragma once
#include "rom_test.h"

#define MI_MODE 0xA4300000u
#define MI_INTR 0xA4300008u
#define MI_MASK 0xA430000Cu
#define PI_DRAM_ADDR 0xA4600000u
#define PI_CART_ADDR 0xA4600004u
#define PI_RD_LEN 0xA4600008u
#define PI_WR_LEN 0xA460000Cu
#define PI_STATUS 0xA4600010u
#define SI_DRAM_ADDR 0xA4800000u
#define SI_PIF_RD64B 0xA4800004u
#define SI_PIF_WR64B 0xA4800010u
#define SI_STATUS 0xA4800018u
#define PIF_RAM_ADDR 0x1FC007C0u
#define FLASH_STATUS 0xA8000000u
#define FLASH_COMMAND 0xA8010000u

#define MI_SI 0x02u
#define MI_PI 0x10u

// Scratch buffers in uncached RDRAM, away from the program and the stack.
#define BUF_A 0xA0200000u
#define BUF_B 0xA0201000u

// Assembly helpers (devices_asm.s).
uint32_t read_count(void);
uint32_t read_status(void);
void write_status(uint32_t value);
uint32_t read_cause(void);
// Puts a jump to the interrupt handler at the general exception vector.
// The handler counts interrupts in HANDLED (and keeps the Cause it saw in
// HANDLED_CAUSE), acknowledges the SI and PI interrupts and returns.
void install_handler(void);
#define HANDLED 0xA0310000u
#define HANDLED_CAUSE 0xA0310004u

static inline void pi_wait(void) {
  while (mmio_read32(PI_STATUS) & 3) {
  }
}

// PI transfers between uncached RDRAM and the cartridge bus; each waits
// for the end and acknowledges the interrupt.
static inline void pi_to_rdram(uint32_t dram, uint32_t cart, uint32_t length) {
  pi_wait();
  mmio_write32(PI_DRAM_ADDR, physical((void*)(uintptr_t)dram));
  mmio_write32(PI_CART_ADDR, cart);
  mmio_write32(PI_WR_LEN, length - 1);
  pi_wait();
  mmio_write32(PI_STATUS, 2);
}
static inline void pi_to_cart(uint32_t dram, uint32_t cart, uint32_t length) {
  pi_wait();
  mmio_write32(PI_DRAM_ADDR, physical((void*)(uintptr_t)dram));
  mmio_write32(PI_CART_ADDR, cart);
  mmio_write32(PI_RD_LEN, length - 1);
  pi_wait();
  mmio_write32(PI_STATUS, 2);
}

static inline void si_wait(void) {
  while (!(mmio_read32(SI_STATUS) & 0x1000)) {
  }
  mmio_write32(SI_STATUS, 0);
}

// Sends the 64-byte block at `block` (uncached) to PIF RAM, named by
// `pif_ram` in the SI address registers, and reads the answers back into
// the same place.
static inline void pif_exchange_at(uint8_t* block, uint32_t pif_ram) {
  mmio_write32(SI_DRAM_ADDR, physical(block));
  mmio_write32(SI_PIF_WR64B, pif_ram);
  si_wait();
  mmio_write32(SI_DRAM_ADDR, physical(block));
  mmio_write32(SI_PIF_RD64B, pif_ram);
  si_wait();
}
static inline void pif_exchange(uint8_t* block) { pif_exchange_at(block, PIF_RAM_ADDR); }

static inline uint8_t* uncached(uint32_t addr) { return (uint8_t*)(uintptr_t)addr; }
