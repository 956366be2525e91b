// The boot state: chip kind from the boot code's sum, region and chip
// register tables.
#include "core/emu/boot_state.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/emu/test_entry.h"
#include "core/r4300/state.h"
#include "memory/memory.h"

namespace {

// SP data memory words 16..1023 summing to `sum` (the boot code the chip
// kind is recognised by).
void boot_code_with_sum(uint64_t sum) {
  for (int i = 16; i < 1024; ++i) SP_DMEM[i] = 0;
  for (int i = 16; sum; ++i) {
    const uint32_t w = sum > 0xFFFFFFFF ? 0xFFFFFFFF : uint32_t(sum);
    SP_DMEM[i] = w;
    sum -= w;
  }
}

class BootStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rom = nullptr;
    rom_size = 0;
    test_machine_init();
  }
};

TEST_F(BootStateTest, ChipKindFromTheBootCodeSum) {
  const struct {
    uint64_t sum;
    int kind;
  } cases[] = {{0x000000D0027FDF31ull, 1}, {0x000000CFFB631223ull, 1}, {0x000000D057C85244ull, 2},
               {0x000000D6497E414Bull, 3}, {0x0000011A49F60E96ull, 5}, {0x000000D6D5BE5580ull, 6},
               {0x000000D6D5BE5581ull, 2}, {0, 2}};
  for (const auto& c : cases) {
    boot_code_with_sum(c.sum);
    EXPECT_EQ(boot_chip_kind(), c.kind) << std::hex << c.sum;
  }
}

TEST_F(BootStateTest, RegistersForChipAndRegion) {
  // Without a ROM the boot code window stays zero: an unknown sum, kind 2.
  load_boot_state('E');
  EXPECT_EQ(r4300.gpr[5], int64_t(0xFFFFFFFFC95973D5ull));
  EXPECT_EQ(r4300.gpr[14], 0x2449A366);
  EXPECT_EQ(r4300.gpr[24], 3);
  EXPECT_EQ(r4300.gpr[20], 1);
  EXPECT_EQ(r4300.gpr[31], int64_t(0xFFFFFFFFA4001550ull));
  EXPECT_EQ(r4300.gpr[2], 0x0EBDA536);
  EXPECT_EQ(r4300.gpr[3], 0x0EBDA536);
  EXPECT_EQ(r4300.gpr[22], 0x3F);
  EXPECT_EQ(r4300.gpr[29], int64_t(0xFFFFFFFFA4001FF0ull));
  EXPECT_EQ(r4300.cop0[CP0_STATUS], 0x34000000u);
  EXPECT_EQ(r4300.cop0[CP0_COUNT], 0x5000u);
  EXPECT_EQ(r4300.fcr0, 0x511u);
  EXPECT_EQ(r4300.last_addr, 0xA4000040u);

  // A PAL cartridge with the kind-5 boot code: its region row, the chip row
  // and the eight SP instruction memory words.
  std::vector<uint8_t> image(0x1000, 0);
  rom = image.data();
  rom_size = 0x1000;
  uint64_t sum = 0x0000011A49F60E96ull;
  for (uint32_t off = 0x40; sum; off += 4) {
    const uint32_t w = sum > 0xFFFFFFFF ? 0xFFFFFFFF : uint32_t(sum);
    store32(image.data(), off, w);
    sum -= w;
  }
  load_boot_state('P');
  rom = nullptr;
  rom_size = 0;
  EXPECT_EQ(boot_chip_kind(), 5);
  EXPECT_EQ(r4300.gpr[5], int64_t(0xFFFFFFFFDECAAAD1ull));
  EXPECT_EQ(r4300.gpr[14], 0x0CF85C13);
  EXPECT_EQ(r4300.gpr[24], 2);
  EXPECT_EQ(r4300.gpr[23], 6);
  EXPECT_EQ(r4300.gpr[20], 0);
  EXPECT_EQ(r4300.gpr[1], 0);
  EXPECT_EQ(r4300.gpr[22], 0x91);
  EXPECT_EQ(r4300.gpr[25], int64_t(0xFFFFFFFFCDCE565Full));
  const uint32_t imem[8] = {0x3C0DBFC0, 0xBDA807FC, 0x25AD07C0, 0x31080080,
                            0x5500FFFC, 0x3C0DBFC0, 0x8DA80024, 0x3C0BB000};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(SP_IMEM[i], imem[i]) << i;
}

TEST_F(BootStateTest, PalCountryLetters) {
  for (uint8_t c : {'D', 'F', 'I', 'P', 'S', 'U', 'X', 'Y'}) EXPECT_TRUE(country_is_pal(c)) << c;
  for (uint8_t c : {'E', 'J', 'A', 'B', 'p', '\0'}) EXPECT_FALSE(country_is_pal(c)) << int(c);
}

}  // namespace
