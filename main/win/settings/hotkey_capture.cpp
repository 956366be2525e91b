/*
 * Records one hotkey combination by filtering the key events of the whole application. start()
 * installs the filter and the timer; a key, a lone modifier, the timeout or cancel() then leads to
 * finish(), which takes both down and hands the result to the callback. Results are built from a
 * copy of current_, so fields other than the key and modifier flags survive.
 */
#include "main/win/settings/hotkey_capture.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include "main/win/key_map.h"

namespace {
// The Windows virtual-key code of Escape, compared with what virtual_key() returns.
constexpr int kEscape = 27;
}  // namespace

HotkeyCapture::HotkeyCapture(QObject* parent) : QObject(parent) {
  timer_.setSingleShot(true);
  timer_.setInterval(kTimeoutMs);
  connect(&timer_, &QTimer::timeout, this, [this] { expire(); });
}

// Removes the filter without calling the callback, whose owner may be going away too.
HotkeyCapture::~HotkeyCapture() {
  if (active_) QCoreApplication::instance()->removeEventFilter(this);
}

void HotkeyCapture::start(const Hotkey& current, Finished finished) {
  // The old capture's callback runs here, before its record and callback are overwritten.
  cancel();
  current_ = current;
  finished_ = std::move(finished);
  seen_shift_ = seen_ctrl_ = seen_alt_ = false;
  active_ = true;
  QCoreApplication::instance()->installEventFilter(this);
  timer_.start();
}

void HotkeyCapture::cancel() {
  if (active_) finish(false, current_);
}

void HotkeyCapture::expire() {
  if (active_) finish(false, current_);
}

void HotkeyCapture::finish(bool captured, const Hotkey& result) {
  // Cleared before the callback runs, so a cancel() made from inside it does nothing.
  active_ = false;
  timer_.stop();
  QCoreApplication::instance()->removeEventFilter(this);
  // The callback may start the next capture: hand it over first.
  Finished done = std::move(finished_);
  finished_ = {};
  if (done) done(captured, result);
}

bool HotkeyCapture::eventFilter(QObject* watched, QEvent* event) {
  if (!active_) return QObject::eventFilter(watched, event);
  const QEvent::Type type = event->type();
  if (type == QEvent::ShortcutOverride) {
    // Taken as a plain key press, never as a shortcut of some window.
    event->accept();
    return true;
  }
  // Mouse, paint and other events pass through, so the windows keep working during a capture.
  if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
  const auto* e = static_cast<const QKeyEvent*>(event);
  const bool down = type == QEvent::KeyPress;

  bool* seen = nullptr;
  switch (e->key()) {
    case Qt::Key_Shift: seen = &seen_shift_; break;
    case Qt::Key_Control: seen = &seen_ctrl_; break;
    case Qt::Key_Alt:
    case Qt::Key_AltGr: seen = &seen_alt_; break;
    default: break;
  }
  if (seen) {
    // A release counts only if its press was seen in this capture. With Shift and Ctrl pressed and
    // Shift let go first, the record becomes shift 1, ctrl 0, alt 0, key 0.
    if (down) {
      *seen = true;
    } else if (*seen) {
      Hotkey h = current_;
      h.key = 0;
      h.shift = seen == &seen_shift_ ? 1 : 0;
      h.ctrl = seen == &seen_ctrl_ ? 1 : 0;
      h.alt = seen == &seen_alt_ ? 1 : 0;
      finish(true, h);
    }
    return true;
  }
  // The release of a key that was already held when the capture began must not end it.
  if (!down) return true;
  const int vk = virtual_key(*e);
  // Tested before the modifiers are read, so Escape with Shift held clears the record as well.
  if (vk == kEscape) {
    Hotkey h = current_;
    h.key = h.shift = h.ctrl = h.alt = 0;
    finish(true, h);
    return true;
  }
  if (vk == 0) return true;  // a key the settings cannot name: keep waiting
  // Taken from the event rather than the seen flags, so a modifier held since before start()
  // counts. Ctrl held with S gives the code of S with ctrl 1, shift 0, alt 0.
  const Qt::KeyboardModifiers m = e->modifiers();
  Hotkey h = current_;
  h.key = vk;
  h.shift = m.testFlag(Qt::ShiftModifier) ? 1 : 0;
  h.ctrl = m.testFlag(Qt::ControlModifier) ? 1 : 0;
  h.alt = m.testFlag(Qt::AltModifier) ? 1 : 0;
  finish(true, h);
  return true;
}
