/*
 * Turns TLB writes into direct page lookups: an entry is assembled from the COP0 registers and its
 * even and odd ranges are expanded into one table slot per 4 KB page. A write keeps a fixed order:
 * old pages out, entry filled, new pages in. For the block cores it also checksums the RDRAM
 * behind valid code on the way out and compares on the way in, so unchanged pages become valid
 * again. Read and probe work on the entries, not the tables.
 */
#include "core/r4300/tlb.h"

#include <zlib.h>

#include <cstring>

#include "core/events/events.h"
#include "core/r4300/state.h"
#include "memory/memory.h"
#include "recompiler/records.h"

namespace {

constexpr uint32_t kLutEntries = 0x100000;

uint32_t entry_lo(uint32_t pfn, uint8_t c, uint8_t d, uint8_t v, uint8_t g) {
  return (pfn << 6) | (uint32_t(c) << 3) | (uint32_t(d) << 2) | (uint32_t(v) << 1) | g;
}

void clear_pages(uint32_t start, uint32_t end, bool write_too) {
  uint32_t p = start >> 12;
  for (uint32_t n = tlb_page_count(start, end); n; --n, ++p) {
    tlb_lut_r[p] = 0;
    if (write_too) tlb_lut_w[p] = 0;
  }
}

// A range without its D bit fills only the read table and leaves the write slots as they are. With
// start 0x00400000 and phys 0x00200000, page 0x401 gets 0x80201000.
void map_pages(uint32_t start, uint32_t end, uint32_t phys, bool write_too) {
  uint32_t p = start >> 12;
  for (uint32_t n = tlb_page_count(start, end); n; --n, ++p) {
    uint32_t e = 0x80000000 | (phys + ((p << 12) - start));
    tlb_lut_r[p] = e;
    if (write_too) tlb_lut_w[p] = e;
  }
}

// ---- Keeping compiled code consistent (block cores) -----------------------
// A virtual page's code is revalidated only against RDRAM: pages mapped
// elsewhere get checksum 0 and are rebuilt when they run again.

// RDRAM offset of the page a lookup entry points at, or kNotRdram.
constexpr uint32_t kNotRdram = 0xFFFFFFFF;
uint32_t rdram_page_of(uint32_t lut_entry) {
  if (!lut_entry) return kNotRdram;
  uint32_t phys = lut_entry & 0x1FFFF000;
  return phys < kRdramSize ? phys : kNotRdram;
}

uint32_t page_checksum(uint32_t rdram_offset) {
  const Bytef* bytes = reinterpret_cast<const Bytef*>(rdram) + rdram_offset;
  // Seeded with 0, a zero-filled page sums to 0, which also stands for "no checksum", so such a
  // page is not revalidated.
  return uint32_t(adler32(0L, bytes, 0x1000));
}

// Unmapping of one range: every page whose code was valid is marked invalid,
// remembering the checksum of the RDRAM page behind it when that page's own
// code (KSEG0 or KSEG1 view) is still valid.
void clear_pages_keep_code(uint32_t start, uint32_t end, bool write_too) {
  uint32_t p = start >> 12;
  for (uint32_t n = tlb_page_count(start, end); n; --n, ++p) {
    PageBlock* b = blocks[p];
    if (!invalid_code[p]) {
      uint32_t e = tlb_lut_r[p];
      uint32_t kseg0 = (e | 0x80000000) >> 12;
      // Entry 0x80201000 gives KSEG0 page 0x80201 and KSEG1 page 0xA0201. If either is marked
      // invalid, this page is dropped too and ends in the checksum 0 branch below.
      if (!e || invalid_code[kseg0] || invalid_code[kseg0 + 0x20000]) invalid_code[p] = 1;
      if (!invalid_code[p]) {
        uint32_t off = rdram_page_of(e);
        if (b) b->checksum = off == kNotRdram ? 0 : page_checksum(off);
        invalid_code[p] = 1;
      } else if (b) {
        b->checksum = 0;
      }
    } else if (b) {
      b->checksum = 0;
    }
    tlb_lut_r[p] = 0;
    if (write_too) tlb_lut_w[p] = 0;
  }
}

void revalidate_pages(uint32_t start, uint32_t end) {
  uint32_t p = start >> 12;
  for (uint32_t n = tlb_page_count(start, end); n; --n, ++p) {
    PageBlock* b = blocks[p];
    // Checksum 0 means nothing was remembered when the page was unmapped, so it stays invalid.
    if (!b || !b->checksum) continue;
    uint32_t off = rdram_page_of(tlb_lut_r[p]);
    if (off != kNotRdram && b->checksum == page_checksum(off)) invalid_code[p] = 0;
  }
}

}  // namespace

void tlb_write_entry(unsigned i, bool keep_code) {
  const TlbEntry& t = r4300.tlb[i];
  if (keep_code) {
    if (t.v_even) clear_pages_keep_code(t.start_even, t.end_even, t.d_even);
    if (t.v_odd) clear_pages_keep_code(t.start_odd, t.end_odd, t.d_odd);
  } else {
    tlb_unmap_entry(i);
  }
  // Filling overwrites the ranges that unmapping reads, so it must come after it. From here on t,
  // a reference to the live entry, shows the new ranges, and revalidation needs them already
  // mapped because it looks up tlb_lut_r.
  tlb_fill_entry(i);
  tlb_map_entry(i);
  if (keep_code) {
    if (tlb_range_mappable(t.v_even, t.start_even, t.end_even, t.phys_even))
      revalidate_pages(t.start_even, t.end_even);
    if (tlb_range_mappable(t.v_odd, t.start_odd, t.end_odd, t.phys_odd))
      revalidate_pages(t.start_odd, t.end_odd);
  }
}

