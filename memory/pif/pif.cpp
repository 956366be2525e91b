// PIF area handlers and the two passes over the PIF RAM command block.
#include "memory/pif/pif.h"

#include <cstdio>

#include "core/emu/run_state.h"
#include "core/events/events.h"
#include "memory/memory.h"
#include "plugins/plugin_host.h"

void (*pif_input_hook)(int, uint32_t*) = nullptr;
bool (*pif_movie_active)() = nullptr;
void (*pif_raw_input_hook)(int, uint8_t*) = nullptr;
void (*pif_frame_advance_pause)() = nullptr;
int pif_last_channel = 0;

namespace {

constexpr int kPifRamSize = 64;
constexpr int kCommandByte = 63;
enum : uint8_t { CMD_READ_BUTTONS = 0x01, CMD_PAK_READ = 0x02, CMD_PAK_WRITE = 0x03 };

// Walks the command block and calls on_command(channel, command, room) for
// every command whose sent and received bytes fit inside PIF RAM; one that
// does not fit ends the block.
template <class OnCommand> void walk_commands(bool result_pass, OnCommand on_command) {
  int channel = 0;
  int i = 0;
  while (i < kPifRamSize) {
    const uint8_t b = PIF_RAM[i];
    if (b == 0x00) {
      if (++channel > 6) break;
      ++i;
      continue;
    }
    if (b == 0xFF || (result_pass && (b == 0xB4 || b == 0x56 || b == 0xB8))) {
      ++i;
      continue;
    }
    if (b & 0xC0) break;  // also 0xFE, the end mark
    if (i + 1 >= kPifRamSize) break;
    const int length = 2 + b + (PIF_RAM[i + 1] & 0x3F);
    if (i + length > kPifRamSize) break;
    on_command(channel, PIF_RAM + i, kPifRamSize - i);
    i += length;
    ++channel;
  }
}

// The console's boot security handshake. No challenge and answer pairs are
// built in, so every challenge is reported as unknown.
void security_handshake() {
  const uint8_t* c = PIF_RAM + 48;
  std::printf("unknown pif2 code:\n");
  for (int line = 0; line < 2; ++line, c += 8)
    std::printf("%x %x %x %x | %x %x %x %x\n", c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]);
}

bool movie_active() { return pif_movie_active && pif_movie_active(); }

void read_buttons(int port, uint8_t* cmd, int room) {
  if (room < 7) return;
  uint32_t keys = 0;
  if (pif_input_hook) pif_input_hook(port, &keys);
  else input_plugin.GetKeys(port, &keys);
  for (int b = 0; b < 4; ++b) cmd[3 + b] = uint8_t(keys >> (8 * b));
}

void frame_end(int port, uint8_t code) {
  if (run_state.frame_advance.load(std::memory_order_relaxed) && port <= pif_last_channel &&
      code == CMD_READ_BUTTONS) {
    run_state.frame_advance.store(0, std::memory_order_relaxed);
    if (pif_frame_advance_pause) pif_frame_advance_pause();
    else run_state.emulation_paused.store(1, std::memory_order_relaxed);
  }
  pif_last_channel = port;
}

void result_for(int port, uint8_t* cmd, int room) {
  frame_end(port, cmd[2]);
  const ControllerRecord& c = controllers[port];
  if (c.present && c.raw_data && !movie_active()) {
    input_plugin.ReadController(port, cmd);
    if (pif_raw_input_hook && room >= 7) pif_raw_input_hook(port, cmd + 3);
    return;
  }
  switch (cmd[2]) {
    case CMD_READ_BUTTONS:
      if (c.present) read_buttons(port, cmd, room);
      break;
    case CMD_PAK_READ:
    case CMD_PAK_WRITE:
      if (c.present && c.pak == PAK_RAW) input_plugin.ReadController(port, cmd);
      break;
    default: break;
  }
}

// ---- PIF area handlers ----------------------------------------------------
// The area is in console byte order. Accesses are bounded by the area's end
// (scripts may pass unaligned offsets): bytes past it read as 0 and are not
// written.
constexpr uint32_t kAreaSize = sizeof pif_area;

uint64_t read_bytes(int width) {
  const uint32_t off = address & 0x7FF;
  uint64_t v = 0;
  for (int i = 0; i < width; ++i) v = (v << 8) | (off + i < kAreaSize ? pif_area[off + i] : 0);
  return v;
}

void write_bytes(uint64_t v, int width) {
  const uint32_t off = address & 0x7FF;
  for (int i = 0; i < width; ++i)
    if (off + i < kAreaSize) pif_area[off + i] = uint8_t(v >> (8 * (width - 1 - i)));
  // A write that reaches the command byte starts the command.
  if (off + width < kAreaSize) return;
  if (PIF_RAM[kCommandByte] == 0x08) {
    PIF_RAM[kCommandByte] = 0;
    sync_count();
    add_event(SI_INT, kSiDelay);
  } else {
    update_pif_write();
  }
}

void read8() { *rdword = read_bytes(1); }
void read16() { *rdword = read_bytes(2); }
void read32() { *rdword = read_bytes(4); }
void read64() { *rdword = read_bytes(8); }
void write8() { write_bytes(wbyte, 1); }
void write16() { write_bytes(whword, 2); }
void write32() { write_bytes(wword, 4); }
void write64() { write_bytes(wdword, 8); }

}  // namespace

void update_pif_write() {
  switch (PIF_RAM[kCommandByte]) {
    case 0x00:
    case 0x01:
      walk_commands(false, [](int channel, uint8_t* cmd, int room) {
        if (channel < 4) {
          const ControllerRecord& c = controllers[channel];
          if (c.present && c.raw_data) input_plugin.ControllerCommand(channel, cmd);
          else controller_command(channel, cmd, room);
        } else if (channel == 4) {
          eeprom_command(cmd, room);
        } else {
          std::printf("channel >= 4 in update_pif_write\n");
        }
      });
      input_plugin.ControllerCommand(-1, nullptr);
      break;
    case 0x02: security_handshake(); break;
    case 0x08: PIF_RAM[kCommandByte] = 0; break;
    default: std::printf("error in update_pif_write : %x\n", PIF_RAM[kCommandByte]); break;
  }
}

void update_pif_read() {
  walk_commands(true, [](int channel, uint8_t* cmd, int room) {
    if (channel < 4) result_for(channel, cmd, room);
  });
  input_plugin.ReadController(-1, nullptr);
}

const DeviceHandlers pif_handlers = {read8, read16, read32, read64, write8, write16, write32, write64};
