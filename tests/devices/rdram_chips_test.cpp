// The RDRAM chips behind the register space: addressing by ID and chain,
// broadcast writes, the Mode register's current control and how RDRAM data
// answers once boot code has touched the chips.
#include <filesystem>

#include "rom/rom_image.h"
#include "rom_runner.h"

#include "core/emu/test_entry.h"
#include "fixture.h"
#include "memory/ri/rdram_chips.h"
#include "memory/ri/registers.h"
#include "paths.h"
#include "recompiler/records.h"

namespace {

constexpr uint32_t kSpace = 0xA3F00000, kBroadcastSpace = 0xA3F80000;

uint32_t reg_address(uint32_t id, uint32_t reg) { return kSpace | id << 10 | reg << 2; }
uint32_t read_reg(uint32_t id, uint32_t reg) { return uint32_t(mem_read(readmem, reg_address(id, reg))); }
void write_reg(uint32_t id, uint32_t reg, uint32_t v) { mem_write32(reg_address(id, reg), v); }
void broadcast(uint32_t reg, uint32_t v) { mem_write32(kBroadcastSpace | reg << 2, v); }
uint32_t mode(uint32_t current, bool de) {
  return rdram_current_field(current) | (de ? kRdramModeDE : 0);
}

class RdramChipsTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    rdram_select(true);
  }
  void TearDown() override {
    rdram_select(false);
    DeviceTest::TearDown();
  }
};

TEST_F(RdramChipsTest, FieldEncodings) {
  EXPECT_EQ(rdram_id_value(0x20), 0x80000000u);  // the values the console's boot code writes
  EXPECT_EQ(rdram_id_value(2), 0x08000000u);
  EXPECT_EQ(rdram_id_value(0x1FF), kRdramIdBits);
  for (uint32_t id : {0u, 1u, 0x3Fu, 0x40u, 0x80u, 0x100u, 0x1FFu, 0x155u})
    EXPECT_EQ(rdram_id_of(rdram_id_value(id)), id) << id;
  // Current 0 is written as all ones in the six positions.
  EXPECT_EQ(rdram_current_field(0), kRdramModeCurrent);
  EXPECT_EQ(rdram_current_field(0x3F), 0u);
  EXPECT_EQ(rdram_current_field(1) ^ kRdramModeCurrent, 1u << 6);
  EXPECT_EQ(rdram_current_field(8) ^ kRdramModeCurrent, 1u << 7);
  EXPECT_EQ(rdram_current_field(0x20) ^ kRdramModeCurrent, 1u << 23);
  for (uint32_t c = 0; c < 64; ++c) EXPECT_EQ(rdram_current_of(rdram_current_field(c)), c);
}

TEST_F(RdramChipsTest, OnlyTheChipsInTheChainAnswerTheirId) {
  // Power-on: every chip at ID 0, DE clear, so chip 0 alone answers.
  EXPECT_EQ(read_reg(0, RDRAM_CONFIG), kRdramDeviceType);
  EXPECT_EQ(read_reg(0, RDRAM_DEVICE_MANUF), kRdramManufacturer);
  EXPECT_EQ(read_reg(1, RDRAM_CONFIG), 0u);
  write_reg(0, RDRAM_DEVICE_ID, rdram_id_value(2));
  EXPECT_EQ(read_reg(0, RDRAM_CONFIG), 0u) << "chip 1 is at ID 0 but outside the chain";
  EXPECT_EQ(read_reg(2, RDRAM_DEVICE_ID), rdram_id_value(2));
  write_reg(2, RDRAM_MODE, mode(20, true));
  EXPECT_EQ(read_reg(0, RDRAM_CONFIG), kRdramDeviceType) << "DE brings chip 1 in";
  write_reg(0, RDRAM_DEVICE_ID, rdram_id_value(4));
  EXPECT_EQ(read_reg(4, RDRAM_CONFIG), kRdramDeviceType);
  EXPECT_EQ(read_reg(0, RDRAM_CONFIG), 0u);
  EXPECT_EQ(rdram_id_of(rdram_chips.chip[1].reg[RDRAM_DEVICE_ID]), 4u);
  EXPECT_EQ(rdram_id_of(rdram_chips.chip[2].reg[RDRAM_DEVICE_ID]), 0u);

  // A broadcast reaches every chip, in the chain or not; nothing answers a
  // broadcast read, and the read-only registers keep their values.
  broadcast(RDRAM_DEVICE_ID, rdram_id_value(0x1FF));
  broadcast(RDRAM_DELAY, 0x18082838);
  broadcast(RDRAM_CONFIG, 0);
  for (int k = 0; k < kRdramChipSlots; ++k) {
    EXPECT_EQ(rdram_id_of(rdram_chips.chip[k].reg[RDRAM_DEVICE_ID]), 0x1FFu) << k;
    EXPECT_EQ(rdram_chips.chip[k].reg[RDRAM_DELAY], 0x18082838u) << k;
  }
  EXPECT_EQ(mem_read(readmem, kBroadcastSpace | RDRAM_DELAY << 2), 0u);
  EXPECT_EQ(read_reg(0x1FF, RDRAM_CONFIG), kRdramDeviceType);
  // Chips 0 and 1 answer ID 0x1FF together now; a write there moves both.
  write_reg(0x1FF, RDRAM_DEVICE_ID, rdram_id_value(6));
  EXPECT_EQ(rdram_id_of(rdram_chips.chip[0].reg[RDRAM_DEVICE_ID]), 6u);
  EXPECT_EQ(rdram_id_of(rdram_chips.chip[1].reg[RDRAM_DEVICE_ID]), 6u);
  EXPECT_EQ(rdram_id_of(rdram_chips.chip[2].reg[RDRAM_DEVICE_ID]), 0x1FFu);
}

