// The game view: the last frame the graphics plug-in presented into the
// host video record, scaled to the view keeping its aspect ratio, centred on
// black, with an overlay painted on top (the scripts' drawing).
#pragma once
#include <QWidget>
#include <atomic>
#include <functional>

#include "plugins/host_video.h"

class GuiBridge;
class QKeyEvent;

class GameView : public QWidget {
 public:
  // Paints over the picture: `picture` is where the frame was drawn,
  // `frame` its size in pixels.
  using Overlay = std::function<void(QPainter&, const QRect& picture, const QSize& frame)>;
  // Key events reach the handler first; it returns true when it used the
  // key (a hotkey fired), and the view then passes it on no further.
  using KeyHandler = std::function<bool(QKeyEvent*, bool down)>;

  explicit GameView(QWidget* parent = nullptr);

  void set_overlay(Overlay overlay);
  void set_key_handler(KeyHandler handler);
  // From any thread after a frame was presented: one repaint is scheduled
  // however many frames arrive before it runs.
  void frame_presented(GuiBridge& bridge);

  // Where a frame of that size is drawn in an area of that size: as large as
  // fits with the frame's aspect ratio, centred. Empty for an empty frame.
  static QRect picture_rect(const QSize& frame, const QSize& area);
  // The frame drawn last (serial 0 before the first).
  uint64_t painted_serial() const { return frame_.serial; }
  // The view's size as last laid out, readable from any thread.
  QSize client_size() const { return QSize(seen_width_.load(), seen_height_.load()); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  bool focusNextPrevChild(bool) override { return false; }  // Tab is a game key

 private:
  VideoFrame frame_;
  Overlay overlay_;
  KeyHandler key_handler_;
  std::atomic<bool> repaint_pending_{false};
  std::atomic<int> seen_width_{0}, seen_height_{0};
};
