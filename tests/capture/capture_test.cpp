// The capture's start, screen hook and stop: without a ROM (with no
// graphics plug-in bound the substitute reader takes the last presented
// frame), and started from the window thread while a ROM runs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "av_pictures.h"
#include "avi_probe.h"
#include "bundled_plugins.h"
#include "in_process_run.h"
#include "capture/capture.h"
#include "core/emu/emu_thread.h"
#include "core/emu/run_state.h"
#include "platform/paths.h"
#include "plugins/host_video.h"
#include "recording_ui.h"
#include "settings/settings.h"
#include "temp_dir.h"

extern void (*capture_screen_hook)();

namespace {

// An RGBA frame whose pixel (x, y) is (x * 10, y * 10, shade).
std::vector<uint8_t> frame(int w, int h, uint8_t shade) {
  std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
      p[0] = uint8_t(x * 10);
      p[1] = uint8_t(y * 10);
      p[2] = shade;
      p[3] = 255;
    }
  return rgba;
}

void present(const std::vector<uint8_t>& rgba, int w, int h) {
  HostVideo* v = host_video();
  v->present(v->context, rgba.data(), w, h, w * 4);
}

TEST(CaptureRun, SubstituteReaderFramesAreWrittenPerScreenUpdate) {
  SKIP_WITHOUT_FFMPEG_TOOLS();
  RecordingUi ui;
  TempDir dir;
  install_capture();
  host_video_reset();
  // 10 x 9 rounds down to 8 x 8: the bottom rows, the left columns.
  present(frame(10, 9, 0), 10, 9);
  const std::string path = dir / "substitute.avi";
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  ASSERT_EQ(start_capture(path), 0);
  EXPECT_TRUE(capture_running());
  EXPECT_EQ(capture_file_name(), path);
  EXPECT_EQ(start_capture(dir / "second.avi"), -1) << "one capture at a time";
  for (uint8_t shade : {40, 80, 120}) {
    present(frame(10, 9, shade), 10, 9);
    capture_screen_hook();
  }
  host_video_reset();
  capture_screen_hook();  // nothing to read: this VI is not captured
  EXPECT_EQ(stop_capture(), 0);
  EXPECT_FALSE(capture_running());
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("[VCR]: Starting capture...\n"), std::string::npos);
  EXPECT_NE(out.find("[VCR]: Finished AVI capture.\n[VCR]: Capture finished.\n"), std::string::npos);
  EXPECT_NE(err.find("[VCR]: Couldn't read screen (out of memory?)\n"), std::string::npos);

  bool warned = false, logged = false;
  for (const auto& m : ui.messages())
    warned |= m.title == "Warning" && m.text == "[VCR]: Warning - unknown country code, using 60 FPS for video.";
  for (const auto& line : ui.log_lines())
    logged |= line.find("ReadScreen not implemented by this graphics plugin - substituting...") != std::string::npos;
  EXPECT_TRUE(warned) << "no ROM: no country code";
  EXPECT_TRUE(logged);

  const std::vector<screen::Image> pictures = avi::decode_pictures(path);
  ASSERT_EQ(pictures.size(), 3u);
  const uint8_t shades[3] = {40, 80, 120};
  for (size_t i = 0; i < 3; ++i) {
    ASSERT_EQ(pictures[i].width, 8u);
    ASSERT_EQ(pictures[i].height, 8u);
    for (uint32_t y = 0; y < 8; ++y)
      for (uint32_t x = 0; x < 8; ++x) {
        const uint8_t* p = pictures[i].pixel(x, y);
        ASSERT_EQ(p[0], x * 10) << i << " " << x << "," << y;
        ASSERT_EQ(p[1], (y + 1) * 10) << "the top row is dropped";
        ASSERT_EQ(p[2], shades[i]);
      }
  }
}

// A ROM run in-process with the bundled plug-ins; the test thread acts as
// the window thread.
class CaptureDuringARun : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_FFMPEG_TOOLS();
    rom_ = testpaths::built_roms() + "/capture_av.z64";
    if (!std::filesystem::exists(rom_)) GTEST_SKIP() << "test ROMs not built (no MIPS toolchain)";
    set_program_dir(dir_.path());
    ensure_program_dirs();
    choose_bundled_plugins();
    settings.core = 2;
    settings.limit_vis = 0;
    vis_ = 0;
    install_capture();
    shell_hooks.on_vi = [](uint32_t) { vis_.fetch_add(1); };
  }
  void TearDown() override { inprocess::end_run(); }
  static bool wait_for(const std::function<bool()>& cond) { return inprocess::wait_for(cond); }

  TempDir dir_;
  RecordingUi ui_;
  std::string rom_;
  static inline std::atomic<uint32_t> vis_{0};
};

// The start holds the running emulation in its pause loop, opens the file
// and lets it go on; the close of the ROM stops the capture. Every VI from
// the start on is in the file, each picture the next one.
TEST_F(CaptureDuringARun, WindowThreadStartHoldsTheRunThenLetsItGoOn) {
  ASSERT_EQ(start_rom(rom_), 0);
  ASSERT_TRUE(wait_for([] { return vis_.load() > 5; }));
  const std::string path = dir_ / "running.avi";
  testing::internal::CaptureStdout();
  ASSERT_EQ(start_capture(path), 0);
  EXPECT_EQ(run_state.emulation_paused.load(), 0u) << "the run goes on";
  const uint32_t from = vis_.load();
  ASSERT_TRUE(wait_for([from] { return vis_.load() > from + 30; }));
  close_rom();
  wait_for_idle();
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(capture_running());
  bool stopped = false;
  for (const std::string& s : ui_.status()) stopped |= s == "0:Stopped AVI capture";
  EXPECT_TRUE(stopped);
  const avi::Probe p = avi::probe(path);
  ASSERT_TRUE(p.ok) << p.errors;
  ASSERT_EQ(p.streams.size(), 2u);
  EXPECT_GE(p.streams[0].nb_read_frames, 30);
  const std::vector<screen::Image> pictures = avi::decode_pictures(path);
  EXPECT_EQ(int64_t(pictures.size()), p.streams[0].nb_read_frames);
  EXPECT_GT(avrom::check_pictures(pictures, 0), 5u);
}

// A run paused before the start stays paused (no movie plays).
TEST_F(CaptureDuringARun, APausedRunStaysPaused) {
  ASSERT_EQ(start_rom(rom_), 0);
  ASSERT_TRUE(wait_for([] { return vis_.load() > 5; }));
  pause_emulation(0);
  ASSERT_TRUE(wait_until_parked(30000));
  testing::internal::CaptureStdout();
  ASSERT_EQ(start_capture(dir_ / "paused.avi"), 0);
  EXPECT_EQ(run_state.emulation_paused.load(), 1u);
  EXPECT_EQ(stop_capture(), 0);
  testing::internal::GetCapturedStdout();
  resume_emulation(0);
}

TEST(CaptureRun, StoppingWithoutACaptureDoesNothing) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(stop_capture(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
