// The drawing target's life over the presented frames: its size, its
// clearing at each new frame, taking and releasing, resizing, composing
// onto pictures of both layouts, and scripts drawing into it through the
// script host.
#include <vector>

#include "../lua/lua_fixture.h"
#include "LuaExtension/gui_lib.h"
#include "overlay_fixture.h"

namespace {

void square(ScriptOverlay& o, int x, int y, GuiColor c = kRed) {
  o.rectangle(null_pen(), brush(c), {x, y, x + 3, y + 3});  // 2 x 2 pixels
}
std::pair<int, int> size_of(ScriptOverlay& o) {
  int w = 0, h = 0;
  o.size(w, h);
  return {w, h};
}

TEST_F(OverlayTest, WithoutAWindowTheTargetIsTheGamePicture) {
  overlay->take();
  EXPECT_EQ(size_of(*overlay), std::make_pair(320, 240));  // before any frame
  present_frame(64, 48);
  EXPECT_EQ(size_of(*overlay), std::make_pair(64, 48));
  square(*overlay, 62, 46);
  EXPECT_EQ(letter(drawing().pixel(63, 47)), 'R');
  // A script's resize fixes the size; frames no longer change it.
  overlay->resize(640, 480);
  EXPECT_EQ(size_of(*overlay), std::make_pair(640, 480));
  present_frame(32, 24);
  EXPECT_EQ(size_of(*overlay), std::make_pair(640, 480));
  overlay->release();
  overlay->take();
  EXPECT_EQ(size_of(*overlay), std::make_pair(640, 480));
  // Sizes are cut to what a picture can have; a target without pixels
  // draws nothing.
  overlay->resize(100000, -5);
  EXPECT_EQ(size_of(*overlay), std::make_pair(ScriptOverlay::kMaxSide, 0));
  square(*overlay, 0, 0);
  EXPECT_TRUE(drawing().isNull());
}

TEST_F(OverlayTest, AWindowGivesTheTargetItsClientSize) {
  std::vector<std::pair<int, int>> asked;
  overlay->set_window([] { return QSize(200, 100); },
                      [&asked](int w, int h) {
                        asked.emplace_back(w, h);
                        return QSize(w - 10, h);  // the window got a little less
                      });
  present_frame(64, 48);
  overlay->take();
  EXPECT_EQ(size_of(*overlay), std::make_pair(200, 100));
  present_frame(32, 24);
  EXPECT_EQ(size_of(*overlay), std::make_pair(200, 100));
  overlay->resize(640, 480);
  EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{640, 480}}));
  EXPECT_EQ(size_of(*overlay), std::make_pair(630, 480));
  EXPECT_TRUE(overlay->taken());
}

// Drawing lasts until the next frame is presented, and only over the frame
// it was drawn over; a released target takes no drawing.
TEST_F(OverlayTest, DrawingLastsUntilTheNextFrame) {
  int changes = 0;
  overlay->set_listener([&changes] { ++changes; });
  square(*overlay, 0, 0);
  EXPECT_EQ(changes, 0);  // not taken yet
  target(16, 12);
  VideoFrame first;
  ASSERT_TRUE(host_video_last_frame(first));
  EXPECT_TRUE(drawing().isNull());
  square(*overlay, 0, 0);
  square(*overlay, 4, 0, kBlue);
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(picture(drawing(), 7, 2), "RR..BB.\nRR..BB.\n");
  EXPECT_EQ(picture(overlay->drawing_for(first.serial), 7, 2), "RR..BB.\nRR..BB.\n");

  present_frame(16, 12);
  EXPECT_TRUE(drawing().isNull());
  square(*overlay, 4, 0);
  EXPECT_TRUE(overlay->drawing_for(first.serial).isNull());
  EXPECT_EQ(picture(drawing(), 7, 2), "....RR.\n....RR.\n");  // the old drawing is gone

  overlay->release();
  square(*overlay, 0, 0);
  EXPECT_EQ(picture(drawing(), 7, 2), "....RR.\n....RR.\n");  // kept, but no more drawing
}

