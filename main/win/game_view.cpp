/*
 * Paints the most recent frame and forwards keys to a handler. Frame announcements from other
 * threads are merged into one posted repaint, and painting then fetches whatever frame is newest.
 * The size is mirrored in atomics so that other threads need not touch the widget.
 */
#include "main/win/game_view.h"

#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QResizeEvent>

#include "main/win/gui_bridge.h"

GameView::GameView(QWidget* parent) : QWidget(parent) {
  // Qt no longer clears the background, so paintEvent() must cover the whole view, which its black
  // fill does.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  setMinimumSize(64, 48);
}

void GameView::set_overlay(Overlay overlay) {
  overlay_ = std::move(overlay);
  update();
}

void GameView::set_key_handler(KeyHandler handler) { key_handler_ = std::move(handler); }

void GameView::frame_presented(GuiBridge& bridge) {
  // If the flag was already set, a posted repaint is still to run and will pick up this frame too.
  if (repaint_pending_.exchange(true)) return;
  bridge.post([this] {
    // Cleared before update(), so that a frame arriving from here on posts a repaint of its own.
    repaint_pending_.store(false);
    update();
  });
}

QRect GameView::picture_rect(const QSize& frame, const QSize& area) {
  if (frame.isEmpty() || area.isEmpty()) return {};
  // A 320x240 frame in an 800x480 area scales to 640x480 and starts at x = 80, y = 0.
  const QSize scaled = frame.scaled(area, Qt::KeepAspectRatio);
  return QRect(QPoint((area.width() - scaled.width()) / 2, (area.height() - scaled.height()) / 2),
               scaled);
}

void GameView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  host_video_last_frame(frame_);
  if (frame_.width <= 0 || frame_.height <= 0) return;
  const QSize size(frame_.width, frame_.height);
  // The image borrows the pixels of frame_ without copying them, so frame_ must stay unchanged
  // until it is drawn. Rows are width * 4 bytes apart, with no padding.
  const QImage image(frame_.rgba.data(), frame_.width, frame_.height, frame_.width * 4,
                     QImage::Format_RGBX8888);
  const QRect target = picture_rect(size, this->size());
  painter.drawImage(target, image);
  if (overlay_) overlay_(painter, target, size);
}

void GameView::resizeEvent(QResizeEvent* e) {
  seen_width_.store(e->size().width());
  seen_height_.store(e->size().height());
  QWidget::resizeEvent(e);
}

void GameView::keyPressEvent(QKeyEvent* e) {
  if (!key_handler_) return QWidget::keyPressEvent(e);
  key_handler_(e, true);
  e->accept();
}

void GameView::keyReleaseEvent(QKeyEvent* e) {
  if (!key_handler_) return QWidget::keyReleaseEvent(e);
  key_handler_(e, false);
  e->accept();
}
