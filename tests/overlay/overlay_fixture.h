// The overlay under test, with a Qt application on the offscreen platform
// and the host's presented frames under the test's control.
#pragma once
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <string>
#include <vector>

#include "overlay/script_overlay.h"
#include "plugins/host_video.h"

inline void ensure_qt_application() {
  static int argc = 1;
  static char name[] = "tests_overlay";
  static char* argv[] = {name, nullptr};
  // Reachable for the life of the process, never torn down under Qt's feet.
  static QGuiApplication* app = QGuiApplication::instance() ? nullptr : new QGuiApplication(argc, argv);
  (void)app;
}

// Pens and brushes of the tests.
constexpr GuiColor kRed = gui_rgb(255, 0, 0), kGreen = gui_rgb(0, 255, 0), kBlue = gui_rgb(0, 0, 255);
inline GuiPen pen(GuiColor c, int width = 1) {
  GuiPen p;
  p.color = c;
  p.width = width;
  return p;
}
inline GuiPen null_pen() {
  GuiPen p;
  p.null = true;
  return p;
}
inline GuiBrush brush(GuiColor c) {
  GuiBrush b;
  b.color = c;
  return b;
}
inline GuiBrush hollow() {
  GuiBrush b;
  b.hollow = true;
  return b;
}

// A presented frame of one colour (red, green, blue).
inline void present_frame(int width, int height, uint8_t r = 0, uint8_t g = 0, uint8_t b = 0) {
  std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
  for (size_t i = 0; i < rgba.size(); i += 4) {
    rgba[i] = r;
    rgba[i + 1] = g;
    rgba[i + 2] = b;
    rgba[i + 3] = 255;
  }
  HostVideo* h = host_video();
  h->present(h->context, rgba.data(), width, height, width * 4);
}

// Letters for the colours the tests draw with: '.' nothing, 'K' black,
// 'W' white, 'R' red, 'G' green, 'B' blue, 'Y' yellow, '?' anything else.
inline char letter(QRgb p) {
  if (qAlpha(p) == 0) return '.';
  if (qAlpha(p) != 255) return '?';
  switch (p & 0xFFFFFF) {
    case 0x000000: return 'K';
    case 0xFFFFFF: return 'W';
    case 0xFF0000: return 'R';
    case 0x00FF00: return 'G';
    case 0x0000FF: return 'B';
    case 0xFFFF00: return 'Y';
    default: return '?';
  }
}

// The top-left part of an image as rows of letters, one line per row.
inline std::string picture(const QImage& image, int width, int height) {
  std::string s;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) s += image.isNull() ? '.' : letter(image.pixel(x, y));
    s += '\n';
  }
  return s;
}

// Painted pixels (not fully transparent) of an image: their bounds.
struct Bounds {
  int left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;  // inclusive
  bool empty() const { return right < 0; }
};
inline Bounds painted(const QImage& image) {
  Bounds b;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      if (qAlpha(image.pixel(x, y)) == 0) continue;
      b.left = std::min(b.left, x);
      b.right = std::max(b.right, x);
      b.top = std::min(b.top, y);
      b.bottom = std::max(b.bottom, y);
    }
  return b;
}

class OverlayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ensure_qt_application(); }
  void SetUp() override {
    host_video_reset();
    overlay = std::make_unique<ScriptOverlay>();
  }
  void TearDown() override {
    if (gui_surface() == overlay.get()) install_gui_surface(nullptr);
  }
  // A taken target the size of a presented black frame.
  void target(int width, int height) {
    present_frame(width, height);
    overlay->take();
  }
  QImage drawing() const { return overlay->drawing_for(0); }

  std::unique_ptr<ScriptOverlay> overlay;
};
