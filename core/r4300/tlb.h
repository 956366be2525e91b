// The translation lookaside buffer: the 32 entries of the processor state
// and the two page lookup tables (tlb_lut_r / tlb_lut_w, state.h) through
// which every TLB-mapped access is translated without searching the
// entries.
#pragma once
#include <cstdint>

// Fill entry i from PageMask, EntryHi, EntryLo0 and EntryLo1 and update the
// lookup tables: the old pages are unmapped, the new ones mapped.
//   keep_code = false: the pure interpreter's write (entries and tables only);
//   keep_code = true:  the block cores' write, which also marks the virtual
//                      pages it unmaps invalid and remembers the Adler-32
//                      checksum of the RDRAM behind them, so that a page
//                      mapped again onto unchanged RDRAM keeps its code.
void tlb_write_entry(unsigned i, bool keep_code);

// TLBR: load PageMask, EntryHi, EntryLo0/1 from entry Index AND 31.
void tlb_read();
// TLBP: Index = the first matching entry, or bit 31 set when none matches.
void tlb_probe();
// TLBWI: write entry Index AND 31.
void tlb_write_index(bool keep_code);
// TLBWR: sync_count, Random = tlb_random(Count), then write entry Random.
void tlb_write_random(bool keep_code);
// The Random register for a count: Wired + ((count >> 1) mod (32 - Wired)).
// With Wired >= 32 there is no random range: 31. MFC0 Random reads the
// same value for the count up to the current instruction, so a read and a
// TLBWR at one point agree.
uint32_t tlb_random(uint32_t count);

// True when address lies in the even or odd range of any entry, valid or
// not, whatever its ASID (selects the general vector for a TLB miss).
bool tlb_entry_covers(uint32_t address);

// Clear both lookup tables and map all 32 entries again (after a savestate
// load replaced the entries).
void tlb_rebuild_lookup();

// Helpers shared by the two write forms (tlb.cpp, tlb_code.cpp).
void tlb_fill_entry(unsigned i);
void tlb_unmap_entry(unsigned i);
void tlb_map_entry(unsigned i);
// Number of 4 KB pages of the range [start, end] (0 when end < start).
// Loops run over page numbers from start >> 12, so they stay finite at the
// top of the address space.
inline uint32_t tlb_page_count(uint32_t start, uint32_t end) {
  return end < start ? 0 : (end >> 12) - (start >> 12) + 1;
}
// Whether a page range of an entry goes into the lookup tables: valid, not
// empty, not wholly in the unmapped 0x80000000-0xBFFFFFFF segments, and a
// physical page below 0x20000000.
bool tlb_range_mappable(uint8_t v, uint32_t start, uint32_t end, uint32_t phys);