// Composition over a picture keeps the picture where nothing was drawn.
TEST_F(OverlayTest, TheDrawingIsComposedOntoPicturesOfBothLayouts) {
  install_gui_surface(overlay.get());
  target(8, 6);
  square(*overlay, 1, 1);
  // The frame's own RGBA pixels, top row first.
  std::vector<uint8_t> rgba(8 * 6 * 4, 0x40);
  VideoFrame frame;
  ASSERT_TRUE(host_video_last_frame(frame));
  ASSERT_TRUE(compose_script_drawing(rgba.data(), GuiPixels::rgba32, 8, 6, 8 * 4, false, frame.serial));
  auto rgba_at = [&rgba](int x, int y) {
    const uint8_t* p = &rgba[size_t(y * 8 + x) * 4];
    return std::vector<int>{p[0], p[1], p[2], p[3]};
  };
  EXPECT_EQ(rgba_at(1, 1), (std::vector<int>{255, 0, 0, 255}));
  EXPECT_EQ(rgba_at(2, 2), (std::vector<int>{255, 0, 0, 255}));
  EXPECT_EQ(rgba_at(3, 1), (std::vector<int>{0x40, 0x40, 0x40, 0x40}));
  EXPECT_EQ(rgba_at(0, 0), (std::vector<int>{0x40, 0x40, 0x40, 0x40}));

  // A capture's picture: blue, green, red, bottom row first, rows padded.
  const size_t stride = 8 * 3 + 4;
  std::vector<uint8_t> bgr(stride * 6, 0x20);
  ASSERT_TRUE(compose_script_drawing(bgr.data(), GuiPixels::bgr24, 8, 6, stride, true));
  auto bgr_at = [&](int x, int y) {  // y counted from the top
    const uint8_t* p = &bgr[size_t(5 - y) * stride + size_t(x) * 3];
    return std::vector<int>{p[0], p[1], p[2]};
  };
  EXPECT_EQ(bgr_at(1, 1), (std::vector<int>{0, 0, 255}));
  EXPECT_EQ(bgr_at(2, 2), (std::vector<int>{0, 0, 255}));
  EXPECT_EQ(bgr_at(1, 3), (std::vector<int>{0x20, 0x20, 0x20}));
  EXPECT_EQ(bgr[stride - 1], 0x20);  // the padding is left alone

  // A picture of twice the size gets the drawing scaled to it.
  std::vector<uint8_t> big(16 * 12 * 4, 0);
  ASSERT_TRUE(compose_script_drawing(big.data(), GuiPixels::rgba32, 16, 12, 16 * 4, false));
  EXPECT_EQ(big[size_t(3 * 16 + 3) * 4], 255);
  EXPECT_EQ(big[size_t(8 * 16 + 8) * 4], 0);

  // Another frame's picture, or a bad one, is left as it is.
  std::vector<uint8_t> untouched = rgba;
  EXPECT_FALSE(compose_script_drawing(rgba.data(), GuiPixels::rgba32, 8, 6, 8 * 4, false, frame.serial + 1));
  EXPECT_FALSE(compose_script_drawing(rgba.data(), GuiPixels::rgba32, 8, 6, 8 * 3, false));
  EXPECT_FALSE(compose_script_drawing(nullptr, GuiPixels::rgba32, 8, 6, 8 * 4, false));
  present_frame(8, 6);
  EXPECT_FALSE(compose_script_drawing(rgba.data(), GuiPixels::rgba32, 8, 6, 8 * 4, false));
  EXPECT_EQ(rgba, untouched);
}

// Scripts draw through the host into the overlay: each with its own
// settings, on every screen update, over the frame just presented.
class ScriptsDrawing : public LuaTest {
 protected:
  void SetUp() override {
    LuaTest::SetUp();
    ensure_qt_application();
    host_video_reset();
    install_gui_surface(&overlay);
    install_gui_library();
  }
  void TearDown() override {
    LuaTest::TearDown();
    install_gui_surface(nullptr);
  }
  // A frame presented, then the VI's callbacks.
  void frame() {
    present_frame(40, 30, 0, 0, 0);
    lua_vi_callbacks(true);
  }
  ScriptOverlay overlay;
};

TEST_F(ScriptsDrawing, EachScreenUpdateShowsWhatTheCallbacksDraw) {
  Window a = start(R"(
    local n = 0
    gui.register(function()
      n = n + 1
      wgui.setpen('null') wgui.setbrush('#f00')
      wgui.rect(n, 0, n + 3, 3)
    end))");
  Window b = start(R"(
    gui.register(function()
      wgui.line(0, 5, 6, 5)
      local i = wgui.info()
      wgui.text(0, 10, i.width .. 'x' .. i.height)
    end))");
  frame();
  EXPECT_EQ(picture(overlay.drawing_for(0), 8, 6),
            ".RR.....\n.RR.....\n........\n........\n........\nKKKKKK..\n");
  EXPECT_GE(painted(overlay.drawing_for(0)).bottom, 10);  // the size text
  frame();
  EXPECT_EQ(picture(overlay.drawing_for(0), 8, 2), "..RR....\n..RR....\n");
  EXPECT_EQ(a->console + b->console, "");
}

}  // namespace
