// Test-ROM conventions for C programs.
//
// The runtime's _start clears .bss, sets up the stack and the FPU (CU1, FR)
// and calls main(). main() returns 0 when every case passed, N > 0 when case
// N failed; the runtime then stores the verdict (GPR 30 = -1 or N, result
// word 1), writes "DONE" into result word 0 and spins. rom_fail* end the test
// at once from anywhere.
#pragma once
#include <stddef.h>
#include <stdint.h>

#define ROM_RESULT_ADDR 0xA0300000u  // result area, uncached
#define ROM_DONE_WORD 0x444F4E45u    // "DONE"

// ---- Memory-mapped registers ---------------------------------------------
static inline uint32_t mmio_read32(uint32_t addr) {
  return *(volatile uint32_t*)(uintptr_t)addr;
}
static inline void mmio_write32(uint32_t addr, uint32_t value) {
  *(volatile uint32_t*)(uintptr_t)addr = value;
}
static inline uint8_t mmio_read8(uint32_t addr) {
  return *(volatile uint8_t*)(uintptr_t)addr;
}
static inline void mmio_write8(uint32_t addr, uint8_t value) {
  *(volatile uint8_t*)(uintptr_t)addr = value;
}

// Uncached (KSEG1) and cached (KSEG0) views of a physical address.
static inline uint32_t kseg1(uint32_t phys) { return phys | 0xA0000000u; }
static inline uint32_t kseg0(uint32_t phys) { return phys | 0x80000000u; }
static inline uint32_t physical(const volatile void* p) {
  return (uint32_t)(uintptr_t)p & 0x1FFFFFFFu;
}

// ---- Result area -----------------------------------------------------------
// Detail word i of the result area (word 2 + i).
static inline void rom_detail(uint32_t i, uint32_t value) {
  mmio_write32(ROM_RESULT_ADDR + 8u + 4u * i, value);
}

// Stores the verdict (-1 = pass, N = case N failed) and DONE, then spins.
__attribute__((noreturn)) void rom_finish(int32_t verdict);
__attribute__((noreturn)) static inline void rom_pass(void) { rom_finish(-1); }
__attribute__((noreturn)) static inline void rom_fail(int32_t n) { rom_finish(n); }
// Case n failed with these values: detail words 0-1 = actual (high, low),
// words 2-3 = expected.
__attribute__((noreturn)) void rom_fail_values(int32_t n, uint64_t actual, uint64_t expected);

#define ROM_EXPECT(n, actual, expected)                    \
  do {                                                     \
    uint64_t rom_a_ = (uint64_t)(actual);                  \
    uint64_t rom_e_ = (uint64_t)(expected);                \
    if (rom_a_ != rom_e_) rom_fail_values((n), rom_a_, rom_e_); \
  } while (0)

// ---- No libc: the few functions the compiler may call itself -----------------
void* memset(void* dst, int c, size_t n);
void* memcpy(void* dst, const void* src, size_t n);
void* memmove(void* dst, const void* src, size_t n);
int memcmp(const void* a, const void* b, size_t n);

int main(void);
