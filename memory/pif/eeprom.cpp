// Cartridge EEPROM on PIF channel 4: 256 blocks of 8 bytes in one file, for
// both sizes (the size, 16 kbit when the ROM database says so, only changes
// what the status command reports).
#include <cstdio>
#include <cstring>

#include "memory/cart/save_files.h"
#include "memory/pif/pif.h"
#include "rom/rom_image.h"

namespace {

enum : uint8_t { EEP_STATUS = 0x00, EEP_READ = 0x04, EEP_WRITE = 0x05 };

void status(uint8_t* cmd, int room) {
  const uint8_t reply[3] = {0x00, uint8_t(rom_identity.eeprom_16k ? 0xC0 : 0x80), 0x00};
  int count = 3;
  if ((cmd[1] & 0x3F) != 3) {
    cmd[1] |= 0x40;
    count = cmd[1] & 3;
  }
  for (int i = 0; i < count && 3 + i < room; ++i) cmd[3 + i] = reply[i];
}

}  // namespace

void eeprom_command(uint8_t* cmd, int room) {
  switch (cmd[2]) {
    case EEP_STATUS: status(cmd, room); break;
    case EEP_READ:
      if (room < 12) break;
      std::memcpy(cmd + 4, save_memory(SAVE_MEM_EEPROM) + cmd[3] * 8, 8);
      break;
    case EEP_WRITE:
      if (room < 12) break;
      std::memcpy(save_memory(SAVE_MEM_EEPROM) + cmd[3] * 8, cmd + 4, 8);
      save_memory_changed(SAVE_MEM_EEPROM);
      break;
    default: std::printf("unknown command in EepromCommand : %x\n", cmd[2]); break;
  }
}
