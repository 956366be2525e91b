#include "main/win/gui_bridge.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

GuiBridge::GuiBridge(QObject* context) : context_(context) {}

GuiBridge::~GuiBridge() { close(); }

bool GuiBridge::on_gui_thread() const { return QThread::currentThread() == context_->thread(); }

bool GuiBridge::closed() const {
  std::lock_guard<std::mutex> l(shared_->m);
  return shared_->closed;
}

void GuiBridge::close() {
  {
    std::lock_guard<std::mutex> l(shared_->m);
    shared_->closed = true;
  }
  shared_->cv.notify_all();
}

void GuiBridge::post(std::function<void()> fn) {
  if (on_gui_thread()) {
    if (!closed()) fn();
    return;
  }
  // Posting under the lock: once close() has returned nothing is posted to
  // the context any more, so it may be destroyed.
  std::shared_ptr<Shared> shared = shared_;
  std::lock_guard<std::mutex> l(shared->m);
  if (shared->closed) return;
  QMetaObject::invokeMethod(
      context_,
      [shared, fn = std::move(fn)] {
        {
          std::lock_guard<std::mutex> l(shared->m);
          if (shared->closed) return;
        }
        fn();
      },
      Qt::QueuedConnection);
}

bool GuiBridge::call(std::function<bool()> fn, bool fallback) {
  if (on_gui_thread()) return closed() ? fallback : fn();
  // The answer lives beside the shared state, so a caller released by
  // close() leaves nothing the window thread could still write into.
  struct Answer {
    bool done = false;
    bool value = false;
  };
  auto answer = std::make_shared<Answer>();
  std::shared_ptr<Shared> shared = shared_;
  std::unique_lock<std::mutex> l(shared->m);
  if (shared->closed) return fallback;
  QMetaObject::invokeMethod(
      context_,
      [shared, answer, fn = std::move(fn)] {
        {
          std::lock_guard<std::mutex> l(shared->m);
          if (shared->closed) return;
        }
        const bool v = fn();
        {
          std::lock_guard<std::mutex> l(shared->m);
          answer->value = v;
          answer->done = true;
        }
        shared->cv.notify_all();
      },
      Qt::QueuedConnection);
  shared->cv.wait(l, [&] { return answer->done || shared->closed; });
  return answer->done ? answer->value : fallback;
}
