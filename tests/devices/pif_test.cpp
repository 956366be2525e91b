// PIF command blocks: parsing, controllers, controller paks and EEPROM
// through their files, the raw plug-in path and the frame-advance stop.
#include <array>

#include "capture.h"
#include "fixture.h"

namespace {

class Pif : public DeviceTest {
 protected:
  // Lays a block out from PIF RAM byte 0; the rest is 0xFE-terminated
  // zeros, the command byte set.
  static void block(std::initializer_list<uint8_t> bytes, uint8_t command = 0x01) {
    std::memset(PIF_RAM, 0, 64);
    int i = 0;
    for (uint8_t b : bytes) PIF_RAM[i++] = b;
    PIF_RAM[63] = command;
  }
  static std::vector<uint8_t> ram(int from, int count) {
    return std::vector<uint8_t>(PIF_RAM + from, PIF_RAM + from + count);
  }
  static void present(int port, int32_t pak = PAK_NONE, int32_t raw = 0) {
    controllers[port] = ControllerRecord{1, raw, pak};
  }
  // Pak commands for a port (the channels before it skipped): write 32
  // bytes / read 32 bytes.
  static void pak_write(uint16_t addr, const uint8_t* data, int port = 0) {
    block({});
    uint8_t* cmd = PIF_RAM + port;
    const uint8_t head[] = {0x23, 0x01, 0x03, uint8_t(addr >> 8), uint8_t(addr)};
    std::memcpy(cmd, head, sizeof head);
    std::memcpy(cmd + 5, data, 32);
    cmd[38] = 0xFE;
    update_pif_write();
  }
  static void pak_read(uint16_t addr, int port = 0) {
    block({});
    uint8_t* cmd = PIF_RAM + port;
    const uint8_t head[] = {0x03, 0x21, 0x02, uint8_t(addr >> 8), uint8_t(addr)};
    std::memcpy(cmd, head, sizeof head);
    std::memset(cmd + 5, 0xEE, 33);
    cmd[38] = 0xFE;
    update_pif_write();
  }
};

TEST_F(Pif, StatusOfControllerAndEeprom) {
  for (bool big : {false, true}) {
    rom_identity.eeprom_16k = big;
    present(0, PAK_MEMPAK);
    block({0x01, 0x03, 0x00, 0xFF, 0xFF, 0xFF,  // port 0 status
           0x00, 0x00, 0x00,                    // ports 1 to 3 skipped
           0x01, 0x03, 0x00, 0xFF, 0xFF, 0xFF,  // EEPROM status
           0xFE});
    update_pif_write();
    EXPECT_EQ(ram(0, 6), (std::vector<uint8_t>{0x01, 0x03, 0x00, 0x05, 0x00, 0x01}));
    EXPECT_EQ(ram(9, 6), (std::vector<uint8_t>{0x01, 0x03, 0x00, 0x00, uint8_t(big ? 0xC0 : 0x80), 0x00}));
  }
  EXPECT_EQ(calls.controller_commands, 2);  // the closing (-1) call of each pass
}

TEST_F(Pif, AbsentControllerAnswersNoDevice) {
  present(0);
  block({0x01, 0x03, 0x00, 0xFF, 0xFF, 0xFF, 0x01, 0x03, 0x00, 0xFF, 0xFF, 0xFF, 0xFE});
  update_pif_write();
  EXPECT_EQ(ram(0, 6), (std::vector<uint8_t>{0x01, 0x03, 0x00, 0x05, 0x00, 0x00}));
  EXPECT_EQ(ram(6, 6), (std::vector<uint8_t>{0x01, 0x83, 0x00, 0xFF, 0xFF, 0xFF}));
}

TEST_F(Pif, ButtonsAreFilledInByTheResultPass) {
  present(0);
  present(2);
  calls.keys[0] = 0x7F80A0B1;
  calls.keys[2] = 0x00000010;
  block({0x01, 0x04, 0x01, 0, 0, 0, 0,  // port 0
         0x01, 0x04, 0x01, 0, 0, 0, 0,  // port 1 (absent)
         0x01, 0x04, 0x01, 0, 0, 0, 0,  // port 2
         0xFE});
  update_pif_write();
  EXPECT_EQ(PIF_RAM[8], 0x84u);
  update_pif_read();
  EXPECT_EQ(ram(3, 4), (std::vector<uint8_t>{0xB1, 0xA0, 0x80, 0x7F}));
  EXPECT_EQ(ram(10, 4), (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(ram(17, 4), (std::vector<uint8_t>{0x10, 0, 0, 0}));

  // The movie recorder's hook replaces the plug-in.
  pif_input_hook = [](int port, uint32_t* keys) { *keys = 0x100u + uint32_t(port); };
  update_pif_read();
  EXPECT_EQ(ram(3, 4), (std::vector<uint8_t>{0x00, 0x01, 0, 0}));
  EXPECT_EQ(ram(17, 4), (std::vector<uint8_t>{0x02, 0x01, 0, 0}));
}

TEST_F(Pif, PakBlockCheckByte) {
  struct Case { uint8_t fill; bool counting; uint8_t crc; };
  const Case cases[] = {{0x00, false, 0x00}, {0xFF, false, 0x0A}, {0x00, true, 0x33}};
  for (const Case& c : cases) {
    uint8_t data[32];
    for (int i = 0; i < 32; ++i) data[i] = c.counting ? uint8_t(i) : c.fill;
    EXPECT_EQ(mempak_crc(data), c.crc);
  }
  uint8_t one[32] = {1};
  EXPECT_EQ(mempak_crc(one), 0x04);
}

TEST_F(Pif, PakRoundTripThroughTheFile) {
  present(0, PAK_MEMPAK);
  uint8_t data[32];
  for (int i = 0; i < 32; ++i) data[i] = uint8_t(0xA0 + i);

  // No file yet: reads give the formatted pak and create nothing.
  pak_read(0x0000 | 0x15);  // the low five bits are the address check
  EXPECT_EQ(PIF_RAM[5], 0x81);
  EXPECT_EQ(PIF_RAM[6], 0x01);
  EXPECT_EQ(PIF_RAM[36], 0x1F);
  pak_read(0x0100);
  EXPECT_EQ(ram(5, 4), (std::vector<uint8_t>{0x00, 0x71, 0x00, 0x03}));
  EXPECT_FALSE(save_exists(".mpk"));

  pak_write(0x0220, data);
  const uint8_t crc = PIF_RAM[37];
  EXPECT_EQ(crc, mempak_crc(data));
  const auto file = save_bytes(".mpk");
  ASSERT_EQ(file.size(), 4u * 0x8000);
  EXPECT_EQ(file[0x220], 0xA0);
  EXPECT_EQ(file[0x23F], 0xBF);
  EXPECT_EQ(file[0x8000], 0x81);  // port 1's pak, formatted

  // A new run reads the pak back from the file.
  restart();
  present(0, PAK_MEMPAK);
  pak_read(0x0220);
  EXPECT_EQ(ram(5, 32), std::vector<uint8_t>(data, data + 32));
  EXPECT_EQ(PIF_RAM[37], crc);
}

TEST_F(Pif, PakAddressesAboveTheDataAndOtherPaks) {
  present(0, PAK_MEMPAK);
  pak_read(0x8001);
  EXPECT_EQ(ram(5, 33), std::vector<uint8_t>(33, 0));
  uint8_t data[32];
  std::memset(data, 0x11, 32);
  pak_write(0xC000, data);
  EXPECT_FALSE(save_exists(".mpk"));
  EXPECT_EQ(PIF_RAM[37], mempak_crc(data));

  present(0, PAK_RUMBLE);  // answered as no pak
  pak_read(0x0000);
  EXPECT_EQ(ram(5, 33), std::vector<uint8_t>(33, 0));
  present(0, PAK_RAW);  // handed to the plug-in
  pak_read(0x0000);
  EXPECT_EQ(PIF_RAM[5], 0xEE);
  EXPECT_EQ(calls.controller_commands, 4 + 1);
  present(0, PAK_NONE);
  controllers[0].present = 0;
  pak_read(0x0000);
  EXPECT_EQ(PIF_RAM[1], 0x21 | 0x80);
}

TEST_F(Pif, EepromRoundTripAndShortStatus) {
  // Channels 0 to 3 skipped: the commands are for channel 4.
  block({0, 0, 0, 0, 0x0A, 0x00, 0x05, 0x03, 1, 2, 3, 4, 5, 6, 7, 8, 0xFE});
  update_pif_write();
  auto file = save_bytes(".eep");
  ASSERT_EQ(file.size(), 0x800u);
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 24, file.begin() + 32),
            (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));

  restart();
  block({0, 0, 0, 0, 0x02, 0x08, 0x04, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0xFE});
  update_pif_write();
  EXPECT_EQ(ram(8, 8), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));

