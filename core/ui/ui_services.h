// What the core asks of the user interface. The shell installs a Qt
// version, the headless runner a console version, tests a recording one.
// Texts are always passed as data, never as a printf format.
#pragma once
#include <cstdint>
#include <string>

enum class LogLevel { Normal, Emphasised, Error };
enum class MessageIcon { Info, Warning, Error, Question };

class UiServices {
 public:
  virtual ~UiServices() = default;
  // A message box with a title and one OK button.
  virtual void message(const std::string& title, const std::string& text, MessageIcon icon) = 0;
  // A Yes/No question; returns true for Yes.
  virtual bool ask_yes_no(const std::string& title, const std::string& text, bool default_yes) = 0;
  // Status bar part (0-based); the running layout has several parts.
  virtual void status_text(int part, const std::string& text) = 0;
  // One log line (at most 800 characters, line breaks and tabs as blanks).
  virtual void log(LogLevel level, const std::string& text) = 0;
  // Progress of a long operation, 0..100 (loading a ROM, scanning).
  virtual void progress(int /*percent*/) {}
};

// Console version: message boxes become "Error: %s\n" on standard error and
// "Warning: %s\n" (and other boxes) on standard output; questions take
// their default answer; the log goes to standard error.
class ConsoleUi : public UiServices {
 public:
  void message(const std::string& title, const std::string& text, MessageIcon icon) override;
  bool ask_yes_no(const std::string& title, const std::string& text, bool default_yes) override;
  void status_text(int part, const std::string& text) override;
  void log(LogLevel level, const std::string& text) override;
};

// The services in use; never null (ConsoleUi until the shell installs its own).
UiServices& ui();
void set_ui(UiServices* services);  // null restores the console version

// Log line helper applying the length and blank rules.
void log_line(LogLevel level, const std::string& text);

// Millisecond clock (wraps at 2^32 like the platform timer it stands for),
// injectable for tests.
uint32_t now_ms();
void sleep_ms(uint32_t ms);
using ClockFn = uint32_t (*)();
void set_clock(ClockFn fn);  // null restores the real clock
using SleepFn = void (*)(uint32_t ms);
void set_sleep(SleepFn fn);  // null restores the real sleep
