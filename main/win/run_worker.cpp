/*
 * Runs posted functions one after another on its own thread, with one mutex guarding the queue and
 * both flags.
 */
#include "main/win/run_worker.h"

// thread_ is declared last, so the mutex, condition and queue exist before run() uses them.
RunWorker::RunWorker() : thread_([this] { run(); }) {}

RunWorker::~RunWorker() { finish(); }

void RunWorker::post(std::function<void()> fn) {
  {
    std::lock_guard<std::mutex> l(m_);
    if (ending_) return;
    queue_.push_back(std::move(fn));
  }
  cv_.notify_all();
}

bool RunWorker::busy() const {
  std::lock_guard<std::mutex> l(m_);
  return running_call_ || !queue_.empty();
}

void RunWorker::finish() {
  {
    std::lock_guard<std::mutex> l(m_);
    ending_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void RunWorker::run() {
  std::unique_lock<std::mutex> l(m_);
  for (;;) {
    cv_.wait(l, [this] { return ending_ || !queue_.empty(); });
    // The wait also ends for ending_, but queued calls still run before the thread leaves.
    if (queue_.empty()) return;
    std::function<void()> fn = std::move(queue_.front());
    queue_.pop_front();
    running_call_ = true;
    // Unlocked so that fn can itself call post() or busy() without deadlock.
    l.unlock();
    fn();
    l.lock();
    running_call_ = false;
  }
}