  block({0, 0, 0, 0, 0x01, 0x02, 0x00, 0xFF, 0xFF, 0xFF, 0xFE});
  update_pif_write();
  EXPECT_EQ(ram(4, 6), (std::vector<uint8_t>{0x01, 0x42, 0x00, 0x00, 0x80, 0xFF}));

  block({0, 0, 0, 0, 0x01, 0x00, 0x07, 0xFE});
  EXPECT_EQ(stdout_of(update_pif_write), "unknown command in EepromCommand : 7\n");
}

TEST_F(Pif, FailedWritesKeepTheGameGoingFromMemory) {
  const SaveAccess cases[] = {
      {".eep",
       [](uint8_t v) {
         block({0, 0, 0, 0, 0x0A, 0x00, 0x05, 0x07, v, 2, 3, 4, 5, 6, 7, 8, 0xFE});
         update_pif_write();
       },
       [] {
         block({0, 0, 0, 0, 0x02, 0x08, 0x04, 0x07, 0, 0, 0, 0, 0, 0, 0, 0, 0xFE});
         update_pif_write();
         return PIF_RAM[8];
       },
       [](const std::vector<uint8_t>& f) { return f.at(7 * 8); }, 0x00},
      {".mpk",  // controller 2's pak, block 0x0400
       [](uint8_t v) {
         present(1, PAK_MEMPAK);
         uint8_t data[32];
         std::memset(data, v, 32);
         pak_write(0x0400, data, 1);
       },
       [] {
         present(1, PAK_MEMPAK);
         pak_read(0x0400, 1);
         return PIF_RAM[6];
       },
       [](const std::vector<uint8_t>& f) { return f.at(0x8000 + 0x400); }, 0x00},
  };
  for (const SaveAccess& c : cases) failed_writes_keep_the_game_going(c);
}

