/*
 * Wraps a game view in a plain window and passes its key, move and close events on to the desktop,
 * the run state and the plug-ins. Closing goes through the desktop: until exit_completed() is true
 * a close event is refused and becomes an exit request.
 */
#include "main/win/bare_window.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "core/emu/run_state.h"
#include "main/win/app_icon.h"
#include "main/win/desktop.h"
#include "main/win/game_view.h"
#include "main/win/plugin_calls.h"

BareWindow::BareWindow(Desktop& desktop) : desktop_(desktop), view_(new GameView(this)) {
  setWindowTitle("Tarvane  0.5");
  setWindowIcon(app_icon());
  // The window takes the keys itself.
  view_->setFocusPolicy(Qt::NoFocus);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_);
  setFocusPolicy(Qt::StrongFocus);
}

void BareWindow::apply_full_screen(bool on) {
  if (on) {
    setCursor(Qt::BlankCursor);
    showFullScreen();
  } else {
    unsetCursor();
    showNormal();
  }
}

void BareWindow::keyPressEvent(QKeyEvent* e) {
  e->accept();
  if (e->key() == Qt::Key_Escape) return desktop_.request_exit();
  if (e->key() == Qt::Key_Tab) return run_state.fast_forward.store(0);
  // Auto-repeated presses are passed on too; nothing filters them here.
  send_key_to_input(*e, true);
}

void BareWindow::keyReleaseEvent(QKeyEvent* e) {
  e->accept();
  if (e->key() == Qt::Key_Tab) {
    if (!e->isAutoRepeat()) run_state.fast_forward.store(1);
    return;
  }
  send_key_to_input(*e, false);
}

void BareWindow::moveEvent(QMoveEvent* e) {
  QWidget::moveEvent(e);
  // Positions taken while full screen are not reported to the plug-in.
  if (!isFullScreen()) send_window_moved(*this);
}

void BareWindow::closeEvent(QCloseEvent* e) {
  if (desktop_.exit_completed()) return e->accept();
  // Ignoring the event keeps the window open while the exit is under way.
  e->ignore();
  desktop_.request_exit();
}
