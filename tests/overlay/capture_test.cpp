// The capture's substitute reader (no graphics plug-in bound) composes the
// drawing onto the presented frame before it keeps the frame's bottom-left
// part, so the drawing stays where it was drawn.
#include <gtest/gtest.h>

#include "LuaExtension/gui_lib.h"
#include "avi_probe.h"
#include "capture/capture.h"
#include "overlay_fixture.h"
#include "recording_ui.h"
#include "temp_dir.h"

extern void (*capture_screen_hook)();

namespace {

TEST_F(OverlayTest, TheSubstituteReaderCapturesTheDrawing) {
  SKIP_WITHOUT_FFMPEG_TOOLS();
  RecordingUi ui;
  TempDir dir;
  install_capture();
  install_gui_surface(overlay.get());
  target(10, 9);  // captured as its 8 x 8 bottom-left part
  const std::string path = dir / "drawn.avi";
  testing::internal::CaptureStdout();
  ASSERT_EQ(start_capture(path), 0);
  for (int x : {1, 4}) {
    present_frame(10, 9, 0, 0, 0);
    overlay->rectangle(null_pen(), brush(kRed), {x, 1, x + 3, 3});  // 2 x 1 pixels in row 1
    capture_screen_hook();
  }
  EXPECT_EQ(stop_capture(), 0);
  testing::internal::GetCapturedStdout();

  const std::vector<screen::Image> pictures = avi::decode_pictures(path);
  ASSERT_EQ(pictures.size(), 2u);
  const int lefts[2] = {1, 4};
  for (size_t i = 0; i < 2; ++i)
    for (uint32_t y = 0; y < 8; ++y)
      for (uint32_t x = 0; x < 8; ++x) {
        const uint8_t* p = pictures[i].pixel(x, y);
        // Row 1 of the frame is row 0 of the picture.
        const bool square = y == 0 && int(x) >= lefts[i] && int(x) < lefts[i] + 2;
        ASSERT_EQ(p[0], square ? 255 : 0) << i << ": " << x << "," << y;
        ASSERT_EQ(p[1] + p[2], 0);
      }
}

}  // namespace
