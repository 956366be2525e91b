#include <gtest/gtest.h>

#include <vector>

#include "core/r4300/state.h"
#include "memory/memory.h"
#include "memory/mi/registers.h"
#include "memory/sp/registers.h"
#include "memory/vi/registers.h"

namespace {

// A ROM image in console byte order: byte i of the cartridge = i & 0xFF,
// with CRC1 set in the header.
class MemoryMap : public ::testing::Test {
 protected:
  void boot(uint32_t size, uint32_t crc1 = 0x12345678) {
    image.assign(size + 0x2000, 0);
    for (uint32_t i = 0; i < size; ++i) image[i] = uint8_t(i);
    image[0x10] = uint8_t(crc1 >> 24);
    image[0x11] = uint8_t(crc1 >> 16);
    image[0x12] = uint8_t(crc1 >> 8);
    image[0x13] = uint8_t(crc1);
    rom = image.data();
    rom_size = size;
    r4300_reset_state();
    ASSERT_EQ(build_memory_map(), 0);
  }
  void TearDown() override {
    rom = nullptr;
    rom_size = 0;
  }
  std::vector<uint8_t> image;
};

TEST_F(MemoryMap, UnmappedWordReadSpecialAddress) {
  boot(0x10000);
  EXPECT_EQ(mem_read(readmem, 0xA5000508), 0xFFFFFFFFu);
  EXPECT_EQ(mem_read(readmem, 0xA5000504), 0u);
  EXPECT_EQ(mem_read(readmemb, 0xA5000508), 0u);
  mem_write32(0xA5000508, 7);  // ignored, no crash
}

TEST_F(MemoryMap, RdramByteOrderAcrossSegmentsAndWidths) {
  boot(0x10000);
  mem_write8(0xA0000000, 0x11);
  mem_write8(0xA0000001, 0x22);
  mem_write8(0xA0000002, 0x33);
  mem_write8(0xA0000003, 0x44);
  EXPECT_EQ(mem_read(readmemb, 0x80000003), 0x44u);
  EXPECT_EQ(mem_read(readmem, 0x80000000), 0x11223344u);
  EXPECT_EQ(mem_read(readmemh, 0x80000002), 0x3344u);
  EXPECT_EQ(rdram[0], 0x11223344u);  // host word order

  mem_write64(0x807FFFF8, 0x0102030405060708ull);  // last doubleword of RDRAM
  EXPECT_EQ(mem_read(readmemd, 0xA07FFFF8), 0x0102030405060708ull);
  EXPECT_EQ(mem_read(readmem, 0x807FFFFC), 0x05060708u);
  EXPECT_EQ(mem_read(readmemb, 0x807FFFF8), 0x01u);
  mem_write16(0x807FFFFE, 0xBEEF);
  EXPECT_EQ(mem_read(readmem, 0x807FFFFC), 0x0506BEEFu);

  // The first page past RDRAM is unmapped: reads 0, writes ignored.
  mem_write32(0x80800000, 0xDEADBEEF);
  EXPECT_EQ(mem_read(readmem, 0x80800000), 0u);
  EXPECT_EQ(mem_read(readmemd, 0xA0800000), 0u);
}

TEST_F(MemoryMap, RomReadsAndWriteLatch) {
  boot(0x20000);
  EXPECT_EQ(mem_read(readmem, 0xB0001000), 0x00010203u);
  EXPECT_EQ(mem_read(readmemb, 0xB0001001), 0x01u);
  EXPECT_EQ(mem_read(readmemh, 0x90001002), 0x0203u);
  EXPECT_EQ(mem_read(readmemd, 0xB0001000), 0x0001020304050607ull);

  mem_write32(0xB0001000, 0xCAFEBABE);
  EXPECT_EQ(mem_read(readmem, 0xB0010020), 0xCAFEBABEu);  // any ROM address, once
  EXPECT_EQ(mem_read(readmem, 0xB0010020), 0x20212223u);
  mem_write32(0xB0001000, 0);  // zero is never returned
  EXPECT_EQ(mem_read(readmem, 0xB0000020), 0x20212223u);
  mem_write32(0x90001000, 0x55);  // cached ROM pages have no latch
  EXPECT_EQ(mem_read(readmem, 0xB0000020), 0x20212223u);
  mem_write8(0xB0001000, 0x55);  // byte writes are ignored too
  EXPECT_EQ(mem_read(readmemb, 0xB0001000), 0x00u);
}

TEST_F(MemoryMap, PartialLastRomPageIsUnmapped) {
  boot(0x3F8000);
  EXPECT_EQ(mem_read(readmem, 0xB03E0000), 0x00010203u);  // page 0x903E
  EXPECT_EQ(mem_read(readmem, 0xB03F0000), 0u);           // page 0x903F
  EXPECT_EQ(mem_read(readmem, 0x903F0004), 0u);
}

TEST_F(MemoryMap, FixedTranslationForThreeRoms) {
  boot(0x40000, 0xDCBC50D1);
  EXPECT_EQ(mem_read(readmem, 0x7F000010), mem_read(readmem, 0xB0034B40));
  EXPECT_EQ(fixed_rom_translation(0x7F000010), 0xB0034B40u);
  EXPECT_EQ(fixed_rom_translation(0x7EFFFFFF), 0u);
  boot(0x40000, 0x0414CA61);
  EXPECT_EQ(fixed_rom_translation(0x7F000000), 0xB00329F0u);
  boot(0x40000, 0xA24F4CF1);
  EXPECT_EQ(fixed_rom_translation(0x7F000000), 0xB0034B70u);
  boot(0x40000, 0x11111111);
  EXPECT_EQ(fixed_rom_translation(0x7F000010), 0u);
}

TEST_F(MemoryMap, MappedAccessThroughLookupTables) {
  boot(0x10000);
  // Virtual page 0x00400 maps to physical page 0x00123 (KSEG0 form).
  tlb_lut_r[0x00400] = 0x80123000;
  tlb_lut_w[0x00400] = 0x80123000;
  mem_write32(0x00400010, 0xA5A5A5A5);
  EXPECT_EQ(rdram[(0x123010) / 4], 0xA5A5A5A5u);
  EXPECT_EQ(mem_read(readmem, 0x00400010), 0xA5A5A5A5u);
  EXPECT_EQ(address, 0x80123010u);  // the access address holds the translation
}

TEST_F(MemoryMap, RspMemoriesAndBeyond) {
  boot(0x10000);
  mem_write32(0xA4000FFC, 0x01020304);
  mem_write32(0xA4001000, 0x05060708);
  EXPECT_EQ(SP_DMEM[0x3FF], 0x01020304u);
  EXPECT_EQ(SP_IMEM[0], 0x05060708u);
  EXPECT_EQ(mem_read(readmemd, 0xA4000FF8), 0x0000000001020304ull);
  EXPECT_EQ(mem_read(readmemb, 0x84001003), 0x08u);
  // 0xA4002000 lies beyond the memories: handled as a mapped access, which
  // misses (no mapping) and reads nothing.
  tlb_lut_r[0xA4002] = 0x80001000;
  rdram[0x1000 / 4] = 0x77777777;
  EXPECT_EQ(mem_read(readmem, 0xA4002000), 0x77777777u);
}

TEST_F(MemoryMap, RegisterPagesAndScratchWord) {
  boot(0x10000);
  EXPECT_EQ(mem_read(readmem, 0xA4300004), 0x02020102u);  // MI_VERSION
  EXPECT_EQ(mem_read(readmemb, 0xA4300005), 0x02u);
  EXPECT_EQ(mem_read(readmemh, 0xA4300006), 0x0102u);
  EXPECT_EQ(sp_register.sp_status_reg, 1u);
  EXPECT_EQ(sp_register.halt, 1u);
  // RI is a plain page: double-word accesses cover two registers.
  mem_write64(0xA4700000, 0x1111111122222222ull);
  EXPECT_EQ(mem_read(readmem, 0xA4700004), 0x22222222u);
  // Offsets without a register share one scratch word across devices.
  mem_write32(0xA4700100, 0x600DF00D);
  EXPECT_EQ(mem_read(readmem, 0xA4200F00), 0x600DF00Du);
  mem_write8(0xA4700101, 0x99);
  EXPECT_EQ(mem_read(readmem, 0xA4080800), 0x6099F00Du);
}

TEST_F(MemoryMap, DeviceMirrorsInBothSegments) {
  boot(0x10000);
  mem_write32(0xA4400004, 0x00100000);  // VI origin
  EXPECT_EQ(mem_read(readmem, 0x84400004), 0x00100000u);
  EXPECT_EQ(vi_register.vi_origin, 0x00100000u);
}

}  // namespace