TEST_F(RdramChipsTest, ModeReadsBackTheCurrentInEffect) {
  write_reg(0, RDRAM_MODE, 0xC4000000 | rdram_current_field(0x2A));
  EXPECT_EQ(read_reg(0, RDRAM_MODE), 0xC4000000u | (0x2A & 1) << 6 | (0x2A >> 1 & 1) << 14 |
                                         (0x2A >> 2 & 1) << 22 | (0x2A >> 3 & 1) << 7 |
                                         (0x2A >> 4 & 1) << 15 | (0x2A >> 5 & 1) << 23);
  EXPECT_EQ(rdram_current_of(rdram_chips.chip[0].reg[RDRAM_MODE]), 0x2Au);
  // Narrow writes change their bytes of the register as written.
  mem_write8(reg_address(0, RDRAM_MODE), 0x46);
  EXPECT_EQ(rdram_chips.chip[0].reg[RDRAM_MODE] >> 24, 0x46u);
  EXPECT_EQ(rdram_current_of(rdram_chips.chip[0].reg[RDRAM_MODE]), 0x2Au);
  EXPECT_EQ(uint32_t(mem_read(readmemb, reg_address(0, RDRAM_MODE))), 0x46u);
  // Registers the chips do not have read 0.
  write_reg(0, 0x20, 0x12345678);
  EXPECT_EQ(read_reg(0, 0x20), 0u);
}

TEST_F(RdramChipsTest, DataFollowsTheChipsOnceTheyAreTouched) {
  // Boot code that never touches the chips finds all 8 MB.
  mem_write32(0xA0700000, 0x11223344);
  EXPECT_EQ(mem_read(readmem, 0x80700000), 0x11223344u);
  EXPECT_EQ(readmem[0x8070], readmem[0x8000]);

  // Touched: chip 0 at ID 0 (2 MB at the most current) alone answers.
  EXPECT_EQ(fast_rdram_test, 1u);
  invalid_code[0x80000] = 0;
  write_reg(0, RDRAM_DELAY, 0x18082838);
  EXPECT_EQ(fast_rdram_test, 0u) << "RDRAM is no longer plain: no way past the tables";
  EXPECT_EQ(invalid_code[0x80000], 1) << "decoded code is decoded again";
  mem_write32(0xA0100000, 0xFFFFFFFF);
  EXPECT_EQ(mem_read(readmem, 0xA0100000), 0xFFFFFFFFu);
  EXPECT_EQ(readmem[0x801F], readmem[0x8000]) << "a plain page keeps the plain handler";
  EXPECT_EQ(mem_read(readmem, 0xA0700000), 0u);
  mem_write32(0xA0700004, 0x55);
  EXPECT_EQ(load32(rdram, 0x700004), 0u) << "no chip takes the write";

  // Too little current: bit b of each byte switches at threshold + b / 2.
  const uint32_t t = rdram_threshold(0);
  struct Case { uint32_t current, bits; };
  const Case cases[] = {{0, 0x00}, {t - 1, 0x00}, {t, 0x03}, {t + 1, 0x0F},
                        {t + 2, 0x3F}, {t + 3, 0xFF}, {63, 0xFF}};
  for (const Case& c : cases) {
    write_reg(0, RDRAM_MODE, mode(c.current, false));
    const uint32_t want = c.bits * 0x01010101u;
    EXPECT_EQ(mem_read(readmem, 0xA0100000), want) << c.current;
    EXPECT_EQ(mem_read(readmemb, 0x80100003), c.bits) << c.current;
    EXPECT_EQ(mem_read(readmemh, 0x80100002), want & 0xFFFF) << c.current;
    EXPECT_EQ(mem_read(readmemd, 0x80100000), uint64_t(want) << 32) << c.current;
    mem_write32(0xA0100000, 0xFFFFFFFF);  // writes land whatever the current
  }

  // Moving chip 0 to ID 2 moves its answer to 2 MB; storage stays by address.
  write_reg(0, RDRAM_DEVICE_ID, rdram_id_value(2));
  EXPECT_EQ(mem_read(readmem, 0xA0100000), 0u);
  mem_write32(0xA0200000, 0xCAFEF00D);
  EXPECT_EQ(mem_read(readmem, 0x80200000), 0xCAFEF00Du);
  EXPECT_EQ(load32(rdram, 0x200000), 0xCAFEF00Du);
}

