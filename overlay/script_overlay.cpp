/*
 * Keeps the scripts' drawing in one image tied to the serial of the frame it was made over.
 * Drawing methods go through paint(), where follow_frames() compares that serial with the host's
 * current one and clears old pixels only then, not when the frame arrives. Readers go through
 * drawing_for(), which compares serials again, so leftovers of an earlier frame stay hidden.
 * Window callbacks and the listener are copied under lock_ and called after its release, because
 * the mutex is not recursive and they may call back in. HeadlessDrawing sets up the same overlay
 * for runs without a window.
 */
#include "overlay/script_overlay.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "LuaExtension/gui_lib.h"
#include "overlay/paint.h"
#include "plugins/host_video.h"

namespace {

int screen_dpi_y() {
  const QScreen* s = QGuiApplication::primaryScreen();
  const double dpi = s ? s->logicalDotsPerInchY() : 0;
  // With no screen the value is 0, which fails the range test and gives 96.
  return dpi >= 1 && dpi < 10000 ? int(std::lround(dpi)) : 96;
}

// A negative side becomes 0, which leads to a null image; at 4096 x 4096 and 4 bytes a pixel the
// image stops at 64 MiB.
int side(int v) { return std::clamp(v, 0, ScriptOverlay::kMaxSide); }

uint64_t current_frame(int& width, int& height) {
  uint64_t serial = 0;
  if (!host_video_frame_info(width, height, serial)) {
    width = height = 0;
    // Serial 0 equals the initial frame_, so follow_frames() changes nothing before the first
    // frame.
    return 0;
  }
  return serial;
}

}  // namespace

ScriptOverlay::ScriptOverlay() : dpi_y_(screen_dpi_y()) {}

void ScriptOverlay::follow_frames() {
  int w = 0, h = 0;
  const uint64_t serial = current_frame(w, h);
  if (serial == frame_) return;
  frame_ = serial;
  drawn_ = false;
  // Resizing comes before the fill, since set_size() carries the old pixels over and the fill then
  // wipes them.
  if (follow_picture_ && w > 0 && h > 0) set_size(w, h);
  if (!image_.isNull()) image_.fill(Qt::transparent);
}

void ScriptOverlay::set_size(int width, int height) {
  width = side(width);
  height = side(height);
  width_ = width;
  height_ = height;
  if (image_.width() == width && image_.height() == height) return;
  QImage next;
  if (width > 0 && height > 0) {
    next = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    if (next.isNull()) throw std::bad_alloc();
    next.fill(Qt::transparent);
    // What was drawn stays where it was.
    if (!image_.isNull()) {
      QPainter p(&next);
      p.setCompositionMode(QPainter::CompositionMode_Source);
      p.drawImage(0, 0, image_);
    }
  }
  image_ = std::move(next);
}

void ScriptOverlay::take() {
  std::function<QSize()> client;
  {
    std::lock_guard<std::mutex> l(lock_);
    client = client_size_;
  }
  const QSize got = client ? client() : QSize();
  std::lock_guard<std::mutex> l(lock_);
  follow_frames();
  taken_ = true;
  if (client) {
    set_size(got.width(), got.height());
  } else if (follow_picture_) {
    // follow_frames() returns early on an unchanged serial, so the size is set here as well;
    // before the first frame this gives the default size.
    int w = 0, h = 0;
    current_frame(w, h);
    if (w > 0 && h > 0) set_size(w, h);
    else set_size(kDefaultWidth, kDefaultHeight);
  } else {
    set_size(width_, height_);
  }
}

void ScriptOverlay::release() {
  std::lock_guard<std::mutex> l(lock_);
  // The image and drawn_ are kept, so the drawing is still composed over its own frame after the
  // release.
  taken_ = false;
}

bool ScriptOverlay::taken() const {
  std::lock_guard<std::mutex> l(lock_);
  return taken_;
}

void ScriptOverlay::size(int& width, int& height) {
  std::lock_guard<std::mutex> l(lock_);
  follow_frames();
  width = width_;
  height = height_;
}

void ScriptOverlay::resize(int width, int height) {
  width = side(width);
  height = side(height);
  std::function<QSize(int, int)> resize_client;
  {
    std::lock_guard<std::mutex> l(lock_);
    resize_client = resize_client_;
  }
  QSize got(width, height);
  if (resize_client) got = resize_client(width, height);
  std::lock_guard<std::mutex> l(lock_);
  follow_frames();
  follow_picture_ = false;
  // Lowered while set_size() runs: if the allocation throws, width_ and height_ are already new
  // but image_ is still the old one, and paint() then refuses to draw.
  taken_ = false;
  set_size(got.width(), got.height());
  taken_ = true;
}

