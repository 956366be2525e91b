// The script window ("Lua Script"): a path box with Browse... and Edit, Run
// (which reads Restart while the script runs), Stop, Clear, and the
// script's console. Its script instance lives on the emulation thread; the
// window reaches it through the script host's queue, and the host reaches
// the window through a link object that outlives it and forwards to the
// window thread.
#pragma once
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

class GuiBridge;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class ScriptWindowLink;

class ScriptWindow_ : public QWidget {};  // (never used; keeps moc-free builds simple)

class LuaScriptWindow : public QWidget {
 public:
  // `then` runs on the emulation thread once the instance exists.
  LuaScriptWindow(QWidget* owner, GuiBridge& bridge, std::function<void()> then = {});
  ~LuaScriptWindow() override;

  // The buttons.
  void run();
  void stop();
  void clear_console();
  void edit();
  void browse();

  // From the host (window thread).
  void append_console(const std::string& text);
  void script_state_changed(bool running);

  QLineEdit* path_box() const { return path_; }
  QPlainTextEdit* console() const { return console_; }
  QPushButton* run_button() const { return run_; }
  QPushButton* stop_button() const { return stop_; }
  // How "Edit" opens a file (tests replace it).
  void set_editor(std::function<bool(const std::string& path)> editor) { editor_ = std::move(editor); }

 private:
  std::shared_ptr<ScriptWindowLink> link_;
  QLineEdit* path_;
  QPlainTextEdit* console_;
  QPushButton* run_;
  QPushButton* stop_;
  std::string box_;  // the console's text as the host appends it ("\r\n" line ends)
  std::function<bool(const std::string&)> editor_;
};
