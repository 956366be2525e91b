// Small RSP programs on the bundled RSP plug-in, run as a task through
// DoRspCycles on a machine of the test's own (memories and SP registers):
// what only shows when instructions follow one another (a vector load just
// ahead of a reserved code) and the RSP's own DMA through COP0.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "bundled-plugins/rsp/rsp_debug.h"
#include "paths.h"
#include "platform/dynlib.h"
#include "plugins/plugin_api.h"

namespace {

// SP register cells, in the order of RspInfo.
enum Reg { MEM_ADDR, DRAM_ADDR, RD_LEN, WR_LEN, STATUS, DMA_FULL, DMA_BUSY, PC, SEMAPHORE, REGS = 17 };

class RspProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(lib_.open(testpaths::bin_dir() + "/plugin/tarvane_rsp.so")) << lib_.error();
    initiate_ = lib_.function<InitiateRSPFn>("InitiateRSP");
    cycles_ = lib_.function<DoRspCyclesFn>("DoRspCycles");
    select_ = lib_.function<RspSelectVectorUnitFn>("RspSelectVectorUnit");
    ASSERT_TRUE(initiate_ && cycles_ && select_);
    RspInfo info{};
    info.swapped = 1;
    info.rdram = rdram_.data();
    info.dmem = dmem_;
    info.imem = imem_;
    info.mi_intr = &mi_;
    uint32_t** fields[REGS] = {&info.sp_mem_addr, &info.sp_dram_addr, &info.sp_rd_len,  &info.sp_wr_len,
                               &info.sp_status,   &info.sp_dma_full,  &info.sp_dma_busy, &info.sp_pc,
                               &info.sp_semaphore, &info.dpc_start,   &info.dpc_end,    &info.dpc_current,
                               &info.dpc_status,  &info.dpc_clock,    &info.dpc_bufbusy, &info.dpc_pipebusy,
                               &info.dpc_tmem};
    for (int i = 0; i < REGS; ++i) *fields[i] = &regs_[i];
    initiate_(info, &unused_);
  }
  // The plug-in keeps no pointer into this machine once the test is over.
  void TearDown() override {
    if (initiate_) initiate_(RspInfo{}, &unused_);
  }

  // Runs the program from IMEM 0 until it halts.
  void run(std::initializer_list<uint32_t> program) {
    std::memcpy(imem_, program.begin(), program.size() * 4);
    regs_[PC] = 0;
    regs_[STATUS] = 0;
    cycles_(100);
    ASSERT_EQ(regs_[STATUS] & 1, 1u) << "the program did not halt";
  }

  // Memories are 32-bit words in host order: byte A at A ^ 3.
  uint8_t& dmem(uint32_t a) { return dmem_[(a & 0xFFF) ^ 3]; }
  uint8_t& rdram(uint32_t a) { return rdram_[a ^ 3]; }
  uint16_t dmem16(uint32_t a) { return uint16_t((dmem(a) << 8) | dmem(a + 1)); }
  uint32_t dmem32(uint32_t a) { return (uint32_t(dmem16(a)) << 16) | dmem16(a + 2); }
  // A 16-byte line of elements base + i.
  void line(uint32_t at, uint16_t base) {
    for (uint32_t i = 0; i < 8; ++i) {
      dmem(at + 2 * i) = uint8_t((base + i) >> 8);
      dmem(at + 2 * i + 1) = uint8_t(base + i);
    }
  }

  // Encodings.
  static uint32_t vop(uint32_t funct, uint32_t vd, uint32_t vs, uint32_t vt, uint32_t e) {
    return 0x4A000000u | (e << 21) | (vt << 16) | (vs << 11) | (vd << 6) | funct;
  }
  static uint32_t lqv(uint32_t vt, uint32_t line) { return 0xC8002000u | (vt << 16) | line; }
  static uint32_t sqv(uint32_t vt, uint32_t line) { return 0xE8002000u | (vt << 16) | line; }
  static uint32_t mtc0(uint32_t rt, uint32_t rd) { return 0x40800000u | (rt << 16) | (rd << 11); }
  static uint32_t mfc0(uint32_t rt, uint32_t rd) { return 0x40000000u | (rt << 16) | (rd << 11); }
  static uint32_t lui(uint32_t rt, uint32_t v) { return 0x3C000000u | (rt << 16) | v; }
  static uint32_t ori(uint32_t rt, uint32_t rs, uint32_t v) { return 0x34000000u | (rs << 21) | (rt << 16) | v; }
  static uint32_t sw(uint32_t rt, uint32_t offset) { return 0xAC000000u | (rt << 16) | offset; }
  static uint32_t lwc2(uint32_t kind, uint32_t vt, uint32_t e, uint32_t base) {
    return 0xC8000000u | (base << 21) | (vt << 16) | (kind << 11) | (e << 7);
  }
  static uint32_t swc2(uint32_t kind, uint32_t vt, uint32_t e, uint32_t base) {
    return 0xE8000000u | (base << 21) | (vt << 16) | (kind << 11) | (e << 7);
  }
  static uint32_t mfc2(uint32_t rt, uint32_t vd, uint32_t e) { return 0x48000000u | (rt << 16) | (vd << 11) | (e << 7); }
  static uint32_t mtc2(uint32_t rt, uint32_t vd, uint32_t e) { return 0x48800000u | (rt << 16) | (vd << 11) | (e << 7); }
  static constexpr uint32_t kBreak = 0x0000000Du;

  DynamicLibrary lib_;
  InitiateRSPFn initiate_ = nullptr;
  DoRspCyclesFn cycles_ = nullptr;
  RspSelectVectorUnitFn select_ = nullptr;
  std::vector<uint8_t> rdram_ = std::vector<uint8_t>(0x800000);
  alignas(16) uint8_t dmem_[0x1000] = {};
  alignas(16) uint8_t imem_[0x1000] = {};
  uint32_t mi_ = 0, regs_[REGS] = {}, unused_ = 0;
};

