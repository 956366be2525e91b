// Waits for the user to press a hotkey combination, driven by key events:
// while it listens it sees every key event of the application first and
// keeps them all from the windows (Escape does not close the dialog, Space
// does not press the button). It ends after five seconds without a
// combination, leaving the record as it was.
//
// - Escape clears the record to all zeros.
// - Shift, Ctrl or Alt pressed marks that modifier as seen; released again
//   before any other key, the record becomes that modifier alone.
// - Any other key with a virtual-key code ends it: that code, and each
//   modifier flag as held at that moment.
#pragma once
#include <QObject>
#include <QTimer>
#include <functional>

#include "main/win/config/hotkeys.h"

class HotkeyCapture : public QObject {
 public:
  static constexpr int kTimeoutMs = 5000;

  // `captured` is false when the time ran out or the capture was cancelled;
  // the hotkey is then the one given to start().
  using Finished = std::function<void(bool captured, const Hotkey& hotkey)>;

  explicit HotkeyCapture(QObject* parent = nullptr);
  ~HotkeyCapture() override;

  // Starts listening for a new value of `current` (its command is kept).
  // A capture still running is cancelled first.
  void start(const Hotkey& current, Finished finished);
  // Ends a running capture without a result.
  void cancel();
  bool active() const { return active_; }

  // The five-second limit: the timer that ends the capture, and what its
  // expiry does (tests drive it without waiting).
  const QTimer& timer() const { return timer_; }
  void expire();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void finish(bool captured, const Hotkey& result);

  QTimer timer_;
  bool active_ = false;
  Hotkey current_;
  Finished finished_;
  // Modifiers pressed during this capture and not yet followed by a key.
  bool seen_shift_ = false, seen_ctrl_ = false, seen_alt_ = false;
};
