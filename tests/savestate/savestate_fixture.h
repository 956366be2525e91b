// A machine for savestate tests, driven through the test entry on the
// test's own thread (which is then the emulation thread): a ROM booted on
// a core, run VI by VI, with the savestates going into a scratch directory.
#pragma once
#include <gtest/gtest.h>

#include <cfenv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/emu/run_state.h"
#include "core/emu/state_digest.h"
#include "core/emu/test_entry.h"
#include "core/events/events.h"
#include "core/r4300/state.h"
#include "memory/cart/save_files.h"
#include "memory/memory.h"
#include "paths.h"
#include "recompiler/records.h"
#include "rom/rom_image.h"
#include "savestate/savestate.h"
#include "savestate/savestate_file.h"
#include "savestate/unit_state.h"
#include "settings/settings.h"
#include "temp_dir.h"

namespace sstest {

inline std::string built(const std::string& name) { return testpaths::built_roms() + "/" + name + ".z64"; }

// The cores the test entry can drive.
inline std::vector<CoreKind> cores() {
  std::vector<CoreKind> out;
  for (CoreKind c : {CORE_PURE_INTERPRETER, CORE_INTERPRETER, CORE_RECOMPILER})
    if (core_driver(c)) out.push_back(c);
  return out;
}

// VIs served since the count was last reset; the core stops inside VI
// stop_at.
inline uint32_t vis = 0;
inline uint32_t stop_at = 0;
inline void count_vi() {
  if (++vis == stop_at) request_stop();
}

// Everything of the machine a load must restore or rebuild, beyond the
// digest: the derived host state a later instruction goes through.
struct Snapshot {
  uint64_t digest;
  std::vector<uint32_t> lut_r, lut_w;
  std::vector<unsigned char*> views;
  int rounding;
  uint32_t last_addr, delay_slot, skip_jump;

  static Snapshot take() {
    Snapshot s;
    s.digest = state_digest();
    s.lut_r.assign(tlb_lut_r, tlb_lut_r + 0x100000);
    s.lut_w.assign(tlb_lut_w, tlb_lut_w + 0x100000);
    s.views.assign(r4300.fpr_s, r4300.fpr_s + 32);
    s.views.insert(s.views.end(), r4300.fpr_d, r4300.fpr_d + 32);
    s.rounding = std::fegetround();
    s.last_addr = r4300.last_addr;
    s.delay_slot = r4300.delay_slot;
    s.skip_jump = r4300.skip_jump;
    return s;
  }
  bool operator==(const Snapshot&) const = default;
};

class SavestateMachine : public ::testing::Test {
 protected:
  void SetUp() override {
    save_directory = scratch.path() + "/";
    run_state.savestate_request = 0;
    run_state.emulation_paused = 0;
    settings.auto_increment_save_slot = 0;
    settings.alert_saves_errors = 1;
    select_slot(0);
  }
  void TearDown() override {
    drop_savestate_requests();
    test_record_digests(nullptr);
    event_hook_vi = nullptr;
    run_state.stop = 0;
    std::fesetround(FE_TONEAREST);
    close_rom_image();
    rom_identity = RomIdentity{};
    savestate_movie_hooks = SavestateMovieHooks{};
  }

  // A cleared machine on the pure interpreter for a ROM of this MD5 text
  // and good name, no image needed: the next instruction at 0x80000400,
  // Count 1000, the queue of a core start.
  static constexpr char kMd5[] = "0123456789ABCDEF0123456789ABCDEF";
  void cleared_machine(const char* good_name) {
    rom = nullptr;
    rom_size = 0;
    pure_interpreter = 1;
    test_machine_init();
    std::snprintf(rom_identity.md5, sizeof rom_identity.md5, "%s", kMd5);
    std::snprintf(rom_identity.good_name, sizeof rom_identity.good_name, "%s", good_name);
    r4300.interp_addr = r4300.last_addr = 0x80000400;
    r4300.cop0[CP0_COUNT] = 1000;
  }

  // Loads a built ROM and boots it on `core`; false (the test skips) when
  // the ROMs were not built.
  bool boot(const std::string& name, CoreKind core = CORE_PURE_INTERPRETER) {
    const std::string path = built(name);
    if (!std::filesystem::exists(path)) return false;
    if (load_rom_image(path) != 0) return false;
    return test_boot_rom(core);
  }
  // Runs until `n` more VIs have been served; the core stops inside the
  // last one. The instruction cap only catches a program that hangs.
  void run_vis(uint32_t n) {
    vis = 0;
    stop_at = n;
    event_hook_vi = count_vi;
    run_state.stop = 0;
    const TestStop why = test_run({.max_instructions = 50'000'000ull * n});
    EXPECT_EQ(why, TestStop::StopRequest) << "the program stopped giving VIs";
    run_state.stop = 0;
  }
  std::vector<uint8_t> content_now() {
    std::vector<uint8_t> content;
    std::string error;
    EXPECT_TRUE(build_savestate(content, error)) << error;
    return content;
  }
  std::string file(const std::string& name) const { return scratch / name; }

  TempDir scratch;
};

// The content of a gzip file.
inline std::vector<uint8_t> gunzip_file(const std::string& path) {
  std::vector<uint8_t> content;
  std::string error;
  EXPECT_EQ(read_savestate_file(path, content, error), SavestateRead::read) << path << ": " << error;
  return content;
}

// Writes `content` gzip-compressed to `path`.
inline void write_gzip(const std::string& path, const std::vector<uint8_t>& content) {
  std::vector<uint8_t> gz;
  std::string error;
  ASSERT_TRUE(gzip_content(content, gz, error)) << error;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(gz.data()), std::streamsize(gz.size()));
}

}  // namespace sstest
