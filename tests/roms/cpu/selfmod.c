// Self-modifying code: every core must run the instructions memory holds
// at the moment they are fetched, however it keeps decoded code. Routines
// are built as words in RDRAM and called; then their words are changed
// by a store, by a store through the other KSEG view, by PI DMA from the
// cartridge, or by the routine itself ahead of where it runs, and called
// again. A branch in the last word of a page has its delay slot in the
// next page, which is changed too.
//
// (On the console the caches would need writing back and invalidating
// between the store and the call; the emulated machine has no caches.)
#include "devices.h"
#include "rom_test.h"

#define ADDIU(rt, rs, imm) ((9u << 26) | ((rs) << 21) | ((rt) << 16) | ((imm) & 0xFFFFu))
#define SW(rt, off, base) ((43u << 26) | ((base) << 21) | ((rt) << 16) | ((off) & 0xFFFFu))
#define JR_RA 0x03E00008u
#define NOP 0u

typedef int (*routine)(uint32_t a0, uint32_t a1);

static inline void put(uint32_t addr, uint32_t word) { mmio_write32(addr, word); }
static inline int call(uint32_t addr, uint32_t a0, uint32_t a1) {
  return ((routine)(uintptr_t)addr)(a0, a1);
}

// Returns 33, sent over the routine at A by PI DMA from the cartridge.
static const uint32_t dma_code[4] __attribute__((aligned(8))) = {ADDIU(2, 0, 33), JR_RA, NOP, NOP};

// The cartridge address of a word of the program (the boot stub copies the
// program from cartridge 0x10001000 to RDRAM 0x00000400).
static uint32_t cart_address(const void* p) {
  return 0x10001000u + (physical(p) - 0x400u);
}

int main(void) {
  const uint32_t A = 0x80200000u;  // written, then overwritten
  const uint32_t B = 0x80201000u;  // changes itself ahead of where it runs
  const uint32_t C = 0x80202000u;  // shares its page with data
  const uint32_t D = 0x80203FF8u;  // branch in the page's last word

  // 1-2: written, run, written again, run again.
  put(A + 0, ADDIU(2, 0, 11));
  put(A + 4, JR_RA);
  put(A + 8, NOP);
  ROM_EXPECT(1, call(A, 0, 0), 11);
  put(A + 0, ADDIU(2, 0, 22));
  ROM_EXPECT(2, call(A, 0, 0), 22);

  // 3: overwritten by PI DMA.
  pi_to_rdram(A, cart_address(dma_code), sizeof dma_code);
  ROM_EXPECT(3, call(A, 0, 0), 33);

  // 4-6: stored through KSEG1, run through KSEG0; run through KSEG1, then
  // stored through KSEG0 and run through KSEG1 again.
  put(A + 0x20000000u, ADDIU(2, 0, 44));
  ROM_EXPECT(4, call(A, 0, 0), 44);
  ROM_EXPECT(5, call(A + 0x20000000u, 0, 0), 44);
  put(A, ADDIU(2, 0, 55));
  ROM_EXPECT(6, call(A + 0x20000000u, 0, 0), 55);

  // 7-8: the routine stores a0 over its own fourth instruction (the address
  // in a1) before it gets there.
  put(B + 0, SW(4, 0, 5));
  put(B + 4, NOP);
  put(B + 8, NOP);
  put(B + 12, ADDIU(2, 0, 1));
  put(B + 16, JR_RA);
  put(B + 20, NOP);
  ROM_EXPECT(7, call(B, ADDIU(2, 0, 5), B + 12), 5);
  ROM_EXPECT(8, call(B, ADDIU(2, 0, 9), B + 12), 9);

  // 9-10: a data store into the page of running code leaves the code as it
  // was and the data as stored.
  put(C + 0, ADDIU(2, 0, 66));
  put(C + 4, JR_RA);
  put(C + 8, NOP);
  ROM_EXPECT(9, call(C, 0, 0), 66);
  put(C + 0x800, 0x12345678u);
  ROM_EXPECT(10, call(C, 0, 0) + (mmio_read32(C + 0x800) == 0x12345678u), 67);

  // 11-12: JR in the last word of a page, its delay slot the next page's
  // first word; then that word is changed.
  put(D + 0, ADDIU(2, 0, 3));
  put(D + 4, JR_RA);
  put(D + 8, ADDIU(2, 2, 4));
  ROM_EXPECT(11, call(D, 0, 0), 7);
  put(D + 8, ADDIU(2, 2, 40));
  ROM_EXPECT(12, call(D, 0, 0), 43);
  return 0;
}