template <class F>
void ScriptOverlay::paint(F&& paint) {
  std::function<void()> listener;
  {
    std::lock_guard<std::mutex> l(lock_);
    if (!taken_) return;
    follow_frames();
    if (image_.isNull()) return;
    paint(image_);
    drawn_ = true;
    listener = listener_;
  }
  if (listener) listener();
}

void ScriptOverlay::text(const GuiTextStyle& style, int x, int y, const char* text) {
  const QString s = text_from_bytes(text);
  paint([&](QImage& image) { paint_text(image, style, dpi_y_, x, y, s); });
}

void ScriptOverlay::draw_text(const GuiTextStyle& style, const char* text, const GuiRect& r, uint32_t format) {
  const QString s = text_from_bytes(text);
  paint([&](QImage& image) { paint_draw_text(image, style, dpi_y_, s, r, format); });
}

void ScriptOverlay::rectangle(const GuiPen& pen, const GuiBrush& brush, const GuiRect& r) {
  paint([&](QImage& image) { paint_rectangle(image, pen, brush, r); });
}

void ScriptOverlay::ellipse(const GuiPen& pen, const GuiBrush& brush, const GuiRect& r) {
  paint([&](QImage& image) { paint_ellipse(image, pen, brush, r); });
}

void ScriptOverlay::polygon(const GuiPen& pen, const GuiBrush& brush, const GuiPoint* points, size_t count) {
  paint([&](QImage& image) { paint_polygon(image, pen, brush, points, count); });
}

void ScriptOverlay::line(const GuiPen& pen, int x1, int y1, int x2, int y2) {
  paint([&](QImage& image) { paint_line(image, pen, x1, y1, x2, y2); });
}

QImage ScriptOverlay::drawing_for(uint64_t frame_serial) const {
  std::lock_guard<std::mutex> l(lock_);
  int w = 0, h = 0;
  const uint64_t want = frame_serial ? frame_serial : current_frame(w, h);
  // Drawn over frame 7 with frame 8 now shown: 8 differs from 7, so nothing is returned although
  // image_ still holds the pixels.
  if (!drawn_ || want != frame_) return QImage();
  return image_;
}

bool ScriptOverlay::compose(uint8_t* pixels, GuiPixels layout, int width, int height, size_t stride,
                            bool bottom_up, uint64_t frame_serial) {
  const size_t row = size_t(width) * (layout == GuiPixels::rgba32 ? 4 : 3);
  if (!pixels || width <= 0 || height <= 0 || stride < row || stride > size_t(INT32_MAX)) return false;
  const QImage drawing = drawing_for(frame_serial);
  if (drawing.isNull()) return false;
  // Wraps the caller's memory without copying, so the painter writes straight into it.
  QImage picture(pixels, width, height, qsizetype(stride),
                 layout == GuiPixels::rgba32 ? QImage::Format_RGBA8888 : QImage::Format_BGR888);
  QPainter p(&picture);
  if (bottom_up) {
    // Maps y to height - y: at height 240 the drawing's top row lands in memory row 239.
    p.translate(0, height);
    p.scale(1, -1);
  }
  if (drawing.width() == width && drawing.height() == height) {
    p.drawImage(0, 0, drawing);
  } else {
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(0, 0, width, height), drawing);
  }
  return true;
}

void ScriptOverlay::set_window(std::function<QSize()> client_size, std::function<QSize(int, int)> resize_client) {
  std::lock_guard<std::mutex> l(lock_);
  client_size_ = std::move(client_size);
  resize_client_ = std::move(resize_client);
  // Tests the member, as the parameter has been moved from; an empty function makes the target
  // follow the picture again.
  follow_picture_ = !client_size_;
}

void ScriptOverlay::set_listener(std::function<void()> listener) {
  std::lock_guard<std::mutex> l(lock_);
  listener_ = std::move(listener);
}

// ---- Batch runs ----------------------------------------------------------------------
namespace {
// QGuiApplication keeps references to argc and argv, so they must outlive it.
int g_argc = 1;
char g_name[] = "tarvane";
char* g_argv[] = {g_name, nullptr};
}  // namespace

HeadlessDrawing::HeadlessDrawing() {
  if (!QGuiApplication::instance()) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    app_ = std::make_unique<QGuiApplication>(g_argc, g_argv);
  }
  // Built after the application, whose screen the constructor reads; declared after app_, it is
  // also destroyed first.
  overlay_ = std::make_unique<ScriptOverlay>();
  install_gui_surface(overlay_.get());
  install_gui_library();
}

HeadlessDrawing::~HeadlessDrawing() {
  // A surface installed by someone else in the meantime is left in place.
  if (gui_surface() == overlay_.get()) install_gui_surface(nullptr);
}