// The reserved codes that add vt to the accumulator take vt as it was
// before a load in the instruction just ahead, and the fresh value when
// anything runs between; the codes that add vs and vt take the loaded one.
TEST_F(RspProgram, ReservedAddingCodesReadVtFromBeforeALoadJustAhead) {
  for (int impl : {0, 2}) {
    select_(impl);
    line(0x00, 0x1000);  // A
    line(0x10, 0x2000);  // B
    line(0x40, 0x4000);  // C
    run({
        vop(0x2C, 0, 0, 0, 0),   // VXOR v0 = 0
        vop(0x07, 5, 0, 0, 0),   // VMUDH: accumulator = 0
        lqv(2, 4), 0, 0,         // v2 = C, then two NOPs
        lqv(1, 0),               // v1 = A
        lqv(2, 1),               // v2 = B, just ahead of:
        vop(0x3C, 3, 1, 2, 0),   // accumulator low += v2 as before the load: C
        vop(0x1D, 4, 0, 0, 10),  // VSAR v4 = accumulator low
        sqv(4, 8), sqv(3, 9),
        vop(0x3D, 6, 1, 2, 0),   // nothing loaded just ahead: += B
        vop(0x1D, 7, 0, 0, 10), sqv(7, 10),
        lqv(1, 0),               // v1 = A again, just ahead of:
        vop(0x38, 8, 1, 2, 0),   // accumulator low = A + B, fresh
        vop(0x1D, 9, 0, 0, 10), sqv(9, 11),
        kBreak,
    });
    for (uint32_t i = 0; i < 8; ++i) {
      EXPECT_EQ(dmem16(0x80 + 2 * i), 0x4000 + i) << "impl " << impl << ": VINST after a load, lane " << i;
      EXPECT_EQ(dmem16(0x90 + 2 * i), 0) << "vd";
      EXPECT_EQ(dmem16(0xA0 + 2 * i), 0x6000 + 2 * i) << "VINSQ with nothing ahead";
      EXPECT_EQ(dmem16(0xB0 + 2 * i), 0x3000 + 2 * i) << "VEXTT after a load";
    }
  }
}

// DMA through COP0: addresses taken down to 8 bytes, the length rounded up
// to 8, count + 1 rows with the skip between them in RDRAM; afterwards the
// addresses point past the last row (no skip after it) and both lengths
// read 0xFF8 with the skip kept. Out of IMEM the address wraps in IMEM.
TEST_F(RspProgram, CopZeroDmaInRowsAndItsRegistersAfterwards) {
  for (uint32_t a = 0; a < 0x60; ++a) rdram(0x10000 + a) = uint8_t(0x80 + a);
  run({
      ori(1, 0, 0x105), lui(2, 0x0001), ori(2, 2, 0x0003),
      mtc0(1, 0), mtc0(2, 1),
      lui(3, 0x0100), ori(3, 3, 0x2009),  // skip 16, 3 rows, length 9 -> 16
      mtc0(3, 2),                         // RDRAM -> DMEM
      mfc0(4, 0), mfc0(5, 1), mfc0(6, 2), mfc0(7, 3),
      sw(4, 0x200), sw(5, 0x204), sw(6, 0x208), sw(7, 0x20C),
      ori(1, 0, 0x1FF8), lui(2, 0x0002), mtc0(1, 0), mtc0(2, 1),
      ori(3, 0, 0x000F), mtc0(3, 3),      // IMEM 0xFF8.. -> RDRAM 0x20000, wrapping to IMEM 0
      mfc0(4, 0), sw(4, 0x210),
      kBreak,
  });
  for (uint32_t i = 0; i < 48; ++i)
    EXPECT_EQ(dmem(0x100 + i), 0x80 + (i / 16) * 32 + i % 16) << "DMEM byte " << std::hex << 0x100 + i;
  EXPECT_EQ(dmem(0x130), 0) << "nothing past the last row";
  EXPECT_EQ(dmem32(0x200), 0x130u);
  EXPECT_EQ(dmem32(0x204), 0x10050u);
  EXPECT_EQ(dmem32(0x208), 0x01000FF8u);
  EXPECT_EQ(dmem32(0x20C), 0x01000FF8u);
  EXPECT_EQ(dmem32(0x210), 0x1008u) << "MEM_ADDR after wrapping in IMEM";
  for (uint32_t i = 0; i < 16; ++i)
    EXPECT_EQ(rdram(0x20000 + i), imem_[((0xFF8 + i) & 0xFFF) ^ 3]) << "RDRAM byte " << i;
}

