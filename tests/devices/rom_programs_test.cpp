// Our device test programs, run from cartridge boot on the suite's
// interpreter: DMA timing and interrupt masking, and the save memories
// through their files across two runs of the same cartridge.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "capture.h"
#include "core/emu/test_entry.h"
#include "core/r4300/state.h"
#include "memory/cart/save_files.h"
#include "memory/memory.h"
#include "memory/ri/rdram_chips.h"
#include "paths.h"
#include "plugins/plugin_host.h"
#include "rom/rom_image.h"
#include "rom_runner.h"
#include "temp_dir.h"

namespace {

using romtest::kDoneWord;
using romtest::kResultArea;
// Bounds a program that hangs: the run then ends without the Watch stop, done stays false and the
// test fails.
constexpr uint64_t kInstructionCap = 20'000'000;

// Mirrors the result area in RDRAM: the done word, the verdict at +4 and the detail words from +8.
// A verdict of -1 is a pass; otherwise describe prints it as a case number. Eighteen details hold
// two totals plus four words for each of four chips. The defaults read as a failed run.
struct RomResult {
  bool done = false;
  int32_t verdict = 0;
  uint32_t detail[18] = {};
  std::string out;  // what the run printed
};

// What current SDKs' programs print when the machine misbehaves.
constexpr const char* kSdkComplaint = "Your emulator is not accurate enough to run this ROM.";

// Runs one cartridge program after another against a single scratch directory. googletest builds a
// new fixture for each test, so saves carry over between two run calls in one test but not between
// tests.
class DeviceRoms : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = scratch.path();
    save_directory = dir + "/";
    // The controllers are global, so a pak plugged in by one test would otherwise still be there
    // in the next. A test that needs one sets it after this.
    for (auto& c : controllers) c = ControllerRecord{0, 0, PAK_NONE};
  }
  // Runs before the members are destroyed, so the cartridge is closed while its save directory
  // still exists.
  void TearDown() override {
    close_rom_image();
  }

  // Boots the cartridge and runs it until it reports, or the cap; with
  // `rdram_chips_fitted`, on that many RDRAM chips.
  RomResult run(const std::string& name, bool eeprom_16k = false, int rdram_chips_fitted = 0) {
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
    // Assigned on every run, after loading and before booting, so the program starts with the
    // EEPROM size the caller asked for.
    rom_identity.eeprom_16k = eeprom_16k;
    if (!test_boot_rom(romtest::suite_core())) {
      ADD_FAILURE() << "core " << romtest::suite_core() << " cannot be driven";
      return r;
    }
    // Comes after the boot setup, which makes its own choice of memory page; 0 leaves that choice
    // alone.
    if (rdram_chips_fitted) rdram_select(true, rdram_chips_fitted);
    r.out = stdout_of([&] {
      r.done = test_run({.max_instructions = kInstructionCap,
                         .watch = true,
                         .watch_offset = kResultArea,
                         .watch_value = kDoneWord}) == TestStop::Watch;
    });
    // Read even when the cap was reached. The words then need not come from a finished program,
    // which is why the tests check done before the verdict.
    r.verdict = int32_t(test_read_rdram(kResultArea + 4));
    for (int i = 0; i < 18; ++i) r.detail[i] = test_read_rdram(kResultArea + 8 + 4 * i);
    return r;
  }

  static std::string describe(const RomResult& r) {
    char text[160];
    std::snprintf(text, sizeof text, "done %d, case %d, detail %08x %08x %08x %08x", r.done,
                  r.verdict, r.detail[0], r.detail[1], r.detail[2], r.detail[3]);
    return text;
  }

  // One program stands for the whole set. If it exists but another is absent, run reports a
  // failure instead of a skip.
  static bool built() {
    return std::filesystem::exists(testpaths::built_roms() + "/dev_timing.z64");
  }

  TempDir scratch;
  std::string dir;
};

// A macro because GTEST_SKIP returns from the function it is written in; inside a helper function
// the test body would carry on.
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
  // 0x800 bytes is 16 kbit although this run has the 4 kbit chip, so the next run can use the
  // larger chip on the same file.
  EXPECT_EQ(std::filesystem::file_size(save_file_path(".eep")), 0x800u);
  EXPECT_EQ(std::filesystem::file_size(save_file_path(".mpk")), 0x20000u);

  // Same directory, larger EEPROM: the details that were 0 for fresh memory now read 1, because
  // the first run's data came back.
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
  // The second run loads the cartridge anew, so the 1 it reports comes from what the first run
  // saved.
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
  // Flash and SRAM answer at the same cartridge addresses, so using flash must not create an SRAM
  // file as well.
  EXPECT_FALSE(std::filesystem::exists(save_file_path(".sra")));
  r = run("dev_flashram");
  ASSERT_TRUE(r.done && r.verdict == -1) << describe(r);
  EXPECT_EQ(r.detail[0], 0x00u);
}

TEST_F(DeviceRoms, DmaThroughKsegAddressesAndSpRows) {
  REQUIRE_ROMS();
  const RomResult r = run("dma_bus");
  EXPECT_TRUE(r.done && r.verdict == -1) << describe(r);
}

// A cartridge whose boot stage sets the RDRAM chips up itself on a cold
// boot, as current SDKs' boot code does.
TEST_F(DeviceRoms, SdkStyleBootFindsTheRdram) {
  REQUIRE_ROMS();
  for (int chips : {4, 2}) {
    SCOPED_TRACE(chips);
    const RomResult r = run("boot_rdram", false, chips);
    EXPECT_TRUE(r.done && r.verdict == -1) << describe(r) << r.out;
    EXPECT_EQ(r.out.find(kSdkComplaint), std::string::npos) << r.out;
    EXPECT_TRUE(rdram_chips.selected) << "the stage's boot code is not a known one";
    EXPECT_EQ(r.detail[0], uint32_t(chips) * kRdramChipSize);
    EXPECT_EQ(r.detail[1], uint32_t(chips));
    for (int k = 0; k < chips; ++k) {
      // Each chip has four words after the two totals. Chip 3 uses detail[14] to detail[17], the
      // end of the array.
      const uint32_t* rec = &r.detail[2 + 4 * k];
      EXPECT_EQ(rec[0], kRdramDeviceType) << k;
      EXPECT_EQ(rec[1], kRdramManufacturer) << k;
      // Bit b of a byte switches at threshold + b / 2, so bit 7 needs threshold + 3.
      EXPECT_EQ(rec[2], rdram_threshold(k) + 3) << k << ": the least current all bits switch at";
      // The boot stage settles on one and a half times that least current, rounded down; the
      // chip's Mode register must hold the same value.
      EXPECT_EQ(rec[3], rec[2] + rec[2] / 2) << k;
      EXPECT_EQ(rdram_current_of(rdram_chips.chip[k].reg[RDRAM_MODE]), rec[3]) << k;
    }
    // Each chip is 2 MB, so four chips print "RDRAM: 8 MB in 4 chips".
    const std::string line =
        "RDRAM: " + std::to_string(2 * chips) + " MB in " + std::to_string(chips) + " chips\n";
    EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
  }
}

}  // namespace
