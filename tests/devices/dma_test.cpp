// PI, SP and SI transfers: bytes, bounds at both ends, completion timing,
// code invalidation and the boot memory-size word.
#include "capture.h"
#include "fixture.h"
#include "memory/pi/registers.h"
#include "memory/si/registers.h"
#include "memory/sp/registers.h"
#include "recompiler/records.h"

namespace {

using Dma = DeviceTest;

constexpr uint32_t PI = 0xA4600000, SP = 0xA4040000, SI = 0xA4800000;

void pi_read_rom(uint32_t dram, uint32_t cart, uint32_t length) {
  mem_write32(PI + 0x00, dram);
  mem_write32(PI + 0x04, cart);
  mem_write32(PI + 0x0C, length - 1);
}

TEST_F(Dma, RomTransferCopiesAndCompletesOneCountPerEightBytes) {
  pi_read_rom(0x200000, 0x10000000, 0x100000);
  for (uint32_t i : {0x40u, 0x41u, 0x1000u, 0x12345u, 0xFFFFFu})
    EXPECT_EQ(load8(rdram, 0x200000 + i), cart_byte(i)) << std::hex << i;
  EXPECT_EQ(load8(rdram, 0x200000 + 0x3E), 'E');
  EXPECT_EQ(due_in(PI_INT), 0x20000u);
  EXPECT_EQ(mem_read(readmem, PI + 0x10), 3u);
}

TEST_F(Dma, RomTransferIsCutAtTheImageAndRdramEnds) {
  struct Case { uint32_t dram, offset, length, copied; };
  const Case cases[] = {
      {0x100000, kRomSize - 16, 0x100, 16},   // image ends
      {0x7FFFF0, 0x2000, 0x100, 16},          // RDRAM ends
      {0x100001, 0x3001, 0x23, 0x23},         // odd addresses and length
  };
  for (const Case& c : cases) {
    std::memset(rdram, 0, kRdramSize);
    drop_event(PI_INT);
    pi_read_rom(c.dram, 0x10000000 + c.offset, c.length);
    for (uint32_t i = 0; i < c.copied; ++i)
      ASSERT_EQ(load8(rdram, c.dram + i), cart_byte(c.offset + i)) << std::hex << c.offset << "+" << i;
    if (c.dram + c.copied < kRdramSize) {
      EXPECT_EQ(load8(rdram, c.dram + c.copied), 0u);
    }
    EXPECT_EQ(due_in(PI_INT), c.copied >> 3);
  }
}

TEST_F(Dma, DramAddressesKeepTheirLow24Bits) {
  pi_read_rom(0xA0100000, 0x10002000, 16);  // a KSEG1 address, as homebrew writes it
  EXPECT_EQ(load8(rdram, 0x100000), cart_byte(0x2000));
  EXPECT_EQ(due_in(PI_INT), 2u);
  drop_event(PI_INT);
  pi_read_rom(0x80900000, 0x10002000, 16);  // 0x900000: past the 8 MB, dropped
  EXPECT_EQ(load8(rdram, 0x100000 + 16), 0u);

  for (uint32_t i = 0; i < 64; ++i) PIF_RAM[i] = uint8_t(i + 1);
  PIF_RAM[0] = 0xFE;  // ends the block at once
  mem_write32(SI + 0x00, 0x80001000);
  mem_write32(SI + 0x04, 0x1FC007C0);
  EXPECT_EQ(load8(rdram, 0x1001), 2u);
}

TEST_F(Dma, RomTransferFromBeyondTheImageCopiesNothing) {
  pi_read_rom(0x100000, 0x10000000 + kRomSize + 0x1000, 0x800);
  for (uint32_t i = 0; i < 0x800; i += 4) ASSERT_EQ(load32(rdram, 0x100000 + i), 0u);
  EXPECT_EQ(due_in(PI_INT), 0x100u);
}

// Boot code in SP data memory whose word sum is `sum` (the boot chip's mark).
void boot_code_with_sum(uint64_t sum) {
  for (uint32_t i = 16; i < 1024; ++i) {
    const uint32_t w = sum > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(sum);
    SP_DMEM[i] = w;
    sum -= w;
  }
}

TEST_F(Dma, BootTransfersWriteTheMemorySizeWord) {
  struct Case { uint64_t sum; uint32_t at; };
  const Case cases[] = {{0x000000D0027FDF31ull, 0x318}, {0x000000D057C85244ull, 0x318},
                        {0x000000D6497E414Bull, 0x318}, {0x000000D6D5BE5580ull, 0x318},
                        {0x0000011A49F60E96ull, 0x3F0}, {12345, 0x318}};
  for (const Case& c : cases) {
    store32(rdram, 0x318, 0);
    store32(rdram, 0x3F0, 0);
    boot_code_with_sum(c.sum);
    drop_event(PI_INT);
    pi_read_rom(0x100000, 0x10001000, 0x10);
    EXPECT_EQ(load32(rdram, 0x318), c.at == 0x318 ? 0x800000u : 0u) << std::hex << c.sum;
    EXPECT_EQ(load32(rdram, 0x3F0), c.at == 0x3F0 ? 0x800000u : 0u) << std::hex << c.sum;
  }
  store32(rdram, 0x318, 0);
  r4300.count_total = 0x100000;  // booted
  drop_event(PI_INT);
  pi_read_rom(0x100000, 0x10001000, 0x10);
  EXPECT_EQ(load32(rdram, 0x318), 0u);
}

TEST_F(Dma, RomTransferInvalidatesDecodedPagesOutsideThePureInterpreter) {
  PageBlock fake{};
  const uint32_t cached = (0x80000000u + 0x101000) >> 12, uncached = (0xA0000000u + 0x101000) >> 12;
  blocks[cached] = blocks[uncached] = &fake;
  invalid_code[cached] = invalid_code[uncached] = 0;
  invalid_code[cached + 1] = 0;

  pure_interpreter = 1;
  pi_read_rom(0x101800, 0x10001000, 0x100);
  EXPECT_EQ(invalid_code[cached] | invalid_code[uncached], 0);

  InstrRecord current{};  // the block cores count from the current record
  r4300.PC = &current;
  pure_interpreter = 0;
  drop_event(PI_INT);
  pi_read_rom(0x101800, 0x10001000, 0x1000);  // runs into the next page, which has no code
  EXPECT_EQ(invalid_code[cached], 1);
  EXPECT_EQ(invalid_code[uncached], 1);
  EXPECT_EQ(invalid_code[cached + 1], 0);
  blocks[cached] = blocks[uncached] = nullptr;
  r4300.PC = nullptr;
}

TEST_F(Dma, UnknownCartridgeAddressesStillComplete) {
  mem_write32(PI + 0x04, 0x05000000);
  EXPECT_EQ(stdout_of([] { mem_write32(PI + 0x0C, 0xFF); }), "unknown dma write:5000000\n");
  EXPECT_EQ(due_in(PI_INT), 4096u);
  drop_event(PI_INT);
  mem_write32(PI + 0x04, 0x06000000);  // 64DD area: silent
  EXPECT_EQ(stdout_of([] { mem_write32(PI + 0x0C, 0xFF); }), "");
  drop_event(PI_INT);
  mem_write32(PI + 0x04, 0x10000000);
  EXPECT_EQ(stdout_of([] { mem_write32(PI + 0x08, 0xFF); }), "unknown dma read\n");
  EXPECT_EQ(due_in(PI_INT), 4096u);
  EXPECT_EQ(pi_register.read_pi_status_reg & 1, 1u);
}

TEST_F(Dma, SpTransfersRunFromDataIntoInstructionMemory) {
  for (uint32_t i = 0; i < 0x1000; ++i) store8(rdram, 0x300000 + i, uint8_t(i ^ 0x5A));
  mem_write32(SP + 0x00, 0x800);
  mem_write32(SP + 0x04, 0x300000);
  mem_write32(SP + 0x08, 0xFFF);
  EXPECT_EQ(load8(SP_DMEM, 0x7FF), 0u);
  EXPECT_EQ(load8(SP_DMEM, 0x800), 0x5Au);
  EXPECT_EQ(load8(SP_IMEM, 0x7FF), uint8_t(0xFFF ^ 0x5A));
  EXPECT_EQ(load8(SP_IMEM, 0x800), 0u);

  // Past the end of instruction memory: on at its start, nothing beyond is touched.
  mem_write32(SP + 0x00, 0x1F00);
  mem_write32(SP + 0x08, 0x1FF);
  EXPECT_EQ(load8(SP_IMEM, 0xFFF), uint8_t(0xFF ^ 0x5A));
  EXPECT_EQ(load8(SP_IMEM, 0x000), uint8_t(0x100 ^ 0x5A));
  EXPECT_EQ(load8(SP_IMEM, 0x0FF), uint8_t(0x1FF ^ 0x5A));
  for (uint32_t i = 0; i < kAreaTail; ++i) ASSERT_EQ(load8(SP_DMEM, 0x2000 + i), 0u);

  // Out of RSP memory: into RDRAM, and nothing past its 8 MB.
  mem_write32(SP + 0x00, 0x1000);
  mem_write32(SP + 0x04, 0x7FFFF8);
  mem_write32(SP + 0x0C, 0xF);
  EXPECT_EQ(load8(rdram, 0x7FFFF8), load8(SP_IMEM, 0));
  for (uint32_t i = 0; i < 16; ++i) ASSERT_EQ(load8(rdram, kRdramSize + i), 0u);
  EXPECT_EQ(event_due(SP_INT), 0u);
}

// The length register's row count and skip: rows of RDRAM apart by the
// skip, one run in RSP memory that wraps within instruction memory.
TEST_F(Dma, SpTransfersRunInRows) {
  for (uint32_t i = 0; i < 0x3000; ++i) store8(rdram, 0x300000 + i, uint8_t(i * 5 + (i >> 8)));
  auto src = [](uint32_t i) { return uint8_t(i * 5 + (i >> 8)); };
  mem_write32(SP + 0x00, 0x0100);
  mem_write32(SP + 0x04, 0x300000);
  mem_write32(SP + 0x08, 0x010 << 20 | 2 << 12 | 0x0F);  // 3 rows of 16, skip 16
  for (uint32_t i = 0; i < 48; ++i)
    ASSERT_EQ(load8(SP_DMEM, 0x100 + i), src(i / 16 * 32 + i % 16)) << i;
  EXPECT_EQ(load8(SP_DMEM, 0x130), 0u);

  // Out of instruction memory, 8 KB in two rows: the second lap of the
  // memory lands after the first.
  for (uint32_t i = 0; i < 0x1000; ++i) store8(SP_IMEM, i, uint8_t(i ^ (i >> 8)));
  mem_write32(SP + 0x00, 0x1000);
  mem_write32(SP + 0x04, 0x400000);
  mem_write32(SP + 0x0C, 1 << 12 | 0xFFF);
  for (uint32_t i = 0; i < 0x2000; i += 0x3F)
    ASSERT_EQ(load8(rdram, 0x400000 + i), uint8_t((i & 0xFFF) ^ ((i & 0xFFF) >> 8))) << i;
  EXPECT_EQ(load8(rdram, 0x402000), 0u);

  // RDRAM between 8 and 16 MB reads as zeros, not as a copy of low memory.
  store32(rdram, 0, 0x11223344);
  mem_write32(SP + 0x00, 0x1000);
  mem_write32(SP + 0x04, 0x800000);
  mem_write32(SP + 0x08, 1 << 12 | 0xFFF);
  for (uint32_t i = 0; i < 0x1000; i += 4) ASSERT_EQ(load32(SP_IMEM, i), 0u) << i;
  for (uint32_t i = 0; i < 48; ++i)  // data memory is not reached
    ASSERT_EQ(load8(SP_DMEM, 0x100 + i), src(i / 16 * 32 + i % 16)) << i;
}

TEST_F(Dma, SiTransfersReverseEachWordAndComplete) {
  // Byte 0 ends the command block at once and the command byte is 0.
  for (uint32_t i = 0; i < 63; ++i) store8(rdram, 0x1000 + i, uint8_t(0x80 + i));
  store8(rdram, 0x1000 + 63, 0);
  mem_write32(SI + 0x00, 0x1003);  // aligned down
  mem_write32(SI + 0x10, 0x1FC007C0);
  for (uint32_t i = 0; i < 63; ++i) ASSERT_EQ(PIF_RAM[i], uint8_t(0x80 + i));
  EXPECT_EQ(due_in(SI_INT), 2304u);
  drop_event(SI_INT);

  for (uint32_t i = 0; i < 64; ++i) PIF_RAM[i] = uint8_t(0xFF - i);
  mem_write32(SI + 0x00, 0x2000);
  mem_write32(SI + 0x04, 0x1FC007C0);
  EXPECT_EQ(load32(rdram, 0x2000), 0xFFFEFDFCu);
  EXPECT_EQ(due_in(SI_INT), 2304u);
  EXPECT_FALSE(stop_requested());
}

TEST_F(Dma, SiOddCasesAreBounded) {
  mem_write32(SI + 0x00, 0x2000);
  EXPECT_EQ(stdout_of([] { mem_write32(SI + 0x04, 0x1FC00000); }).substr(0, 15), "unknown SI use\n");
  EXPECT_TRUE(stop_requested());

  // A DRAM address beyond RDRAM reads zeros; it does not wrap onto low memory.
  run_state.stop = 0;
  drop_event(SI_INT);
  store32(rdram, 0, 0x11223344);
  mem_write32(SI + 0x00, 0xFFFFFFF0);
  mem_write32(SI + 0x10, 0x1FC007C0);
  EXPECT_EQ(PIF_RAM[16], 0u);
  drop_event(SI_INT);
  PIF_RAM[0] = 0x77;
  mem_write32(SI + 0x04, 0x1FC007C0);
  EXPECT_EQ(load32(rdram, 0), 0x11223344u);
}

// Programs write device addresses as KSEG0/KSEG1 addresses as often as
// physical ones; the interfaces look at the low 29 bits.
TEST_F(Dma, AddressRegistersAreTakenAsPhysicalAddresses) {
  struct Case { uint32_t pif; bool accepted; };
  const Case cases[] = {{0x1FC007C0, true},  {0xBFC007C0, true}, {0x9FC007C0, true},
                        {0xBFC00000, false}, {0x1FC007C4, false}};
  for (const Case& c : cases) {
    for (uint32_t reg : {0x04u, 0x10u}) {
      run_state.stop = 0;
      drop_event(SI_INT);
      PIF_RAM[0] = 0xFE;
      mem_write32(SI + 0x00, 0x2000);
      const std::string out = stdout_of([&] { mem_write32(SI + reg, c.pif); });
      EXPECT_EQ(out.find("unknown SI use") == std::string::npos, c.accepted)
          << std::hex << c.pif << " reg " << reg << ": " << out;
      EXPECT_EQ(stop_requested(), !c.accepted) << std::hex << c.pif;
      EXPECT_EQ(due_in(SI_INT), 2304u);  // the transfer happens either way
    }
  }
  run_state.stop = 0;

  pi_read_rom(0x100000, 0xB0002000, 16);  // cartridge ROM through KSEG1
  for (uint32_t i = 0; i < 16; ++i) ASSERT_EQ(load8(rdram, 0x100000 + i), cart_byte(0x2000 + i));
  EXPECT_EQ(due_in(PI_INT), 2u);
}

}  // namespace