TEST_F(Pif, CommandsThatDoNotFitEndTheBlock) {
  present(0, PAK_MEMPAK);
  present(1);
  // A buttons read whose reply would pass the end of PIF RAM.
  block({});
  std::memset(PIF_RAM, 0xFF, 60);
  PIF_RAM[60] = 0x01;
  PIF_RAM[61] = 0x04;
  PIF_RAM[62] = 0x01;
  update_pif_write();
  update_pif_read();
  EXPECT_EQ(PIF_RAM[61], 0x04);
  EXPECT_EQ(PIF_RAM[63], 0x01);

  // A pak read squeezed into a short command: nothing past its room.
  block({});
  std::memset(PIF_RAM, 0xFF, 50);
  const uint8_t cmd[] = {0x01, 0x01, 0x02, 0x00, 0x00};
  std::memcpy(PIF_RAM + 50, cmd, sizeof cmd);
  const auto before = ram(50, 14);
  update_pif_write();
  EXPECT_EQ(ram(50, 14), before);

  // Status and reads near the end still work when they fit exactly.
  block({});
  std::memset(PIF_RAM, 0xFF, 57);
  const uint8_t read[] = {0x01, 0x04, 0x01, 0, 0, 0};
  std::memcpy(PIF_RAM + 57, read, sizeof read);  // reply byte 4 is the command byte
  calls.keys[1] = 0xAABBCCDD;
  std::memset(PIF_RAM, 0x00, 1);  // port 0 skipped: the read is for port 1
  update_pif_read();
  EXPECT_EQ(ram(60, 4), (std::vector<uint8_t>{0xDD, 0xCC, 0xBB, 0xAA}));
}

