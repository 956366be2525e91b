// Our device test programs, run from cartridge boot on the pure
// interpreter: DMA timing and interrupt masking, and the save memories
// through their files across two runs of the same cartridge.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/emu/boot_state.h"
#include "core/emu/test_entry.h"
#include "core/r4300/state.h"
#include "memory/cart/save_files.h"
#include "memory/memory.h"
#include "paths.h"
#include "plugins/plugin_host.h"
#include "rom/rom_image.h"
#include "temp_dir.h"

namespace {

constexpr uint32_t kResult = 0x300000;
constexpr uint32_t kDone = 0x444F4E45;
constexpr uint64_t kInstructionCap = 20'000'000;

struct RomResult {
  bool done = false;
  int32_t verdict = 0;
  uint32_t detail[6] = {};
};

class DeviceRoms : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = scratch.path();
    save_directory = dir + "/";
    for (auto& c : controllers) c = ControllerRecord{0, 0, PAK_NONE};
  }
  void TearDown() override {
    close_rom_image();
  }

  // Boots the cartridge and runs it until it reports, or the cap.
  RomResult run(const std::string& name, bool eeprom_16k = false) {
    RomResult r;
    const std::string path = testpaths::built_roms() + "/" + name + ".z64";
    if (!std::filesystem::exists(path)) {
      ADD_FAILURE() << path << " was not built";
      return r;
    }
    if (load_rom_image(path) != 0) {
      ADD_FAILURE() << "cannot load " << path;
      return r;
    }
    rom_identity.eeprom_16k = eeprom_16k;
    test_machine_init();
    load_boot_state(header_country_letter(rom_header));
    if (!test_start(CORE_PURE_INTERPRETER, 0xA4000040)) {
      ADD_FAILURE() << "no pure interpreter";
      return r;
    }
    while (test_executed() < kInstructionCap) {
      if (test_run({.max_instructions = 100000}) == TestStop::StopRequest) break;
      if (test_read_rdram(kResult) == kDone) {
        r.done = true;
        break;
      }
    }
    r.verdict = int32_t(test_read_rdram(kResult + 4));
    for (int i = 0; i < 6; ++i) r.detail[i] = test_read_rdram(kResult + 8 + 4 * i);
    return r;
  }

  static std::string describe(const RomResult& r) {
    char text[160];
    std::snprintf(text, sizeof text, "done %d, case %d, detail %08x %08x %08x %08x", r.done,
                  r.verdict, r.detail[0], r.detail[1], r.detail[2], r.detail[3]);
    return text;
  }

  static bool built() {
    return std::filesystem::exists(testpaths::built_roms() + "/dev_timing.z64");
  }

  TempDir scratch;
  std::string dir;
};

#define REQUIRE_ROMS()                                                          \
  if (!built()) GTEST_SKIP() << "device test ROMs not built (no MIPS toolchain)"

TEST_F(DeviceRoms, DmaTimingAndInterruptMasking) {
  REQUIRE_ROMS();
  const RomResult r = run("dev_timing");
  EXPECT_TRUE(r.done && r.verdict == -1) << describe(r);
}

TEST_F(DeviceRoms, EepromAndControllerPakPersistInTheirFiles) {
  REQUIRE_ROMS();
  controllers[0] = ControllerRecord{1, 0, PAK_MEMPAK};
  RomResult r = run("dev_pif_saves");
  ASSERT_TRUE(r.done && r.verdict == -1) << describe(r);
  EXPECT_EQ(r.detail[0], 0x80u);  // 4 kbit
  EXPECT_EQ(r.detail[1], 0u);     // fresh EEPROM
  EXPECT_EQ(r.detail[2], 0u);     // formatted pak
  EXPECT_EQ(std::filesystem::file_size(save_file_path(".eep")), 0x800u);
  EXPECT_EQ(std::filesystem::file_size(save_file_path(".mpk")), 0x20000u);

  r = run("dev_pif_saves", true);
  ASSERT_TRUE(r.done && r.verdict == -1) << describe(r);
  EXPECT_EQ(r.detail[0], 0xC0u);  // 16 kbit
  EXPECT_EQ(r.detail[1], 1u);
  EXPECT_EQ(r.detail[2], 1u);
}

TEST_F(DeviceRoms, SramPersistsInItsFile) {
  REQUIRE_ROMS();
  RomResult r = run("dev_sram");
  ASSERT_TRUE(r.done && r.verdict == -1) << describe(r);
  EXPECT_EQ(r.detail[0], 0u);
  EXPECT_EQ(std::filesystem::file_size(save_file_path(".sra")), 0x8000u);
  r = run("dev_sram");
  ASSERT_TRUE(r.done && r.verdict == -1) << describe(r);
  EXPECT_EQ(r.detail[0], 1u);
}

TEST_F(DeviceRoms, FlashramCommandsAndPersistence) {
  REQUIRE_ROMS();
  RomResult r = run("dev_flashram");
  ASSERT_TRUE(r.done && r.verdict == -1) << describe(r);
  EXPECT_EQ(r.detail[0], 0xFFu);  // erased
  EXPECT_EQ(std::filesystem::file_size(save_file_path(".fla")), 0x20000u);
  EXPECT_FALSE(std::filesystem::exists(save_file_path(".sra")));
  r = run("dev_flashram");
  ASSERT_TRUE(r.done && r.verdict == -1) << describe(r);
  EXPECT_EQ(r.detail[0], 0x00u);
}

}  // namespace
