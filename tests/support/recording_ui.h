// A user interface for tests. It records the messages, questions, status
// texts, log lines and progress it is shown, from any thread, and answers
// every question with `answer`. It is the program's user interface from its
// construction to its destruction.
#pragma once
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "core/ui/ui_services.h"

class RecordingUi : public UiServices {
 public:
  struct Message {
    std::string title, text;
  };

  RecordingUi() { set_ui(this); }
  ~RecordingUi() override {
    if (&ui() == this) set_ui(nullptr);
  }
  RecordingUi(const RecordingUi&) = delete;
  RecordingUi& operator=(const RecordingUi&) = delete;

  void message(const std::string& title, const std::string& text, MessageIcon) override {
    std::lock_guard<std::mutex> l(lock_);
    messages_.push_back({title, text});
  }
  bool ask_yes_no(const std::string& title, const std::string& text, bool) override {
    std::lock_guard<std::mutex> l(lock_);
    questions_.push_back({title, text});
    return answer.load();
  }
  void status_text(int part, const std::string& text) override {
    std::lock_guard<std::mutex> l(lock_);
    status_.push_back(std::to_string(part) + ":" + text);
  }
  void log(LogLevel level, const std::string& text) override {
    std::lock_guard<std::mutex> l(lock_);
    log_.push_back(text);
    if (level == LogLevel::Error) errors_.push_back(text);
  }
  void progress(int percent) override {
    std::lock_guard<std::mutex> l(lock_);
    bars_.push_back(percent);
  }

  // Copies of what was recorded so far. Status texts read "part:text".
  std::vector<Message> messages() const { return copy(messages_); }
  std::vector<Message> questions() const { return copy(questions_); }
  std::vector<std::string> status() const { return copy(status_); }
  std::vector<std::string> log_lines() const { return copy(log_); }
  std::vector<std::string> errors() const { return copy(errors_); }  // error-level log lines
  std::vector<int> bars() const { return copy(bars_); }
  // Forgets everything recorded.
  void clear() {
    std::lock_guard<std::mutex> l(lock_);
    messages_.clear();
    questions_.clear();
    status_.clear();
    log_.clear();
    errors_.clear();
    bars_.clear();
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
  bool logged(const std::string& line) const { return find_log(line) >= 0; }
  // Whether an error-level log line contains `part`.
  bool error_mentions(const std::string& part) const {
    std::lock_guard<std::mutex> l(lock_);
    for (const std::string& e : errors_)
      if (e.find(part) != std::string::npos) return true;
    return false;
  }

  std::atomic<bool> answer{true};

 private:
  template <class T>
  std::vector<T> copy(const std::vector<T>& v) const {
    std::lock_guard<std::mutex> l(lock_);
    return v;
  }

  mutable std::mutex lock_;
  std::vector<Message> messages_, questions_;
  std::vector<std::string> status_, log_, errors_;
  std::vector<int> bars_;
};
