// Setting values that one thread may change while another reads them (the
// settings dialog and hotkeys on the window thread, the speed limiter, the
// devices and the recompiler on the emulation thread). Numbers are relaxed
// atomics, texts are guarded by a mutex; both copy like plain values, so a
// dialog can still edit a copy of the whole settings record.
#pragma once
#include <atomic>
#include <mutex>
#include <string>
#include <utility>

template <class T> class Setting {
  static_assert(std::atomic<T>::is_always_lock_free);

 public:
  constexpr Setting(T v = T()) noexcept : v_(v) {}
  Setting(const Setting& o) noexcept : v_(o.get()) {}
  Setting& operator=(const Setting& o) noexcept {
    set(o.get());
    return *this;
  }
  Setting& operator=(T v) noexcept {
    set(v);
    return *this;
  }
  T get() const noexcept { return v_.load(std::memory_order_relaxed); }
  void set(T v) noexcept { v_.store(v, std::memory_order_relaxed); }
  operator T() const noexcept { return get(); }

 private:
  std::atomic<T> v_;
};

class SettingText {
 public:
  SettingText() = default;
  SettingText(std::string s) : s_(std::move(s)) {}
  SettingText(const char* s) : s_(s) {}
  SettingText(const SettingText& o) : s_(o.get()) {}
  SettingText& operator=(const SettingText& o) {
    if (this != &o) set(o.get());
    return *this;
  }
  SettingText& operator=(std::string s) {
    set(std::move(s));
    return *this;
  }
  SettingText& operator=(const char* s) {
    set(s);
    return *this;
  }
  std::string get() const {
    std::lock_guard<std::mutex> l(m_);
    return s_;
  }
  void set(std::string s) {
    std::lock_guard<std::mutex> l(m_);
    s_ = std::move(s);
  }
  operator std::string() const { return get(); }

 private:
  mutable std::mutex m_;
  std::string s_;
};
