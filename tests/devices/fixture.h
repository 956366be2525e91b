// A fresh machine for device tests: a small ROM in console byte order with
// an NTSC header, the memory map built, the event queue initialised, the
// plug-in entries replaced by recorders and the save files in a temporary
// directory.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "capture.h"
#include "core/emu/run_state.h"
#include "core/events/events.h"
#include "core/r4300/state.h"
#include "memory/ai/ai.h"
#include "memory/cart/cart.h"
#include "memory/cart/save_files.h"
#include "memory/dma.h"
#include "memory/memory.h"
#include "memory/pif/pif.h"
#include "memory/sp/sp.h"
#include "plugins/plugin_host.h"
#include "settings/settings.h"
#include "rom/rom_image.h"
#include "temp_dir.h"

// The cartridge byte at ROM offset a (outside the header).
inline uint8_t cart_byte(uint32_t a) { return uint8_t(a * 7 + (a >> 8)); }

struct PluginCalls {
  int vi_status = 0, vi_width = 0, rdp_lists = 0, rsp_runs = 0, fps_ticks = 0;
  uint32_t rsp_cycles = 0, rsp_pc_seen = 0;
  int len_changed = 0, dacrate_changed = 0, last_system = -2;
  int controller_commands = 0, read_controllers = 0;
  uint32_t keys[4] = {};
};
inline PluginCalls calls;

class DeviceTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kRomSize = 0x100000;

  void SetUp() override {
    saved_gfx = gfx_plugin;
    saved_rsp = rsp_plugin;
    saved_input = input_plugin;
    restart();
    dir = scratch.path();
    save_directory = dir + "/";
  }

  // A new run of the same ROM with the same save directory.
  void restart() {
    image.assign(kRomSize + 8, 0);
    for (uint32_t i = 0; i < kRomSize; ++i) image[i] = cart_byte(i);
    image[0x3E] = 'E';
    header.assign(image.begin(), image.begin() + kRomHeaderSize);
    rom_header = header.data();
    std::snprintf(rom_identity.good_name, sizeof rom_identity.good_name, "Test Game (U)");
    rom_identity.eeprom_16k = 0;
    rom = image.data();
    rom_size = kRomSize;
    r4300_reset_state();
    ASSERT_EQ(build_memory_map(), 0) << "memory map";
    // A count away from 0, so an event due now is told from no event.
    r4300.cop0[CP0_COUNT] = 1000;
    init_events();
    calls = PluginCalls{};
    install_recorders();
    for (auto& c : controllers) c = ControllerRecord{0, 0, PAK_NONE};
    pif_input_hook = nullptr;
    pif_movie_active = nullptr;
    pif_raw_input_hook = nullptr;
    pif_frame_advance_pause = nullptr;
    pif_last_channel = 0;
    settings.no_audio_delay = 0;
    pure_interpreter = 1;
    run_state.stop = 0;
    run_state.frame_advance = 0;
    run_state.emulation_paused = 0;
  }

  void TearDown() override {
    gfx_plugin = saved_gfx;
    rsp_plugin = saved_rsp;
    input_plugin = saved_input;
    fps_tick_hook = nullptr;
    ai_len_changed_hook = nullptr;
    ai_dacrate_changed_hook = nullptr;
    rom = nullptr;
    rom_size = 0;
    rom_header = nullptr;
    pure_interpreter = 1;
  }

  static void install_recorders() {
    gfx_plugin.ViStatusChanged = [] { ++calls.vi_status; };
    gfx_plugin.ViWidthChanged = [] { ++calls.vi_width; };
    gfx_plugin.ProcessRDPList = [] { ++calls.rdp_lists; };
    rsp_plugin.DoRspCycles = [](uint32_t c) {
      ++calls.rsp_runs;
      calls.rsp_cycles = c;
      calls.rsp_pc_seen = mem_read(readmem, 0xA4080000);
      return c;
    };
    fps_tick_hook = [] { ++calls.fps_ticks; };
    ai_len_changed_hook = [] { ++calls.len_changed; };
    ai_dacrate_changed_hook = [](int system) {
      ++calls.dacrate_changed;
      calls.last_system = system;
    };
    input_plugin.GetKeys = [](int32_t port, uint32_t* keys) { *keys = calls.keys[port]; };
    input_plugin.ControllerCommand = [](int32_t, uint8_t*) { ++calls.controller_commands; };
    input_plugin.ReadController = [](int32_t, uint8_t*) { ++calls.read_controllers; };
  }

  // Counts from now until the first event of a kind.
  static uint32_t due_in(uint32_t kind) { return event_due(kind) - r4300.cop0[CP0_COUNT]; }

  // How a test reaches one save memory the way a game does.
  struct SaveAccess {
    const char* ext;
    std::function<void(uint8_t)> write;  // a block starting with the byte
    std::function<uint8_t()> read;       // that block's first byte back
    std::function<uint8_t(const std::vector<uint8_t>&)> in_file;  // it in the file
    uint8_t blank;                       // what read gives without a file
  };

  // Writes that fail (the temporary file's name is taken by a directory,
  // which stops root as well): the game reads back what it wrote, one line
  // per file reports it, the old file stays whole, a new run of the same
  // ROM keeps the unwritten data, and the next change after the cause is
  // gone writes everything.
  void failed_writes_keep_the_game_going(const SaveAccess& a) {
    SCOPED_TRACE(a.ext);
    restart();
    clear_save_write_failed();
    a.write(0x11);
    const auto good = save_bytes(a.ext);
    ASSERT_EQ(a.in_file(good), 0x11);
    EXPECT_FALSE(save_write_failed());

    std::filesystem::create_directory(save_path(a.ext) + ".tmp");
    std::string out;
    const std::string err = stderr_of([&] {
      out = stdout_of([&] {
        a.write(0x22);
        a.write(0x33);
      });
    });
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find(save_path(a.ext)), std::string::npos) << err;
    EXPECT_EQ(out, "");
    EXPECT_TRUE(save_write_failed());
    EXPECT_EQ(a.read(), 0x33);
    EXPECT_EQ(save_bytes(a.ext), good);

    restart();
    EXPECT_EQ(stderr_of([&] { EXPECT_EQ(a.read(), 0x33); }), "");

    std::filesystem::remove(save_path(a.ext) + ".tmp");
    out = stdout_of([&] { a.write(0x44); });
    EXPECT_NE(out.find("written after the earlier failure"), std::string::npos) << out;
    EXPECT_EQ(a.in_file(save_bytes(a.ext)), 0x44);
    EXPECT_EQ(stdout_of([&] { a.write(0x55); }), "");
    EXPECT_EQ(a.in_file(save_bytes(a.ext)), 0x55);

    // A new run reads the file again: what another program put there shows.
    auto changed = save_bytes(a.ext);
    std::fill(changed.begin(), changed.end(), uint8_t(0x66));
    std::ofstream(save_path(a.ext), std::ios::binary)
        .write(reinterpret_cast<const char*>(changed.data()), std::streamsize(changed.size()));
    restart();
    EXPECT_EQ(a.read(), 0x66);

    // Another ROM never sees this one's memory, even one not yet written.
    const std::string blocker = save_path(a.ext) + ".tmp";
    std::filesystem::create_directory(blocker);
    EXPECT_NE(stderr_of([&] { a.write(0x77); }), "");
    std::snprintf(rom_identity.good_name, sizeof rom_identity.good_name, "Other Game (U)");
    ASSERT_EQ(build_memory_map(), 0);
    EXPECT_EQ(a.read(), a.blank);
    std::filesystem::remove(blocker);
    clear_save_write_failed();
  }

  std::string save_path(const char* ext) const { return save_file_path(ext); }
  bool save_exists(const char* ext) const { return std::filesystem::exists(save_path(ext)); }
  std::vector<uint8_t> save_bytes(const char* ext) const { return read_bytes(save_path(ext)); }

  std::vector<uint8_t> image;
  std::vector<uint8_t> header;
  TempDir scratch;
  std::string dir;
  GfxPlugin saved_gfx;
  RspPlugin saved_rsp;
  InputPlugin saved_input;
};
