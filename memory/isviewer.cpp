/*
 * Serves one 64 KB cartridge page. A handler asks area_offset whether the access falls in the
 * debug area, which is a word array, and otherwise falls back to the ROM or to nothing. Writing
 * the length register prints the buffer during that same write, so the text has to be stored
 * first.
 */
#include "memory/isviewer.h"

#include <cstdio>
#include <cstring>

namespace {

// Held as host words like the ROM image, so byte and half-word accesses
// use the same XOR rules.
uint32_t area[kIsViewerAreaSize / 4];

// The access's offset in the area aligned down to its width, or -1 when it
// lies outside the area.
int64_t area_offset(uint32_t width) {
  // A 4-byte access at 0x16 is aligned to 0x14.
  const uint32_t off = (address & 0xFFFF) & ~(width - 1);
  return off + width <= kIsViewerAreaSize ? int64_t(off) : -1;
}

// 0x13FF - 0x1000 is 0x3FF, so the ROM must have at least 0x400 pages of 64 KB, which is 64 MB.
bool page_in_rom() { return kIsViewerPage - 0x1000 < (rom_size >> 16); }
uint32_t rom_offset() { return address & 0x3FFFFFF; }

void print_buffer(uint32_t length) {
  // The running program chooses the length, so it is cut to the size of text.
  if (length > kIsViewerBufferSize) length = kIsViewerBufferSize;
  char text[kIsViewerBufferSize];
  for (uint32_t i = 0; i < length; ++i) text[i] = char(load8(area, kIsViewerBuffer + i));
  std::fwrite(text, 1, length, stdout);
  std::fflush(stdout);
}

void read8() {
  const int64_t off = area_offset(1);
  if (off >= 0) *rdword = load8(area, uint32_t(off));
  else *rdword = page_in_rom() ? load8(rom, rom_offset()) : 0;
}
void read16() {
  const int64_t off = area_offset(2);
  if (off >= 0) *rdword = load16(area, uint32_t(off));
  else *rdword = page_in_rom() ? load16(rom, rom_offset()) : 0;
}
void read32() {
  const int64_t off = area_offset(4);
  if (off >= 0) {
    *rdword = load32(area, uint32_t(off));
  } else if (!page_in_rom()) {
    *rdword = 0;
  } else if (rom_write_latch) {
    *rdword = rom_write_latch;
    // The latched word answers one read; the next sees the ROM again.
    rom_write_latch = 0;
  } else {
    *rdword = load32(rom, rom_offset() & ~3u);
  }
}
void read64() {
  const int64_t off = area_offset(8);
  if (off >= 0) *rdword = load64(area, uint32_t(off));
  else *rdword = page_in_rom() ? load64(rom, rom_offset() & ~7u) : 0;
}

void write8() {
  const int64_t off = area_offset(1);
  if (off >= 0) store8(area, uint32_t(off), wbyte);
}
void write16() {
  const int64_t off = area_offset(2);
  if (off >= 0) store16(area, uint32_t(off), whword);
}
void write32() {
  const int64_t off = area_offset(4);
  if (off >= 0) {
    store32(area, uint32_t(off), wword);
    // Only this path prints: a 64-bit write at 0x10 also stores the length word, but silently.
    if (off == kIsViewerLength) print_buffer(wword);
  } else if (page_in_rom() && (address >> 16) == 0xA000 + kIsViewerPage) {
    rom_write_latch = wword;  // the ROM write latch of the uncached ROM pages
  }
}
void write64() {
  const int64_t off = area_offset(8);
  if (off >= 0) store64(area, uint32_t(off), wdword);
}

}  // namespace

void isviewer_reset() { std::memset(area, 0, sizeof area); }

const DeviceHandlers isviewer_handlers = {read8,  read16,  read32,  read64,
                                          write8, write16, write32, write64};