// The start < end test also rejects a range whose end wrapped past 0xFFFFFFFF.
bool tlb_range_mappable(uint8_t v, uint32_t start, uint32_t end, uint32_t phys) {
  return v && start < end && (start < 0x80000000 || end >= 0xC0000000) && phys < 0x20000000;
}

void tlb_fill_entry(unsigned i) {
  TlbEntry& t = r4300.tlb[i];
  const uint32_t* c = r4300.cop0;
  uint32_t lo0 = c[CP0_ENTRYLO0], lo1 = c[CP0_ENTRYLO1], hi = c[CP0_ENTRYHI];
  t.mask = uint16_t((c[CP0_PAGEMASK] >> 13) & 0xFFF);
  t.vpn2 = hi >> 13;
  t.g = uint8_t(lo0 & lo1 & 1);
  t.asid = uint8_t(hi & 0xFF);
  t.pfn_even = (lo0 >> 6) & 0xFFFFFF;
  t.c_even = uint8_t((lo0 >> 3) & 7);
  t.d_even = uint8_t((lo0 >> 2) & 1);
  t.v_even = uint8_t((lo0 >> 1) & 1);
  t.pfn_odd = (lo1 >> 6) & 0xFFFFFF;
  t.c_odd = uint8_t((lo1 >> 3) & 7);
  t.d_odd = uint8_t((lo1 >> 2) & 1);
  t.v_odd = uint8_t((lo1 >> 1) & 1);
  // Size of each half minus one. PageMask 0x6000 gives mask 3 and span 0x3FFF: with vpn2 << 13 =
  // 0x00400000, even is 0x00400000-0x00403FFF and odd 0x00404000-0x00407FFF.
  uint32_t span = uint32_t(t.mask) * 4096 + 0xFFF;
  t.start_even = t.vpn2 << 13;
  t.end_even = t.start_even + span;
  t.phys_even = t.pfn_even << 12;
  t.start_odd = t.end_even + 1;
  t.end_odd = t.start_odd + span;
  t.phys_odd = t.pfn_odd << 12;
}

void tlb_unmap_entry(unsigned i) {
  const TlbEntry& t = r4300.tlb[i];
  if (t.v_even) clear_pages(t.start_even, t.end_even, t.d_even);
  if (t.v_odd) clear_pages(t.start_odd, t.end_odd, t.d_odd);
}

void tlb_map_entry(unsigned i) {
  const TlbEntry& t = r4300.tlb[i];
  if (tlb_range_mappable(t.v_even, t.start_even, t.end_even, t.phys_even))
    map_pages(t.start_even, t.end_even, t.phys_even, t.d_even);
  if (tlb_range_mappable(t.v_odd, t.start_odd, t.end_odd, t.phys_odd))
    map_pages(t.start_odd, t.end_odd, t.phys_odd, t.d_odd);
}

void tlb_read() {
  const TlbEntry& t = r4300.tlb[r4300.cop0[CP0_INDEX] & 31];
  uint32_t* c = r4300.cop0;
  c[CP0_PAGEMASK] = uint32_t(t.mask) << 13;
  c[CP0_ENTRYHI] = (t.vpn2 << 13) | t.asid;
  // The entry holds one G, the AND of the two written bits, so both registers read back the same G
  // even if they were written differently.
  c[CP0_ENTRYLO0] = entry_lo(t.pfn_even, t.c_even, t.d_even, t.v_even, t.g);
  c[CP0_ENTRYLO1] = entry_lo(t.pfn_odd, t.c_odd, t.d_odd, t.v_odd, t.g);
}

void tlb_probe() {
  uint32_t* c = r4300.cop0;
  uint32_t hi = c[CP0_ENTRYHI];
  // Assume a miss; a match replaces the whole register and so clears bit 31.
  c[CP0_INDEX] |= 0x80000000;
  for (unsigned i = 0; i < 32; ++i) {
    const TlbEntry& t = r4300.tlb[i];
    // Mask bits drop out of the comparison: mask 3 ignores the low two bits of VPN2. V bits play
    // no part, so an invalid entry can match.
    uint32_t keep = ~uint32_t(t.mask);
    if ((t.vpn2 & keep) == ((hi >> 13) & keep) && (t.g || t.asid == (hi & 0xFF))) {
      c[CP0_INDEX] = i;
      return;
    }
  }
}

void tlb_write_index(bool keep_code) { tlb_write_entry(r4300.cop0[CP0_INDEX] & 31, keep_code); }

// Entries below Wired are never picked while Wired is under 32: Wired 8 and count 100 give 8 + (50
// mod 24) = 10. The test also keeps the divisor above zero.
uint32_t tlb_random(uint32_t count) {
  const uint32_t wired = r4300.cop0[CP0_WIRED];
  return wired < 32 ? wired + ((count >> 1) % (32 - wired)) : 31;
}

void tlb_write_random(bool keep_code) {
  sync_count();
  uint32_t* c = r4300.cop0;
  c[CP0_RANDOM] = tlb_random(c[CP0_COUNT]);
  tlb_write_entry(c[CP0_RANDOM], keep_code);
}

bool tlb_entry_covers(uint32_t a) {
  for (const TlbEntry& t : r4300.tlb)
    if ((a >= t.start_even && a <= t.end_even) || (a >= t.start_odd && a <= t.end_odd)) return true;
  return false;
}

void tlb_rebuild_lookup() {
  std::memset(tlb_lut_r, 0, kLutEntries * sizeof(uint32_t));
  std::memset(tlb_lut_w, 0, kLutEntries * sizeof(uint32_t));
  // Where entries overlap, the higher index wins in the read table, but in the write table only if
  // its D bit is set.
  for (unsigned i = 0; i < 32; ++i) tlb_map_entry(i);
}
