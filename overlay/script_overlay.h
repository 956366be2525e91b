// The scripts' drawing target: an ARGB image laid over the game picture.
// What scripts draw lasts until the next frame is presented: the first
// drawing call after a new frame clears the image, and the drawing is
// composed only onto the frame it was drawn over.
//
// Where there is a window, the target measures the window's client area
// and the window composes the drawing over the picture it shows. Without
// one (batch runs) the target is the game picture itself: its size
// follows the presented frames (320 x 240 before the first) until a
// script resizes it.
//
// Scripts draw on the emulation thread; the window, screenshots and
// capture read from theirs. One lock guards the image.
#pragma once
#include <QImage>
#include <QSize>
#include <functional>
#include <memory>
#include <mutex>

#include "LuaExtension/gui_surface.h"

class QGuiApplication;

class ScriptOverlay final : public GuiSurface {
 public:
  // Needs the application object (fonts, the screen's resolution).
  ScriptOverlay();

  void take() override;
  void release() override;
  bool taken() const override;
  void size(int& width, int& height) override;
  void resize(int width, int height) override;
  int dpi_y() const override { return dpi_y_; }

  void text(const GuiTextStyle& style, int x, int y, const char* text) override;
  void draw_text(const GuiTextStyle& style, const char* text, const GuiRect& r, uint32_t format) override;
  void rectangle(const GuiPen& pen, const GuiBrush& brush, const GuiRect& r) override;
  void ellipse(const GuiPen& pen, const GuiBrush& brush, const GuiRect& r) override;
  void polygon(const GuiPen& pen, const GuiBrush& brush, const GuiPoint* points, size_t count) override;
  void line(const GuiPen& pen, int x1, int y1, int x2, int y2) override;

  bool compose(uint8_t* pixels, GuiPixels layout, int width, int height, size_t stride, bool bottom_up,
               uint64_t frame_serial) override;

  // The drawing over the frame with this serial (0: the frame shown now),
  // for a window to lay over its picture; a null image when nothing was
  // drawn over it.
  QImage drawing_for(uint64_t frame_serial) const;

  // A window: its client size, asked when the target is taken, and the
  // resize of its client area to a size (it returns the size it got; it
  // is called without the overlay's lock held, from the emulation thread).
  void set_window(std::function<QSize()> client_size, std::function<QSize(int, int)> resize_client);
  // Called after each drawing call, without the lock held (a window
  // schedules its repaint).
  void set_listener(std::function<void()> listener);

  // The largest side of the target; larger sizes are cut to it.
  static constexpr int kMaxSide = 4096;
  // The target's size without a window before any frame was presented.
  static constexpr int kDefaultWidth = 320, kDefaultHeight = 240;

 private:
  // Under lock_: a frame presented since the last call clears the image
  // (and, when the target follows the picture, gives it the frame's size).
  void follow_frames();
  void set_size(int width, int height);
  // Paints with `paint` when the target is taken; then tells the listener.
  template <class F>
  void paint(F&& paint);

  const int dpi_y_;
  mutable std::mutex lock_;
  QImage image_;          // width_ x height_ (null when either is 0)
  int width_ = 0, height_ = 0;
  bool taken_ = false;
  bool follow_picture_ = true;  // no window and no resize yet
  uint64_t frame_ = 0;    // serial of the frame the image belongs to
  bool drawn_ = false;    // anything drawn over that frame
  std::function<QSize()> client_size_;
  std::function<QSize(int, int)> resize_client_;
  std::function<void()> listener_;
};

// A batch run's drawing: a Qt application on the "offscreen" platform
// (unless QT_QPA_PLATFORM names another, or one exists already), the
// overlay installed as the scripts' surface and the gui libraries
// installed in the script host. Made on the main thread before any script
// starts; the overlay is removed from the host when it ends.
class HeadlessDrawing {
 public:
  HeadlessDrawing();
  ~HeadlessDrawing();
  HeadlessDrawing(const HeadlessDrawing&) = delete;
  HeadlessDrawing& operator=(const HeadlessDrawing&) = delete;
  ScriptOverlay& overlay() { return *overlay_; }

 private:
  std::unique_ptr<QGuiApplication> app_;
  std::unique_ptr<ScriptOverlay> overlay_;
};
