/*
 * Routes messages, log lines, time and sleeping through replaceable back ends. Until others are
 * set, text goes to the console streams and time comes from the steady clock.
 */
#include "core/ui/ui_services.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace {
ConsoleUi g_console;
// Never null: set_ui puts the console back when given null, so callers need no check.
UiServices* g_ui = &g_console;
ClockFn g_clock = nullptr;
SleepFn g_sleep = nullptr;

uint32_t real_clock() {
  using namespace std::chrono;
  // The cast keeps the low 32 bits, so the value wraps after about 49.7 days.
  return static_cast<uint32_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
}  // namespace

void ConsoleUi::message(const std::string& title, const std::string& text, MessageIcon icon) {
  if (icon == MessageIcon::Error || title == "Error") {
    std::fprintf(stderr, "Error: %s\n", text.c_str());
  } else {
    std::fprintf(stdout, "Warning: %s\n", text.c_str());
    std::fflush(stdout);
  }
}

bool ConsoleUi::ask_yes_no(const std::string&, const std::string& text, bool default_yes) {
  std::fprintf(stdout, "Warning: %s\n", text.c_str());
  std::fflush(stdout);
  // No input is read; the question is printed and the caller's default is the answer.
  return default_yes;
}

void ConsoleUi::status_text(int, const std::string&) {}

void ConsoleUi::log(LogLevel, const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
}

UiServices& ui() { return *g_ui; }
void set_ui(UiServices* services) { g_ui = services ? services : &g_console; }

void log_line(LogLevel level, const std::string& text) {
  // Cut to 800 bytes first, then line breaks and tabs become spaces, so each call hands on a
  // single line.
  std::string t = text.substr(0, 800);
  for (char& c : t)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  g_ui->log(level, t);
}

uint32_t now_ms() { return g_clock ? g_clock() : real_clock(); }
void sleep_ms(uint32_t ms) {
  if (g_sleep) g_sleep(ms);
  else std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
void set_sleep(SleepFn fn) { g_sleep = fn; }
void set_clock(ClockFn fn) { g_clock = fn; }
