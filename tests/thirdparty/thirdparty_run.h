// Runs a third-party ROM in-process on the suite's core
// (romtest::suite_core, the pure interpreter unless chosen otherwise):
// loads the image, boots it through the simulated boot state and its own
// boot code, counts vertical interrupts through the scheduler's VI hook and
// stops after a given number of them (or at an instruction cap), then reads
// the framebuffer the VI shows.
//
//   ThirdPartyRun r = run_third_party(path, {.vis = 20});
//   r.screen(240)  // the VI's framebuffer as RGB, 240 rows
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/emu/test_entry.h"
#include "screen_compare.h"

namespace thirdparty {

struct RunLimits {
  uint32_t vis = 30;                       // stop after this many VI events
  uint64_t max_instructions = 200'000'000;  // give up here
};

// How a test prepares the machine and watches the run; every hook may be
// empty. Each run starts with saves in saves_dir(), no ROM database and no
// controllers; the hooks change that for one run.
struct RunSetup {
  // Before the image is loaded (for instance a ROM database to look it up in).
  std::function<void()> before_load;
  // After memory is built, before the boot state (save kind, controllers).
  std::function<void()> before_boot;
  // At every VI event, with the number of VIs seen so far; returning true
  // ends the run there (for instance once the screen is complete).
  std::function<bool(uint32_t vis)> on_vi;
};

struct ThirdPartyRun {
  std::string error;             // why the ROM could not be run; empty otherwise
  uint32_t vis = 0;              // VI events served
  uint64_t instructions = 0;
  bool emulation_stopped = false;  // the emulation set the stop request itself
  TestStop stop = TestStop::NoCore;
  uint32_t pc = 0;               // next instruction when the run ended
  // The VI registers at the end of the run.
  uint32_t vi_status = 0, vi_origin = 0, vi_width = 0;
  uint32_t vi_v_start = 0, vi_y_scale = 0;
  // What the emulation printed on standard output while the ROM ran (the
  // processor's and devices' messages), cut to its first 4 KB.
  std::string output;

  bool reached(uint32_t wanted) const { return error.empty() && vis >= wanted; }
  // The framebuffer the VI shows, `height` rows; nullopt when the VI shows
  // nothing (blank type) or the buffer is outside RDRAM.
  std::optional<screen::Image> screen(uint32_t height) const;
  // Rows the VI displays, from its vertical start and scale (0 when the
  // registers describe no picture).
  uint32_t displayed_rows() const;
  // The picture as a capture `height` lines tall shows it: when the VI
  // scans each framebuffer line once per field (vertical scale 1.0, no
  // interlace) and the capture has twice the lines, every framebuffer line
  // appears twice. Otherwise the same as screen(height).
  std::optional<screen::Image> shown(uint32_t height) const;
  // One line for messages: VIs, instructions, pc, stop kind, VI registers.
  std::string describe() const;
};

ThirdPartyRun run_third_party(const std::string& path, const RunLimits& limits,
                              const RunSetup& setup = {});

// The VI registers as they are now, in a run record (for use inside an
// on_vi hook: vi_now().shown(height) is the picture of this VI).
ThirdPartyRun vi_now();

// Byte offset in the cartridge image of a copy of the framebuffer's first
// `height` rows, byte for byte (pixel size, width and origin from the VI
// registers of `run`); -1 when the image holds no such copy. Valid until
// the next run.
long framebuffer_offset_in_rom(const ThirdPartyRun& run, uint32_t height);

// Where the suite writes the emulated screens it could not match (created
// on first use): <build>/bin/thirdparty_screens.
std::string screens_dir();
// Save files of third-party ROMs go here (a fresh directory per process).
std::string saves_dir();

// True when every pixel has the same colour (or the image is empty).
bool uniform(const screen::Image& image);

// Third-party ROM directory, whether it exists, and the message of the
// tests that skip themselves without it.
std::string roms_root();
bool roms_present();
std::string roms_missing_message();

}  // namespace thirdparty
