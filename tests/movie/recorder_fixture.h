// The recorder driven in-process: controller reads, VIs, the ROM reset and
// the savestate requests are played by the test.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "capture.h"
#include "core/emu/run_state.h"
#include "movie/movie_file.h"
#include "movie/recorder.h"
#include "plugins/plugin_host.h"
#include "recording_ui.h"
#include "temp_dir.h"

namespace recorder_test {

// The words the input plug-in reports, by port.
inline std::array<uint32_t, 4> g_keys{};
inline void fake_get_keys(int32_t port, uint32_t* w) { *w = g_keys[size_t(port)]; }

class RecorderTest : public ::testing::Test {
 public:
  void SetUp() override {
    saved_input_ = input_plugin;
    std::memcpy(saved_controllers_, controllers, sizeof controllers);
    saved_plugins_ = chosen_plugins();
    set_chosen_plugins({"Test Video", "Test Input", "Test Audio", "Test RSP"});
    input_plugin.GetKeys = fake_get_keys;
    g_keys = {};
    set_controllers({PAK_MEMPAK, 0, 0, 0});
    clear_run_flags();
    movie_services = default_movie_services();
    movie_services.reset_rom = [this] { ++resets; };
    movie_services.pause = [this] { ++pauses; };
    movie_services.on_movie_end = [this] { ++ends; };
    movie_services.request_save = [this](const std::string& p) {
      save_pending = save_requested = true;
      save_path = p;
    };
    movie_services.request_load = [this](const std::string& p) {
      save_requested = false;
      load_pending = true;
      load_path = p;
    };
    movie_services.save_pending = [this] { return save_pending; };
    movie_services.load_pending = [this] { return load_pending; };
    movie_services.savestate_succeeded = [this] { return savestate_ok; };
    movie_services.withdraw_savestate_request = [this] {
      ++withdrawn;
      const bool saved = save_requested && !save_pending && savestate_ok;
      save_pending = load_pending = false;
      return saved;
    };
    set_read_only(false);
  }

  void TearDown() override { reset(); restore(); }

  // Back to idle between cases of one test.
  void reset() {
    quietly([] {
      stop_recording();
      stop_playback();
    });
    clear_run_flags();
    set_read_only(false);
    set_pause_at_frame(-1);
    save_pending = load_pending = save_requested = false;
    savestate_ok = true;
    resets = pauses = ends = withdrawn = 0;
    ui.clear();
  }

  void restore() {
    movie_services = default_movie_services();
    input_plugin = saved_input_;
    std::memcpy(controllers, saved_controllers_, sizeof controllers);
    set_chosen_plugins(saved_plugins_);
    clear_run_flags();
  }

  static void clear_run_flags() {
    run_state.restart_pending.store(0);
    run_state.restart_done.store(0);
    run_state.wipe_saves.store(0);
    run_state.frame_advance.store(0);
    run_state.fast_forward.store(1);
  }

  // Pak kinds of controllers 1-4; 0 = not present.
  static void set_controllers(std::array<int, 4> paks) {
    for (int n = 0; n < 4; ++n) {
      controllers[n].present = paks[size_t(n)] != 0;
      controllers[n].raw_data = 0;
      controllers[n].pak = paks[size_t(n)] ? paks[size_t(n)] : PAK_NONE;
    }
  }

  template <class F>
  static void quietly(F f) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    f();
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
  }

  // One read-buttons command for a port: the word the game receives.
  static uint32_t poll(int port = 0) {
    uint32_t w = 0;
    movie_input_hook(port, &w);
    return w;
  }
  static void vis(int n) {
    for (int i = 0; i < n; ++i) movie_vi_tick();
  }
  // The close thread's restart has run.
  static void complete_reset() {
    run_state.restart_pending.store(0);
    run_state.restart_done.store(1);
  }
  // The pending savestate request has been carried out.
  void serve_save(bool ok) {
    save_pending = false;
    savestate_ok = ok;
    if (ok) dir.write(std::filesystem::path(save_path).filename().string(), "snapshot");
  }
  void serve_load(bool ok) {
    load_pending = false;
    savestate_ok = ok;
  }

  // A recording from power-on, running (state 3), its first sample taken.
  void record_from_start(const std::string& name = "rec") {
    quietly([&] {
      ASSERT_EQ(start_recording(dir / name, false), 0);
      poll();
      complete_reset();
      poll();
    });
    ASSERT_EQ(recorder_state(), VCR_RECORDING);
  }
  void record_from_snapshot(const std::string& name = "snap") {
    quietly([&] {
      ASSERT_EQ(start_recording(dir / name, true), 0);
      serve_save(true);
      poll();
    });
    ASSERT_EQ(recorder_state(), VCR_RECORDING);
  }

  // A movie file written directly: samples 1..n (as words i + 1), the given
  // VI count, start type, controller flags and identifier.
  std::string write_test_movie(const std::string& name, uint32_t n, uint32_t vis, uint16_t start,
                               uint32_t flags = 0x11, uint32_t id = 4242) {
    const std::string path = dir / name;
    MovieHeader h = MovieHeader::fresh();
    h.set_u32(movie_field::kMovieId, id);
    h.set_u32(movie_field::kViCount, vis);
    h.set_u32(movie_field::kSampleCount, n);
    h.set_u16(movie_field::kStartType, start);
    h.set_u32(movie_field::kControllerFlags, flags);
    h.set_text(movie_field::kRomName, 32, "(Unknown)");
    std::vector<uint32_t> s(n + 1, 0);
    for (uint32_t i = 0; i < n; ++i) s[i] = i + 1;
    FilePtr f(std::fopen(path.c_str(), "wb"));
    EXPECT_TRUE(f && write_movie(f.get(), h, s.data(), n));
    return path;
  }

  // Playback of a written movie started, its snapshot loaded or its reset
  // done: the next read enters state 6.
  void play(const std::string& path) {
    quietly([&] { ASSERT_EQ(start_playback(path), 0); });
    if (recorder_state() == VCR_PLAY_PENDING_SNAPSHOT) serve_load(true);
    else complete_reset();
    ASSERT_TRUE(recorder_state() == VCR_PLAY_PENDING_START || recorder_state() == VCR_PLAY_PENDING_SNAPSHOT);
  }
  // The samples of the movie file on disk, by its header.
  static std::vector<uint32_t> samples_on_disk(const std::string& path, MovieHeader* header = nullptr) {
    FilePtr f(std::fopen(path.c_str(), "rb"));
    MovieHeader h;
    if (!f || read_movie_header(f.get(), h) != MOVIE_SUCCESS) return {};
    std::vector<uint32_t> s(h.sample_count());
    std::fseek(f.get(), long(h.samples_offset()), SEEK_SET);
    s.resize(std::fread(s.data(), 4, s.size(), f.get()));
    if (header) *header = h;
    return s;
  }

  TempDir dir;
  RecordingUi ui;
  int resets = 0, pauses = 0, ends = 0, withdrawn = 0;
  bool save_pending = false, load_pending = false, savestate_ok = true;
  bool save_requested = false;  // the last request was a save
  std::string save_path, load_path;

 private:
  InputPlugin saved_input_;
  ControllerRecord saved_controllers_[4];
  std::array<std::string, 4> saved_plugins_;
};

}  // namespace recorder_test