TEST_F(RdramChipsTest, ThePlainPageComesBackWithThePlainSelection) {
  write_reg(0, RDRAM_DEVICE_ID, rdram_id_value(0x1FF));
  EXPECT_EQ(mem_read(readmem, 0xA0000000 | 0x1000), 0u);
  rdram_select(false);
  store32(rdram, 0x1000, 7);
  EXPECT_EQ(mem_read(readmem, 0xA0001000), 7u);
  // The plain register page reads back what was written, and 0x03F80000 is unmapped.
  mem_write32(0xA3F00004, 0x80000000);
  EXPECT_EQ(mem_read(readmem, 0xA3F00004), 0x80000000u);
  mem_write32(0xA3F80004, 0x1234);
  EXPECT_EQ(mem_read(readmem, 0xA3F80004), 0u);
}

// The console's own CIC-6102 boot code, taken from a third-party cartridge,
// set against the chips (its runs keep the plain page; this checks the
// chips against the code they were made for): it finds the four chips,
// gives them IDs 0, 2, 4 and 6 and reports 8 MB, or 4 MB with two chips.
TEST(RdramChipsBootCode, TheConsolesBootCodeFindsTheMemory) {
  const std::string path = testpaths::third_party() + "/krom/CPUTest/CPU/ADD/CPUADD.N64";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " not found";
  struct Case { int fitted; uint32_t size, refresh; };
  for (const Case c : {Case{4, 0x800000, 0x7E3634}, Case{2, 0x400000, 0x1E3634}}) {
    ASSERT_EQ(load_rom_image(path), 0);
    ASSERT_TRUE(test_boot_rom(romtest::suite_core()));
    EXPECT_FALSE(rdram_chips.selected) << "known boot code keeps the plain page";
    rdram_select(true, c.fitted);
    // 0xA40003A0 follows the code's store of the size to RDRAM 0x318.
    EXPECT_EQ(test_run({.max_instructions = 5'000'000, .stop_address = 0xA40003A0}),
              TestStop::Address);
    EXPECT_EQ(test_read_rdram(0x318), c.size) << c.fitted;
    EXPECT_EQ(ri_register.ri_refresh, c.refresh) << c.fitted;
    for (int k = 0; k < c.fitted; ++k) {
      const RdramChip& chip = rdram_chips.chip[k];
      EXPECT_EQ(rdram_id_of(chip.reg[RDRAM_DEVICE_ID]), uint32_t(2 * k)) << k;
      EXPECT_TRUE(chip.reg[RDRAM_MODE] & kRdramModeDE) << k;
      EXPECT_GT(rdram_current_of(chip.reg[RDRAM_MODE]), rdram_threshold(k) + 3) << k;
    }
    for (uint32_t a = 0x100; a < kRdramSize; a += 0x80000) {
      mem_write32(0xA0000000 | a, 0xA5A50000 | a >> 16);
      EXPECT_EQ(mem_read(readmem, 0x80000000 | a), a < c.size ? 0xA5A50000 | a >> 16 : 0)
          << std::hex << a;
    }
    rdram_select(false);
    close_rom_image();
  }
}

}  // namespace
