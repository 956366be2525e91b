// Calls into the window thread from any thread. Qt widgets belong to the
// thread that runs the event loop; the run loop's threads (emulation, close,
// sound) reach them only through here.
//
// post() is the fire-and-forget form: the call runs on the window thread in
// posting order (at once when posted from the window thread itself).
// call() waits for the answer (a question to the user); it never waits once
// the bridge is closed, so a thread blocked in call() cannot hold up the
// end of the program: close() hands every waiting caller its fallback.
#pragma once
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class QObject;

class GuiBridge {
 public:
  // `context` lives on the window thread; calls still queued when it is
  // destroyed are dropped.
  explicit GuiBridge(QObject* context);
  ~GuiBridge();
  GuiBridge(const GuiBridge&) = delete;
  GuiBridge& operator=(const GuiBridge&) = delete;

  bool on_gui_thread() const;
  void post(std::function<void()> fn);
  // Runs `fn` on the window thread and returns its result; `fallback` when
  // the bridge is closed before or while waiting.
  bool call(std::function<bool()> fn, bool fallback);
  // From the window thread: later calls are dropped (post) or answered
  // with their fallback (call), and waiting callers are released.
  void close();
  bool closed() const;

 private:
  struct Shared {
    std::mutex m;
    std::condition_variable cv;
    bool closed = false;
  };
  QObject* context_;
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};
