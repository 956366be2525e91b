// A user interface for tests that records messages, status texts and log
// lines from any thread; questions get a fixed answer.
#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "core/ui/ui_services.h"

class ThreadSafeRecordingUi : public UiServices {
 public:
  void message(const std::string& title, const std::string& text, MessageIcon) override {
    std::lock_guard<std::mutex> l(lock_);
    messages_.push_back(title + ": " + text);
  }
  bool ask_yes_no(const std::string& title, const std::string& text, bool) override {
    std::lock_guard<std::mutex> l(lock_);
    messages_.push_back(title + "? " + text);
    return answer;
  }
  void status_text(int part, const std::string& text) override {
    std::lock_guard<std::mutex> l(lock_);
    status_.push_back(std::to_string(part) + ":" + text);
  }
  void log(LogLevel, const std::string& text) override {
    std::lock_guard<std::mutex> l(lock_);
    log_.push_back(text);
  }
  std::vector<std::string> log_lines() const {
    std::lock_guard<std::mutex> l(lock_);
    return log_;
  }
  std::vector<std::string> status() const {
    std::lock_guard<std::mutex> l(lock_);
    return status_;
  }
  std::vector<std::string> messages() const {
    std::lock_guard<std::mutex> l(lock_);
    return messages_;
  }
  // Index of the first log line equal to `line` at or after `from`; -1 if none.
  int find_log(const std::string& line, int from = 0) const {
    std::lock_guard<std::mutex> l(lock_);
    for (size_t i = size_t(from < 0 ? 0 : from); i < log_.size(); ++i)
      if (log_[i] == line) return int(i);
    return -1;
  }
  int count_log(const std::string& line) const {
    std::lock_guard<std::mutex> l(lock_);
    int n = 0;
    for (const auto& s : log_) n += s == line;
    return n;
  }
  bool answer = true;

 private:
  mutable std::mutex lock_;
  std::vector<std::string> messages_, status_, log_;
};
