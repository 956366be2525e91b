// Standard controller commands of the command pass: status, buttons and
// the controller pak.
#include <cstring>

#include "memory/cart/save_files.h"
#include "memory/pif/pif.h"
#include "plugins/plugin_host.h"

namespace {

enum : uint8_t { CMD_STATUS = 0x00, CMD_READ_BUTTONS = 0x01, CMD_PAK_READ = 0x02,
                 CMD_PAK_WRITE = 0x03, CMD_RESET = 0xFF };
constexpr uint8_t kNoDevice = 0x80;
constexpr int kPakCommandBytes = 38;  // up to the check byte at 37

// Addresses from 0x8000 up belong to other paks (rumble) and read as 0.
bool pak_data_address(uint32_t addr) { return addr < 0x8000; }

// The address is big-endian and its low five bits are dropped, so 0x0123 reads the block at
// 0x0120. The last block, 0x7FE0, ends exactly at 0x8000.
void pak_read(int port, uint8_t* cmd) {
  const uint32_t addr = uint32_t(cmd[3]) << 8 | cmd[4];
  if (pak_data_address(addr)) {
    std::memcpy(cmd + 5, mempak_image(port) + (addr & 0xFFE0), 32);
  } else {
    std::memset(cmd + 5, 0, 32);
  }
  cmd[37] = mempak_crc(cmd + 5);
}

void pak_write(int port, uint8_t* cmd) {
  const uint32_t addr = uint32_t(cmd[3]) << 8 | cmd[4];
  if (pak_data_address(addr)) {
    std::memcpy(mempak_image(port) + (addr & 0xFFE0), cmd + 5, 32);
    save_memory_changed(SAVE_MEM_MEMPAK);
  }
  // The check byte is answered even when the address was outside the pak data and nothing was
  // stored.
  cmd[37] = mempak_crc(cmd + 5);
}

void pak_command(int port, uint8_t* cmd, int room) {
  const ControllerRecord& c = controllers[port];
  if (!c.present) {
    cmd[1] |= kNoDevice;
    return;
  }
  // A raw pak gets the command before the room check below, which covers only the replies built
  // here.
  if (c.pak == PAK_RAW) {
    input_plugin.ControllerCommand(port, cmd);
    return;
  }
  if (room < kPakCommandBytes) return;
  const bool read = cmd[2] == CMD_PAK_READ;
  if (c.pak == PAK_MEMPAK) {
    if (read) pak_read(port, cmd);
    else pak_write(port, cmd);
  } else if (read) {
    // Clears the 32 data bytes and the check byte at 37.
    std::memset(cmd + 5, 0, 33);
  } else {
    cmd[37] = mempak_crc(cmd + 5);
  }
}

}  // namespace

// Answers in place within the command: cmd[1] takes the no-device flag and reply data starts at
// cmd[3]. room must reach past the last byte written, so status needs 6 and pak commands 38.
void controller_command(int port, uint8_t* cmd, int room) {
  const ControllerRecord& c = controllers[port];
  switch (cmd[2]) {
    case CMD_STATUS:
    case CMD_RESET:
      // A command already flagged is left as it stands.
      if (cmd[1] & kNoDevice) break;
      if (!c.present) {
        cmd[1] |= kNoDevice;
      } else if (room >= 6) {
        cmd[3] = 0x05;
        cmd[4] = 0x00;
        cmd[5] = (c.pak == PAK_MEMPAK || c.pak == PAK_RAW) ? 1 : 0;
      }
      break;
    case CMD_READ_BUTTONS:
      // Only absence is marked here; no button data is filled in.
      if (!c.present) cmd[1] |= kNoDevice;
      break;
    case CMD_PAK_READ:
    case CMD_PAK_WRITE:
      pak_command(port, cmd, room);
      break;
    default: break;
  }
}
