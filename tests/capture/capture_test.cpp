// The capture's start, screen hook and stop without a ROM: with no graphics
// plug-in bound the substitute reader takes the last presented frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "avi_probe.h"
#include "capture/capture.h"
#include "plugins/host_video.h"
#include "recording_ui.h"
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

TEST(CaptureRun, StoppingWithoutACaptureDoesNothing) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(stop_capture(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