TEST_F(Pif, RawControllersGoToThePlugin) {
  present(0, PAK_NONE, 1);
  static std::array<int, 2> raw_seen;
  raw_seen = {-1, 0};
  pif_raw_input_hook = [](int port, uint8_t* reply) {
    raw_seen = {port, reply[0]};
    reply[0] = 0x42;  // a script override
  };
  block({0x01, 0x04, 0x01, 0x11, 0, 0, 0, 0xFE});
  update_pif_write();
  EXPECT_EQ(calls.controller_commands, 2);
  update_pif_read();
  EXPECT_EQ(calls.read_controllers, 2);
  EXPECT_EQ(raw_seen[0], 0);
  EXPECT_EQ(raw_seen[1], 0x11);
  EXPECT_EQ(PIF_RAM[3], 0x42);

  // While a movie runs, raw controllers are read through the input hook.
  pif_movie_active = [] { return true; };
  calls.keys[0] = 0x99;
  update_pif_read();
  EXPECT_EQ(PIF_RAM[3], 0x99);
  EXPECT_EQ(calls.read_controllers, 3);
}

TEST_F(Pif, FrameAdvanceStopsAtTheFirstReadOfANewFrame) {
  present(0);
  present(1);
  static int pauses;
  pauses = 0;
  pif_frame_advance_pause = [] { ++pauses; };
  block({0x01, 0x04, 0x01, 0, 0, 0, 0, 0x01, 0x04, 0x01, 0, 0, 0, 0, 0xFE});
  update_pif_read();  // ports 0 and 1 seen
  EXPECT_EQ(pif_last_channel, 1);
  run_state.frame_advance = 1;
  update_pif_read();
  EXPECT_EQ(pauses, 1);
  EXPECT_EQ(run_state.frame_advance.load(), 0u);

  // A read for a higher port than the last one is the same frame.
  block({0x00, 0x01, 0x04, 0x01, 0, 0, 0, 0, 0xFE});
  pif_last_channel = 0;
  run_state.frame_advance = 1;
  update_pif_read();
  EXPECT_EQ(pauses, 1);
  update_pif_read();  // port 1 again: a new frame
  EXPECT_EQ(pauses, 2);

  pif_frame_advance_pause = nullptr;
  run_state.frame_advance = 1;
  update_pif_read();
  EXPECT_EQ(run_state.emulation_paused.load(), 1u);
}

TEST_F(Pif, ProcessorWritesOfTheCommandByte) {
  // 0x08 is cleared and answered with the SI interrupt, nothing processed.
  present(0);
  block({0x01, 0x03, 0x00, 0xFF, 0xFF, 0xFF, 0xFE}, 0x00);
  mem_write8(0xBFC007FF, 0x08);
  EXPECT_EQ(PIF_RAM[63], 0u);
  EXPECT_EQ(PIF_RAM[3], 0xFFu);
  EXPECT_EQ(due_in(SI_INT), 2304u);

  // Any other value runs the command pass; the area reads in console order.
  mem_write32(0xBFC007FC, 0x00000001);
  EXPECT_EQ(PIF_RAM[3], 0x05u);
  EXPECT_EQ(mem_read(readmem, 0xBFC007C0), 0x01030005u);
  EXPECT_EQ(mem_read(readmemh, 0xBFC007C4), 0x0000u);
  EXPECT_EQ(mem_read(readmemd, 0xBFC007F8), 0x0000000000000001ull);
  mem_write16(0xBFC007F0, 0xABCD);  // not the last byte: no pass
  EXPECT_EQ(PIF_RAM[48], 0xABu);
}

TEST_F(Pif, MessagesForUnknownCommands) {
  block({}, 0x05);
  EXPECT_EQ(stdout_of(update_pif_write), "error in update_pif_write : 5\n");
  block({}, 0x02);
  for (int i = 48; i < 63; ++i) PIF_RAM[i] = uint8_t(i);
  EXPECT_EQ(stdout_of(update_pif_write),
            "unknown pif2 code:\n30 31 32 33 | 34 35 36 37\n38 39 3a 3b | 3c 3d 3e 2\n");
  block({0, 0, 0, 0, 0, 0x01, 0x00, 0x00, 0xFE});  // channel 5
  EXPECT_EQ(stdout_of(update_pif_write), "channel >= 4 in update_pif_write\n");
}

}  // namespace
