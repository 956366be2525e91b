// Handler sets for RCP register pages with side effects.
//
// A device supplies one word-write routine (offset within its page, 4-byte
// aligned, and the 32-bit value) that carries every effect of a word write.
// Narrow writes merge their bytes into a base word (the register, or its
// write latch) and then act as a word write; double-word writes act as a
// word write of the high half at the offset, then of the low half at the
// offset + 4. Reads go through the page's register map.
#pragma once
#include <cstdint>

#include "memory/memory.h"

using RegWordWrite = void (*)(uint32_t offset, uint32_t value);
using RegMergeBase = uint32_t (*)(uint32_t offset);

// Replaces the byte / half-word at addr (console byte order inside the
// big-endian register) in base.
inline uint32_t merge_byte(uint32_t base, uint32_t addr, uint8_t v) {
  const unsigned shift = (3 - (addr & 3)) * 8;
  return (base & ~(0xFFu << shift)) | (uint32_t(v) << shift);
}
inline uint32_t merge_half(uint32_t base, uint32_t addr, uint16_t v) {
  const unsigned shift = (2 - (addr & 2)) * 8;
  return (base & ~(0xFFFFu << shift)) | (uint32_t(v) << shift);
}
// The byte / half-word at addr taken from a register value.
inline uint8_t pick_byte(uint64_t word, uint32_t addr) {
  return uint8_t(word >> ((3 - (addr & 3)) * 8));
}
inline uint16_t pick_half(uint64_t word, uint32_t addr) {
  return uint16_t(word >> ((2 - (addr & 2)) * 8));
}

inline uint32_t page_offset() { return address & 0xFFFC; }

template <uint32_t*** Map, RegWordWrite Write, RegMergeBase Base>
struct RegisterPage {
  static void write8() {
    const uint32_t off = page_offset();
    Write(off, merge_byte(Base(off), address, wbyte));
  }
  static void write16() {
    const uint32_t off = page_offset();
    Write(off, merge_half(Base(off), address, whword));
  }
  static void write32() { Write(page_offset(), wword); }
  static void write64() {
    const uint32_t off = page_offset();
    const uint64_t v = wdword;
    Write(off, uint32_t(v >> 32));
    Write((off + 4) & 0xFFFF, uint32_t(v));
  }
  static void read8() { *rdword = reg_read(*Map, 1); }
  static void read16() { *rdword = reg_read(*Map, 2); }
  static void read32() { *rdword = reg_read(*Map, 4); }
  static void read64() { *rdword = reg_read(*Map, 8); }
  static constexpr DeviceHandlers handlers = {read8,  read16,  read32,  read64,
                                              write8, write16, write32, write64};
};

// The register cell the map gives for an offset (the shared scratch word
// for offsets without a register).
inline uint32_t& map_cell(uint32_t** map, uint32_t offset) { return *map[offset & 0xFFFC]; }

// One flag driven by a (clear, set) bit pair of a written value; the clear
// is applied first, so a value with both bits sets the flag.
inline void apply_flag_pair(uint8_t& flag, uint32_t value, uint32_t clear_bit, uint32_t set_bit) {
  if (value & clear_bit) flag = 0;
  if (value & set_bit) flag = 1;
}
