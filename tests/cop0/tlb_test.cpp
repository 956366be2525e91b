// TLB writes and their effect on the page lookup tables, probe, read and
// the page checksums of the block cores.
#include <zlib.h>

#include <cstring>
#include <vector>

#include "cop0_fixture.h"
#include "core/r4300/tlb.h"
#include "memory/memory.h"
#include "recompiler/records.h"

namespace {

constexpr uint32_t V = 2, D = 4, G = 1;
uint32_t lo(uint32_t phys, uint32_t flags) { return ((phys >> 12) << 6) | flags; }

class Tlb : public Cop0Test {
 protected:
  // Load the entry registers and run TLBWI for index i.
  void write_entry(unsigned i, uint32_t entry_hi, uint32_t lo0, uint32_t lo1, uint32_t page_mask = 0) {
    cp0(CP0_INDEX) = i;
    cp0(CP0_ENTRYHI) = entry_hi;
    cp0(CP0_ENTRYLO0) = lo0;
    cp0(CP0_ENTRYLO1) = lo1;
    cp0(CP0_PAGEMASK) = page_mask;
    run(tlbop(2));
  }
  uint32_t r(uint32_t va) const { return tlb_lut_r[va >> 12]; }
  uint32_t w(uint32_t va) const { return tlb_lut_w[va >> 12]; }
};

TEST_F(Tlb, EvenAndOddPagesOfAFourKilobyteEntry) {
  write_entry(3, 0x00010000 | 5, lo(0x100000, V | D), lo(0x200000, V));
  EXPECT_EQ(r4300.interp_addr, 0x80001004u);
  EXPECT_EQ(r(0x10000), 0x80100000u);
  EXPECT_EQ(w(0x10000), 0x80100000u);
  EXPECT_EQ(r(0x11000), 0x80200000u);
  EXPECT_EQ(w(0x11000), 0u);  // odd page not dirty: read-only
  EXPECT_EQ(r(0x0F000), 0u);
  EXPECT_EQ(r(0x12000), 0u);

  EXPECT_EQ(translate_address(TLB_LOAD, 0x10ABC), 0x80100ABCu);
  EXPECT_EQ(translate_address(TLB_FETCH, 0x11FFC), 0x80200FFCu);
  // The tables do not look at the ASID: another current ASID translates the same.
  cp0(CP0_ENTRYHI) = 0x77;
  EXPECT_EQ(translate_address(TLB_LOAD, 0x10000), 0x80100000u);
  // A store to the read-only page misses.
  r4300.interp_addr = 0x80001004;
  EXPECT_EQ(translate_address(TLB_STORE, 0x11010), 0u);
  EXPECT_EQ(cp0(CP0_CAUSE), 12u);
  EXPECT_EQ(cp0(CP0_BADVADDR), 0x11010u);
}

TEST_F(Tlb, PageMasksSetThePageSize) {
  const uint32_t base = 0x04000000, odd_phys = 0x01000000;
  for (uint32_t pm : {0x0u, 0x6000u, 0x1E000u, 0x7E000u, 0x1FE000u, 0x7FE000u, 0x1FFE000u}) {
    SetUp();
    write_entry(0, base, lo(0, V | D), lo(odd_phys, V | D), pm);
    uint32_t size = (pm >> 13) * 4096 + 4096;
    SCOPED_TRACE(testing::Message() << "page size " << std::hex << size);
    EXPECT_EQ(r(base - 0x1000), 0u);
    EXPECT_EQ(r(base), 0x80000000u);
    EXPECT_EQ(r(base + size - 0x1000), 0x80000000u + size - 0x1000);
    EXPECT_EQ(r(base + size), 0x80000000u | odd_phys);
    EXPECT_EQ(w(base + 2 * size - 0x1000), (0x80000000u | odd_phys) + size - 0x1000);
    EXPECT_EQ(r(base + 2 * size), 0u);
    EXPECT_EQ(translate_address(TLB_LOAD, base + size + 0x123), (0x80000000u | odd_phys) + 0x123);
  }
}

TEST_F(Tlb, RewritingAnEntryUnmapsItsOldPages) {
  write_entry(1, 0x00010000, lo(0x100000, V | D), lo(0x101000, V | D));
  write_entry(2, 0x00010000, lo(0x300000, V), 0);  // read-only view of the same page
  EXPECT_EQ(r(0x10000), 0x80300000u);
  EXPECT_EQ(w(0x10000), 0x80100000u);

  write_entry(2, 0x00050000, lo(0x400000, V | D), 0);
  EXPECT_EQ(r(0x10000), 0u);            // cleared with the old read-only page
  EXPECT_EQ(w(0x10000), 0x80100000u);   // not dirty: its write entries were never its own
  EXPECT_EQ(r(0x50000), 0x80400000u);

  write_entry(1, 0x00060000, 0, 0);
  EXPECT_EQ(w(0x10000), 0u);
  EXPECT_EQ(r(0x11000), 0u);
  EXPECT_EQ(r(0x60000), 0u);  // invalid halves map nothing
}

TEST_F(Tlb, RangesThatAreNeverMapped) {
  struct Case {
    const char* what;
    uint32_t hi, lo0, lo1, page;
  } cases[] = {
      {"even invalid", 0x00010000, lo(0x100000, D), lo(0x200000, V), 0x10000},
      {"wholly in KSEG0", 0x80000000, lo(0x100000, V | D), lo(0x200000, V | D), 0x80000000},
      {"wholly in KSEG1", 0xA0010000, lo(0x100000, V | D), lo(0x200000, V | D), 0xA0011000},
      {"physical page at 0x20000000", 0x00010000, lo(0x20000000, V | D), 0, 0x10000},
  };
  for (const Case& c : cases) {
    SetUp();
    write_entry(0, c.hi, c.lo0, c.lo1);
    EXPECT_EQ(r(c.page), 0u) << c.what;
    EXPECT_EQ(w(c.page), 0u) << c.what;
  }
}

TEST_F(Tlb, EntriesAtTheTopOfTheAddressSpace) {
  write_entry(0, 0xFFFFE000, lo(0x100000, V | D), lo(0x200000, V | D));
  EXPECT_EQ(r(0xFFFFE000), 0x80100000u);
  EXPECT_EQ(r(0xFFFFF000), 0x80200000u);
  // 16 MB pages up to 0xFFFFFFFF, rewritten: both loops end at the last page.
  write_entry(0, 0xFE000000, lo(0, V | D), lo(0x01000000, V | D), 0x1FFE000);
  EXPECT_EQ(r(0xFFFFE000), 0x81FFE000u);
  EXPECT_EQ(r(0xFFFFF000), 0x81FFF000u);
  EXPECT_EQ(r(0xFE000000), 0x80000000u);
  // An even range that runs past 0xFFFFFFFF is empty; the odd one wraps to
  // low addresses.
  write_entry(0, 0xFFFFE000, lo(0, V | D), lo(0x01000000, V | D), 0x1FFE000);
  EXPECT_EQ(r(0xFF000000), 0u);
  EXPECT_EQ(r(0xFFFFE000), 0u);
  EXPECT_EQ(r(0x00FFE000), 0x81000000u);
}

TEST_F(Tlb, ProbeMatchesVpnUnderTheMaskAndAsidOrGlobal) {
  write_entry(2, 0x00400000 | 5, lo(0x1000, V), lo(0x2000, V));
  write_entry(3, 0x00400000 | 5, lo(0x3000, V), lo(0x4000, V));          // same: 2 wins
  write_entry(4, 0x00800000 | 9, lo(0x1000, V | G), lo(0x2000, V | G));  // global
  write_entry(6, 0x01000000 | 1, lo(0x1000, V), lo(0x2000, V), 0x6000);   // 16 KB pages
  write_entry(7, 0x02000000 | 1, lo(0x1000, V | G), lo(0x2000, V));       // g only in one half: not global
  struct Case {
    uint32_t entry_hi, index;
  } cases[] = {
      {0x00400005, 2}, {0x00400006, 0x8000001F}, {0x00800000, 4}, {0x008000FF, 4},
      {0x01006001, 6}, {0x01008001, 0x8000001F}, {0x02000002, 0x8000001F}, {0x02000001, 7},
  };
  for (const Case& c : cases) {
    cp0(CP0_INDEX) = 0x1F;
    cp0(CP0_ENTRYHI) = c.entry_hi;
    run(tlbop(8));
    EXPECT_EQ(cp0(CP0_INDEX), c.index) << std::hex << c.entry_hi;
  }
}

TEST_F(Tlb, ReadGivesBackTheEntry) {
  uint32_t lo0 = (0x12345u << 6) | (3u << 3) | D | V | G;
  uint32_t lo1 = (0x54321u << 6) | (2u << 3) | V;
  write_entry(9, 0x12346000 | 0x42, lo0, lo1, 0x1E000);
  cp0(CP0_ENTRYHI) = cp0(CP0_ENTRYLO0) = cp0(CP0_ENTRYLO1) = cp0(CP0_PAGEMASK) = 0;
  cp0(CP0_INDEX) = 0x80000000 | 41;  // AND 31: entry 9
  run(tlbop(1));
  EXPECT_EQ(cp0(CP0_PAGEMASK), 0x1E000u);
  EXPECT_EQ(cp0(CP0_ENTRYHI), 0x12346042u);
  EXPECT_EQ(cp0(CP0_ENTRYLO0), lo0 & ~G);  // global only when both halves say so
  EXPECT_EQ(cp0(CP0_ENTRYLO1), lo1);
}

TEST_F(Tlb, WriteRandomAndIndexStayInsideTheTable) {
  struct Case {
    uint32_t wired, count, entry;
  } cases[] = {{4, 1000, 28}, {0, 63, 31}, {31, 12345, 31}, {32, 7, 31}, {0xFFFFFFFF, 7, 31}};
  for (const Case& c : cases) {
    SetUp();
    cp0(CP0_WIRED) = c.wired;
    cp0(CP0_COUNT) = c.count;
    cp0(CP0_ENTRYHI) = 0x00700000;
    cp0(CP0_ENTRYLO0) = lo(0x5000, V);
    run(tlbop(6));
    EXPECT_EQ(cp0(CP0_RANDOM), c.entry) << c.wired;
    EXPECT_EQ(r4300.tlb[c.entry].vpn2, 0x00700000u >> 13) << c.wired;
  }
  // TLBWR charges the count before choosing.
  SetUp();
  cp0(CP0_WIRED) = 0;
  r4300.interp_addr = 0x80001008;
  run(tlbop(6));
  EXPECT_EQ(cp0(CP0_COUNT), 4u);
  EXPECT_EQ(cp0(CP0_RANDOM), 2u);

  // An Index above 31 has stopped the run; a TLBWI still in flight writes
  // entry Index AND 31.
  testing::internal::CaptureStdout();
  write(CP0_INDEX, 40);
  testing::internal::GetCapturedStdout();
  cp0(CP0_ENTRYHI) = 0x00900000;
  run(tlbop(2));
  EXPECT_EQ(r4300.tlb[8].vpn2, 0x00900000u >> 13);
}

TEST_F(Tlb, RebuildLookupMapsEveryEntryAgain) {
  write_entry(0, 0x00010000, lo(0x100000, V | D), lo(0x200000, V));
  write_entry(5, 0x50000000, lo(0x300000, V), lo(0x400000, V | D));
  std::vector<uint32_t> want_r(tlb_lut_r, tlb_lut_r + 0x100000), want_w(tlb_lut_w, tlb_lut_w + 0x100000);
  tlb_lut_r[0x10] = 0x80FFF000;
  tlb_lut_w[0x50001] = 0;
  tlb_lut_r[0xC0000] = 0x80123000;
  tlb_rebuild_lookup();
  EXPECT_EQ(std::memcmp(tlb_lut_r, want_r.data(), 0x400000), 0);
  EXPECT_EQ(std::memcmp(tlb_lut_w, want_w.data(), 0x400000), 0);
}

// Block cores: unmapping remembers the checksum of the RDRAM behind a page
// with valid code, and mapping the page onto the same bytes revalidates it.
class TlbCode : public Tlb {
 protected:
  void SetUp() override {
    Tlb::SetUp();
    std::memset(invalid_code, 1, 0x100000);
    std::memset(blocks, 0, 0x100000 * sizeof(PageBlock*));
    std::memset(rdram, 0, kRdramSize);
    for (uint32_t i = 0; i < 1024; ++i) rdram[(0x100000 >> 2) + i] = i * 0x9E3779B9u;
    block = {};
    blocks[0x10] = &block;
  }
  void TearDown() override {
    blocks[0x10] = nullptr;
    Tlb::TearDown();
  }
  void cached_write(unsigned i, uint32_t hi, uint32_t lo0) {
    cp0(CP0_ENTRYHI) = hi;
    cp0(CP0_ENTRYLO0) = lo0;
    cp0(CP0_ENTRYLO1) = 0;
    cp0(CP0_PAGEMASK) = 0;
    tlb_write_entry(i, true);
  }
  // Page 0x10 mapped onto RDRAM 0x100000 with valid code.
  void map_compiled() {
    cached_write(0, 0x00010000, lo(0x100000, V | D));
    invalid_code[0x10] = 0;
    invalid_code[0x80100] = invalid_code[0xA0100] = 0;
  }
  PageBlock block;
};

TEST_F(TlbCode, UnchangedRdramKeepsTheCode) {
  map_compiled();
  cached_write(0, 0x00020000, lo(0x100000, V | D));  // unmapped elsewhere
  EXPECT_EQ(invalid_code[0x10], 1);
  EXPECT_EQ(block.checksum, uint32_t(adler32(0, reinterpret_cast<const Bytef*>(rdram) + 0x100000, 4096)));
  EXPECT_NE(block.checksum, 0u);
  EXPECT_EQ(r(0x10000), 0u);
  cached_write(0, 0x00010000, lo(0x100000, V | D));
  EXPECT_EQ(invalid_code[0x10], 0);
}

TEST_F(TlbCode, ChangedOrInvalidPagesAreRebuilt) {
  // RDRAM changed while unmapped.
  map_compiled();
  cached_write(0, 0x00020000, 0);
  rdram[(0x100000 >> 2) + 7] ^= 1;
  cached_write(0, 0x00010000, lo(0x100000, V | D));
  EXPECT_EQ(invalid_code[0x10], 1);

  // Mapped again onto another physical page.
  SetUp();
  map_compiled();
  cached_write(0, 0x00020000, 0);
  cached_write(0, 0x00010000, lo(0x101000, V | D));
  EXPECT_EQ(invalid_code[0x10], 1);

  // The physical page's own code (KSEG1 view) is invalid: no checksum kept.
  SetUp();
  map_compiled();
  invalid_code[0xA0100] = 1;
  cached_write(0, 0x00020000, 0);
  EXPECT_EQ(invalid_code[0x10], 1);
  EXPECT_EQ(block.checksum, 0u);

  // Already invalid: the old checksum is forgotten.
  SetUp();
  map_compiled();
  invalid_code[0x10] = 1;
  block.checksum = 0x1234;
  cached_write(0, 0x00020000, 0);
  EXPECT_EQ(block.checksum, 0u);
}

TEST_F(TlbCode, PagesBeyondRdramGetNoChecksum) {
  // Mapped, but above the 8 MB of RDRAM: never read, never revalidated.
  cached_write(0, 0x00010000, lo(0x00800000, V | D));
  EXPECT_EQ(r(0x10000), 0x80800000u);
  invalid_code[0x10] = 0;
  invalid_code[0x80800] = invalid_code[0xA0800] = 0;
  block.checksum = 0x1234;
  cached_write(0, 0x00020000, 0);
  EXPECT_EQ(invalid_code[0x10], 1);
  EXPECT_EQ(block.checksum, 0u);
  cached_write(0, 0x00010000, lo(0x00800000, V | D));
  EXPECT_EQ(invalid_code[0x10], 1);
}

}  // namespace
