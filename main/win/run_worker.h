// The thread that makes the window's calls into the run loop (starting,
// closing and restarting a ROM). Those calls take the run loop's lock, which
// a close thread may hold while it waits for the user to answer a question
// on the window thread; made from the window thread they could wait for
// each other. Calls run one at a time, in the order they were queued.
#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class RunWorker {
 public:
  RunWorker();
  ~RunWorker();  // runs what is queued, then ends the thread
  RunWorker(const RunWorker&) = delete;
  RunWorker& operator=(const RunWorker&) = delete;

  void post(std::function<void()> fn);
  // True while a call is queued or running.
  bool busy() const;
  // Runs what is queued and ends the thread; later posts are dropped.
  void finish();

 private:
  void run();
  mutable std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  bool running_call_ = false;
  bool ending_ = false;
  std::thread thread_;
};