// The element field of the loads, stores and moves: loads fill the
// register from the element's byte and stop at its end; stores take bytes
// from the element on, wrapping inside the register; MFC2 wraps, MTC2 does
// not.
TEST_F(RspProgram, ElementFieldOfLoadsStoresAndMoves) {
  enum { LSV = 1, LLV = 2, LDV = 3, LQV = 4, LRV = 5, SSV = 1, SLV = 2, SDV = 3, SQV = 4 };
  for (uint32_t i = 0; i < 0x20; ++i) dmem(i) = uint8_t(0xA0 + i);
  for (uint32_t i = 0; i < 16; ++i) dmem(0x40 + i) = uint8_t(0x10 + i);
  run({
      lqv(1, 4),  // v1 = bytes 0x10..0x1F
      ori(1, 0, 0x004), ori(2, 0, 0x00C), ori(3, 0, 0x128), ori(5, 0, 0xBEEF),
      ori(10, 0, 0x200), ori(11, 0, 0x210), ori(12, 0, 0x220), ori(13, 0, 0x230),
      ori(14, 0, 0x100), ori(15, 0, 0x108), ori(16, 0, 0x110), ori(17, 0, 0x150),
      // Loads into v0 cleared, then v0 to 0x200 + 16 n.
      vop(0x2C, 0, 0, 0, 0), lwc2(LSV, 0, 15, 0), swc2(SQV, 0, 0, 10),
      vop(0x2C, 0, 0, 0, 0), lwc2(LLV, 0, 13, 0), swc2(SQV, 0, 0, 11),
      vop(0x2C, 0, 0, 0, 0), lwc2(LQV, 0, 8, 1), swc2(SQV, 0, 0, 12),
      vop(0x2C, 0, 0, 0, 0), lwc2(LRV, 0, 2, 2), swc2(SQV, 0, 0, 13),
      // Stores of v1.
      swc2(SSV, 1, 15, 14), swc2(SLV, 1, 14, 15), swc2(SDV, 1, 12, 16), swc2(SQV, 1, 4, 3),
      // Moves.
      mfc2(4, 1, 15), sw(4, 0x140),
      vop(0x2C, 2, 2, 2, 0), mtc2(5, 2, 15), swc2(SQV, 2, 0, 17),
      kBreak,
  });
  auto bytes = [&](uint32_t at, size_t n) {
    std::vector<uint8_t> v;
    for (uint32_t i = 0; i < n; ++i) v.push_back(dmem(at + i));
    return v;
  };
  using B = std::vector<uint8_t>;
  B lsv(16), llv(16), lqv8(16), lrv2(16), mtc(16);
  lsv[15] = 0xA0;                                               // byte 15 only
  for (int i = 0; i < 3; ++i) llv[13 + i] = uint8_t(0xA0 + i);  // bytes 13-15
  for (int i = 0; i < 8; ++i) lqv8[8 + i] = uint8_t(0xA4 + i);  // to the register's end
  for (int i = 0; i < 10; ++i) lrv2[6 + i] = uint8_t(0xA0 + i); // line start to 0x00C, moved by 2
  mtc[15] = 0xBE;                                               // the high byte only
  EXPECT_EQ(bytes(0x200, 16), lsv) << "LSV e15";
  EXPECT_EQ(bytes(0x210, 16), llv) << "LLV e13";
  EXPECT_EQ(bytes(0x220, 16), lqv8) << "LQV e8 from 0x004";
  EXPECT_EQ(bytes(0x230, 16), lrv2) << "LRV e2 from 0x00C";
  EXPECT_EQ(bytes(0x100, 3), (B{0x1F, 0x10, 0})) << "SSV e15";
  EXPECT_EQ(bytes(0x108, 5), (B{0x1E, 0x1F, 0x10, 0x11, 0})) << "SLV e14";
  EXPECT_EQ(bytes(0x110, 9), (B{0x1C, 0x1D, 0x1E, 0x1F, 0x10, 0x11, 0x12, 0x13, 0})) << "SDV e12";
  EXPECT_EQ(bytes(0x120, 16), (B{0, 0, 0, 0, 0, 0, 0, 0, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B}))
      << "SQV e4 at 0x128: to the line's end";
  EXPECT_EQ(dmem32(0x140), 0x00001F10u) << "MFC2 e15: bytes 15 and 0";
  EXPECT_EQ(bytes(0x150, 16), mtc) << "MTC2 e15";
}

}  // namespace
