// Cartridge save memories (SRAM, FlashRAM) through PI DMA and their files,
// save-file naming and failures, and the ISViewer debug area.
#include <algorithm>

#include "capture.h"
#include "fixture.h"
#include "memory/isviewer.h"
#include "memory/pi/registers.h"

namespace {

// Drives cartridge saves as a game would, through PI registers and FlashRAM commands, then checks
// RDRAM, the save file's bytes, printed text or device state. Transfers start when a length
// register is written, so both addresses are set first. Where a test restarts the machine between
// writing and reading, the data is expected to come back from the file. A second fixture puts the
// debug area's handlers into the memory tables and checks what a length write prints.
constexpr uint32_t PI = 0xA4600000;
constexpr uint32_t kFlashStatus = 0xA8000000, kFlashCommand = 0xA8010000;

class Cart : public DeviceTest {
 protected:
  // The register takes the byte count minus one, so a length of 0 would wrap. The PI names
  // directions from its own side, which is why filling RDRAM uses the write length at 0x0C. The
  // completion event is dropped so that none stays queued between transfers.
  static void pi_to_rdram(uint32_t dram, uint32_t cart, uint32_t length) {
    mem_write32(PI + 0x00, dram);
    mem_write32(PI + 0x04, cart);
    mem_write32(PI + 0x0C, length - 1);
    drop_event(PI_INT);
  }
  static void pi_to_cart(uint32_t dram, uint32_t cart, uint32_t length) {
    mem_write32(PI + 0x00, dram);
    mem_write32(PI + 0x04, cart);
    mem_write32(PI + 0x08, length - 1);
    drop_event(PI_INT);
  }
  // Byte i is seed + 3i modulo 256, so neighbouring bytes differ and a shifted copy shows. With
  // seed 0x40, byte 127 is 64 + 381 = 445, stored as 0xBD.
  static void pattern(uint32_t dram, uint32_t length, uint8_t seed) {
    for (uint32_t i = 0; i < length; ++i) store8(rdram, dram + i, uint8_t(seed + i * 3));
  }
  // Programs one 128-byte FlashRAM page from RDRAM.
  static void flash_program(uint32_t page, uint32_t dram) {
    // The command selects program mode, the DMA supplies the source address, 0xA5 picks the page
    // and 0xD2 carries it out. The last command acts on the mode and page set before it, so it has
    // to come last.
    mem_write32(kFlashCommand, 0xB4000000);
    pi_to_cart(dram, 0x08000000, 128);
    mem_write32(kFlashCommand, 0xA5000000 | page);
    mem_write32(kFlashCommand, 0xD2000000);
  }
};

TEST_F(Cart, SramRoundTripThroughTheFile) {
  pattern(0x1000, 0x40, 0x10);
  pi_to_cart(0x1000, 0x08000100, 0x40);
  EXPECT_EQ(flashram_state.save_kind, SAVE_SRAM);
  const auto file = save_bytes(".sra");
  // The file holds the whole 32 KB image although only 0x40 bytes were transferred.
  ASSERT_EQ(file.size(), 0x8000u);
  for (uint32_t i = 0; i < 0x40; ++i)  // host words, as the image holds them
    ASSERT_EQ(load8(file.data(), 0x100 + i), uint8_t(0x10 + i * 3));

  restart();
  pi_to_rdram(0x2000, 0x08000100, 0x40);
  for (uint32_t i = 0; i < 0x40; ++i) ASSERT_EQ(load8(rdram, 0x2000 + i), uint8_t(0x10 + i * 3));
  // The byte after the transfer is still zero, so the copy stopped at the requested length.
  EXPECT_EQ(load8(rdram, 0x2040), 0u);
}

TEST_F(Cart, SramReachedThroughKseg1) {
  pattern(0x1000, 0x20, 0x40);
  // 0xA8000200 is the uncached view of 0x08000200; both mean image offset 0x200.
  pi_to_cart(0x1000, 0xA8000200, 0x20);
  pi_to_rdram(0x3000, 0xA8000200, 0x20);
  for (uint32_t i = 0; i < 0x20; ++i) ASSERT_EQ(load8(rdram, 0x3000 + i), uint8_t(0x40 + i * 3));
  EXPECT_EQ(load8(save_bytes(".sra").data(), 0x200), 0x40u);
}

TEST_F(Cart, SramTransfersAreBoundedByImageAndRdram) {
  pattern(0x1000, 0x100, 0x20);
  pi_to_cart(0x1000, 0x08007FF0, 0x100);  // past the 32 KB image
  const auto file = save_bytes(".sra");
  ASSERT_EQ(file.size(), 0x8000u);
  // Only 16 bytes fit between offset 0x7FF0 and the image end, so the last byte kept is pattern
  // byte 15, 0x20 + 45 = 0x4D.
  EXPECT_EQ(load8(file.data(), 0x7FFF), uint8_t(0x20 + 15 * 3));

  // Eight bytes remain before the 8 MB RDRAM end. The loop below checks that nothing was written
  // after it.
  pi_to_rdram(0x7FFFF8, 0x08007FF0, 0x100);  // image end and RDRAM end
  EXPECT_EQ(load8(rdram, 0x7FFFF8), 0x20u);
  for (uint32_t i = 0; i < 16; ++i) ASSERT_EQ(load8(rdram, kRdramSize + i), 0u);
  // The nonzero word shows that the zero read afterwards came from the transfer and was not there
  // already.
  store32(rdram, 0x3000, 0xDEADBEEF);
  pi_to_rdram(0x3000, 0x0800FFF0, 0x10);  // offset beyond the image reads as 0
  EXPECT_EQ(load32(rdram, 0x3000), 0u);
}

TEST_F(Cart, FirstAccessDecidesTheSaveKind) {
  // SRAM first: FlashRAM registers are refused, the read target kept.
  pi_to_rdram(0x1000, 0x08000000, 8);
  // The handler is called directly so that the test owns the read target and can see 0x1234
  // survive the refused read.
  EXPECT_EQ(stdout_of([] {
              uint64_t v = 0x1234;
              address = kFlashStatus;
              rdword = &v;
              readmem[kFlashStatus >> 16]();
              EXPECT_EQ(v, 0x1234u);
            }),
            "unknown read in read_flashram_status\n");
  EXPECT_EQ(stdout_of([] { mem_write32(kFlashCommand, 0xE1000000); }),
            "unknown write in write_flashram_command\n");

  // FlashRAM first: later domain-2 transfers go to the FlashRAM.
  restart();
  // Reading the status register is enough to settle the kind as FlashRAM, before any command or
  // transfer.
  EXPECT_EQ(mem_read(readmem, kFlashStatus), 0u);
  EXPECT_EQ(flashram_state.save_kind, SAVE_FLASHRAM);
  mem_write32(kFlashCommand, 0xF0000000);
  pi_to_rdram(0x1000, 0x08000000, 16);
  EXPECT_EQ(load32(rdram, 0x1000), 0xFFFFFFFFu);  // erased memory
  EXPECT_FALSE(save_exists(".sra"));
}

TEST_F(Cart, FlashramStatusThroughDma) {
  mem_write32(kFlashCommand, 0xE1000000);
  // The RDRAM address is unaligned, yet the status words are expected at 0x1000 and 0x1004: its
  // low bits are ignored.
  pi_to_rdram(0x1003, 0x08000000, 8);
  EXPECT_EQ(load32(rdram, 0x1000), 0x11118001u);
  EXPECT_EQ(load32(rdram, 0x1004), 0x00C20000u);
  EXPECT_EQ(mem_read(readmem, kFlashStatus), 0x11118001u);
  mem_write32(kFlashCommand, 0x78000000);
  EXPECT_EQ(flashram_state.status, 0x1111800800C20000ull);
  // Choosing a page changes the status but must leave the erase mode set by 0x78 in place.
  mem_write32(kFlashCommand, 0xA5000001);
  EXPECT_EQ(flashram_state.status, 0x1111800400C20000ull);
  EXPECT_EQ(flashram_state.mode, uint32_t(FLASH_ERASE));
}

TEST_F(Cart, FlashramProgramReadAndErase) {
  pattern(0x4000, 128, 0x40);
  flash_program(0x10, 0x4000);
  auto file = save_bytes(".fla");
  ASSERT_EQ(file.size(), 0x20000u);
  // Page 0x10 times 128 bytes is offset 0x800. The byte at 0x880, just past the page, must still
  // be erased.
  EXPECT_EQ(load8(file.data(), 0x800), 0x40u);
  EXPECT_EQ(load8(file.data(), 0x87F), uint8_t(0x40 + 127 * 3));
  EXPECT_EQ(load8(file.data(), 0x880), 0xFFu);
  EXPECT_EQ(flashram_state.mode, uint32_t(FLASH_NONE));

  // Read mode: the cartridge offset counts half-words.
  restart();
  mem_write32(kFlashCommand, 0xF0000000);
  // 0x400 half-words are 0x800 bytes, the start of the page programmed above.
  pi_to_rdram(0x5000, 0x08000400, 128);
  for (uint32_t i = 0; i < 128; ++i) ASSERT_EQ(load8(rdram, 0x5000 + i), uint8_t(0x40 + i * 3));

  // Erasing takes three commands: choose the page, enter erase mode, carry it out.
  mem_write32(kFlashCommand, 0x4B000010);
  mem_write32(kFlashCommand, 0x78000000);
  mem_write32(kFlashCommand, 0xD2000000);
  file = save_bytes(".fla");
  // Raw indexing is enough here, because byte order within a word does not matter when each byte
  // is 0xFF.
  for (uint32_t i = 0x800; i < 0x880; ++i) ASSERT_EQ(file[i], 0xFF);
}

TEST_F(Cart, FlashramReadOffsetAndBounds) {
  pattern(0x4000, 128, 0x90);
  flash_program(0x4, 0x4000);  // image offset 0x200
  mem_write32(kFlashCommand, 0xF0000000);
  pi_to_rdram(0x6000, 0x08000100, 4);
  EXPECT_EQ(load8(rdram, 0x6000), 0x90u);

  // Offsets past the 128 KB image and a write pointer past RDRAM.
  mem_write32(kFlashCommand, 0xB4000000);
  // The source starts 64 bytes before the RDRAM end, so the second half of a 128-byte page has
  // nothing behind it. Both program commands below use this address.
  pi_to_cart(0x7FFFC0, 0x08000000, 128);
  mem_write32(kFlashCommand, 0xA500FFFF);  // erase offset far beyond the image
  mem_write32(kFlashCommand, 0xD2000000);
  // Page 0x3FF times 128 is 0x1FF80, the last page of the 0x20000-byte image. Program mode is
  // selected again because carrying out a program command clears it.
  mem_write32(kFlashCommand, 0xA50003FF);  // the last page, from RDRAM's last 64 bytes
  mem_write32(kFlashCommand, 0xB4000000);
  mem_write32(kFlashCommand, 0xD2000000);
  const auto file = save_bytes(".fla");
  ASSERT_EQ(file.size(), 0x20000u);
  EXPECT_EQ(load8(file.data(), 0x1FF80 + 64), 0u);  // beyond RDRAM reads 0
  mem_write32(kFlashCommand, 0xF0000000);
  // Only 0x20 bytes remain from image offset 0x1FFE0, so 0x6020 receives the first byte beyond the
  // image. The 0xAA there must be replaced by 0.
  store8(rdram, 0x6020, 0xAA);
  pi_to_rdram(0x6000, 0x0800FFF0, 0x100);  // image offset 0x1FFE0 onward
  EXPECT_EQ(load8(rdram, 0x6000 + 0x20), 0u);
}

TEST_F(Cart, FlashramMessagesAndStops) {
  EXPECT_EQ(stdout_of([] { mem_read(readmemb, kFlashStatus); }), "read_flashram_statusb\n");
  EXPECT_EQ(stdout_of([] { mem_read(readmemd, kFlashStatus); }), "read_flashram_statusd\n");
  EXPECT_EQ(stdout_of([] { mem_write16(kFlashCommand, 1); }), "write_flashram_commandh\n");
  EXPECT_EQ(stdout_of([] { mem_write32(kFlashCommand, 0x12345678); }),
            "unknown flashram command:12345678\n");
  // An unknown command only prints. Carrying out a command in read mode, below, also asks the run
  // to stop.
  EXPECT_FALSE(stop_requested());
  mem_write32(kFlashCommand, 0xF0000000);
  EXPECT_EQ(stdout_of([] { mem_write32(kFlashCommand, 0xD2000000); }),
            "unknown flashram command with mode:3\n");
  EXPECT_TRUE(stop_requested());
  // Clearing the request lets the last check see a new stop, raised by the DMA. That message
  // reports mode 0, so the refused command also reset the mode.
  run_state.stop = 0;
  mem_write32(PI + 0x04, 0x08000000);
  EXPECT_EQ(stdout_of([] { mem_write32(PI + 0x0C, 0); }), "unknown dma_read_flashram:0\n");
  EXPECT_TRUE(stop_requested());
}

TEST_F(Cart, SaveFileNamesStayInTheSaveDirectory) {
  std::snprintf(rom_identity.good_name, sizeof rom_identity.good_name, "../Game/(E)");
  // Slashes become underscores while the dots stay, so the name cannot climb out of the directory.
  EXPECT_EQ(save_file_path(".eep"), dir + "/.._Game_(E).eep");
  save_directory = dir;  // no trailing slash
  std::snprintf(rom_identity.good_name, sizeof rom_identity.good_name, "Game (E) [!]");
  EXPECT_EQ(save_file_path(".sra"), dir + "/Game (E) [!].sra");
}

TEST_F(Cart, FailedSaveWriteKeepsTheOldFileAndSaysSo) {
  pattern(0x1000, 0x10, 0x01);
  pi_to_cart(0x1000, 0x08000000, 0x10);
  const auto before = save_bytes(".sra");
  ASSERT_EQ(before.size(), 0x8000u);
  // The temporary file cannot be created: its name is taken by a directory.
  std::filesystem::create_directory(save_path(".sra") + ".tmp");
  pattern(0x1000, 0x10, 0x77);
  const std::string err = stderr_of([] { pi_to_cart(0x1000, 0x08000000, 0x10); });
  EXPECT_NE(err.find(".sra"), std::string::npos);
  // One failed write must report exactly one line.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
  EXPECT_EQ(save_bytes(".sra"), before);

  // A save directory that cannot exist fails the same way.
  save_directory = save_path(".sra") + "/";
  EXPECT_NE(stderr_of([] { pi_to_cart(0x1000, 0x08000000, 0x10); }), "");
}

TEST_F(Cart, FailedWritesKeepTheGameGoingFromMemory) {
  // Block at image offset 0x200 (FlashRAM page 4, read at cartridge 0x100).
  const SaveAccess cases[] = {
      {".sra",
       [](uint8_t v) {
         pattern(0x1000, 0x10, v);
         pi_to_cart(0x1000, 0x08000200, 0x10);
       },
       [] {
         pi_to_rdram(0x2000, 0x08000200, 0x10);
         return load8(rdram, 0x2000);
       },
       [](const std::vector<uint8_t>& f) { return f.size() > 0x200 ? load8(f.data(), 0x200) : uint8_t(0xEE); }, 0x00},
      {".fla",
       [](uint8_t v) {
         pattern(0x1000, 128, v);
         flash_program(0x4, 0x1000);
       },
       [] {
         // Read mode is entered on each read, since programming a page leaves no mode selected.
         mem_write32(kFlashCommand, 0xF0000000);
         pi_to_rdram(0x2000, 0x08000100, 0x10);
         return load8(rdram, 0x2000);
       },
       [](const std::vector<uint8_t>& f) { return f.size() > 0x200 ? load8(f.data(), 0x200) : uint8_t(0xEE); }, 0xFF},
  };
  // Both kinds go through the same scenario, which reaches them by these lambdas. The file probes
  // return 0xEE when the file is too short to hold offset 0x200.
  for (const SaveAccess& c : cases) failed_writes_keep_the_game_going(c);
}

TEST_F(Cart, WipingBatterySavesZeroesFilesAndMemory) {
  pattern(0x1000, 0x10, 0x21);
  pi_to_cart(0x1000, 0x08000000, 0x10);  // .sra exists, its memory in use
  // The nonzero fills make zeroing visible. The wipe must clear the .mpk, leave the .fla as it was
  // and not create a missing .eep.
  const std::string pak = scratch.write("Test Game (U).mpk", std::string(0x20000, '\x5A'));
  const std::string flash = scratch.write("Test Game (U).fla", std::string(0x20000, '\x3C'));
  wipe_battery_saves();
  EXPECT_EQ(save_bytes(".sra"), std::vector<uint8_t>(0x8000, 0));
  EXPECT_EQ(read_bytes(pak), std::vector<uint8_t>(0x20000, 0));
  EXPECT_EQ(read_text(flash), std::string(0x20000, '\x3C'));
  EXPECT_FALSE(save_exists(".eep"));
  pi_to_rdram(0x2000, 0x08000000, 0x10);
  EXPECT_EQ(load8(rdram, 0x2000), 0u);

  // A wipe whose write fails still zeroes what the game sees.
  pattern(0x1000, 0x10, 0x21);
  pi_to_cart(0x1000, 0x08000000, 0x10);
  const auto before = save_bytes(".sra");
  // A directory on the temporary file's name makes the write fail, so the old file stays while
  // memory is zeroed.
  std::filesystem::create_directory(save_path(".sra") + ".tmp");
  EXPECT_NE(stderr_of(wipe_battery_saves), "");
  EXPECT_EQ(save_bytes(".sra"), before);
  pi_to_rdram(0x2000, 0x08000000, 0x10);
  EXPECT_EQ(load8(rdram, 0x2000), 0u);
  clear_save_write_failed();
}

TEST_F(Cart, MissingSaveDirectoryIsCreated) {
  save_directory = dir + "/Save/";
  pi_to_cart(0x1000, 0x08000000, 0x10);
  EXPECT_TRUE(save_exists(".sra"));
}

// ---- ISViewer ---------------------------------------------------------------

class IsViewer : public DeviceTest {
 protected:
  void SetUp() override {
    // The base set-up runs first, so that these handlers go in over the tables it prepares.
    DeviceTest::SetUp();
    install();
  }
  // The memory map puts the area on its page after the ROM pages.
  static void install() {
    // Tables are indexed by the upper 16 address bits. The area appears in both the cached and
    // uncached segments, as 0x93FF and 0xB3FF.
    for (uint32_t page : {0x8000 + kIsViewerPage, 0xA000 + kIsViewerPage}) {
      const DeviceHandlers& h = isviewer_handlers;
      readmemb[page] = h.read8, readmemh[page] = h.read16, readmem[page] = h.read32;
      readmemd[page] = h.read64, writememb[page] = h.write8, writememh[page] = h.write16;
      writemem[page] = h.write32, writememd[page] = h.write64;
    }
  }
};

TEST_F(IsViewer, LengthWritePrintsTheBuffer) {
  const char text[] = "Hello, cart!\n";
  for (uint32_t i = 0; i < 13; i += 4) {
    uint32_t w = 0;
    // Characters are packed with the first in the top byte, so "Hell" becomes 0x48656C6C. The
    // fourth word holds the newline and three zero bytes.
    for (uint32_t b = 0; b < 4; ++b) w = (w << 8) | uint8_t(i + b < 13 ? text[i + b] : 0);
    mem_write32(0xB3FF0020 + i, w);
  }
  testing::internal::CaptureStdout();
  // Writing the length triggers the printing, so the text has to be in the buffer already.
  mem_write32(0xB3FF0014, 13);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Hello, cart!\n");
  EXPECT_EQ(mem_read(readmem, 0xB3FF0014), 13u);
  EXPECT_EQ(mem_read(readmem, 0x93FF0020), 0x48656C6Cu);  // "Hell"
  EXPECT_EQ(mem_read(readmemb, 0xB3FF0024), uint64_t('o'));

  // Lengths beyond the buffer print the buffer; narrow writes print nothing.
  testing::internal::CaptureStdout();
  mem_write32(0xB3FF0014, 0x10000);
  mem_write8(0xB3FF0017, 5);
  // The size equals one full buffer: 0x10000 was cut to it, and the byte write added nothing.
  EXPECT_EQ(testing::internal::GetCapturedStdout().size(), kIsViewerBufferSize);
}

TEST_F(IsViewer, RestOfThePageIsUntouchedAndRunsStartClean) {
  mem_write32(0xB3FF1000, 0x12345678);  // no ROM there: ignored
  EXPECT_EQ(mem_read(readmem, 0xB3FF1000), 0u);
  mem_write32(0xB3FF0000, 0x49533634);
  EXPECT_EQ(mem_read(readmem, 0xB3FF0000), 0x49533634u);
  restart();
  // The handlers are installed again after the restart, before the area is read.
  install();
  EXPECT_EQ(mem_read(readmem, 0xB3FF0000), 0u);
}

}  // namespace
