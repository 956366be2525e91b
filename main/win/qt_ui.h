// The user interface the core talks to, on the main window: message boxes,
// questions, the status bar, the log window and the progress bar. Callable
// from any thread; everything happens on the window thread (messages and
// questions from another thread wait there in turn). Texts are translated
// when shown and always shown as plain text.
#pragma once
#include "core/ui/ui_services.h"

class GuiBridge;
class MainWindow;

class QtUi : public UiServices {
 public:
  QtUi(GuiBridge& bridge, MainWindow& window) : bridge_(bridge), window_(window) {}
  void message(const std::string& title, const std::string& text, MessageIcon icon) override;
  bool ask_yes_no(const std::string& title, const std::string& text, bool default_yes) override;
  void status_text(int part, const std::string& text) override;
  void log(LogLevel level, const std::string& text) override;
  void progress(int percent) override;

 private:
  GuiBridge& bridge_;
  MainWindow& window_;
};
