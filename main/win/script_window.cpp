/*
 * Lets the user choose a Lua script, run and stop it, and read its console. The button handlers
 * post requests to the script host and name the script instance by link_. Output and state changes
 * come back through the same link, which posts them over the bridge to the window thread, where
 * the widgets may be touched. The constructor requests the instance and the destructor requests
 * its end, so the other requests fall between the two.
 */
#include "main/win/script_window.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QUrl>
#include <cstdlib>
#include <mutex>

#include "LuaExtension/lua_host.h"
#include "core/emu/emu_thread.h"
#include "core/emu/run_state.h"
#include "core/ui/ui_services.h"
#include "main/win/config/language.h"
#include "main/win/gui_bridge.h"
#include "settings/settings.h"

// The host's side of a window: it may be called on the emulation thread
// after the window has gone, so it forwards through the bridge to a guarded
// pointer and drops what no window is left for.
class ScriptWindowLink : public ScriptWindow, public std::enable_shared_from_this<ScriptWindowLink> {
 public:
  ScriptWindowLink(GuiBridge& bridge, LuaScriptWindow* w) : bridge_(bridge), window_(w) {}
  void detach() {
    // The flag is set on the window thread and read on the host's thread, hence the mutex.
    std::lock_guard<std::mutex> l(m_);
    detached_ = true;
  }
  void append_console(const std::string& text) override {
    forward([text](LuaScriptWindow& w) { w.append_console(text); });
  }
  void script_state_changed(bool running) override {
    forward([running](LuaScriptWindow& w) { w.script_state_changed(running); });
  }
  void post_close() override {
    forward([](LuaScriptWindow& w) { w.close(); });
  }
  void post_run_click() override {
    forward([](LuaScriptWindow& w) { w.run(); });
  }

 private:
  // Drops the call once the window has detached; otherwise queues it for the window thread. The
  // lock is released before posting, so it is not held while the bridge works.
  void forward(std::function<void(LuaScriptWindow&)> fn) {
    {
      std::lock_guard<std::mutex> l(m_);
      if (detached_) return;
    }
    QPointer<LuaScriptWindow> target = window_;
    // The pointer is tested when the queued function runs, not when it is posted: a window deleted
    // in between has turned it null, and the call is dropped.
    bridge_.post([target, fn] {
      if (target) fn(*target);
    });
  }
  GuiBridge& bridge_;
  QPointer<LuaScriptWindow> window_;  // read on the window thread only
  std::mutex m_;
  bool detached_ = false;
};

namespace {

QString tr_text(const char* s) { return QString::fromStdString(translate(s)); }

}  // namespace

LuaScriptWindow::LuaScriptWindow(QWidget* owner, GuiBridge& bridge, std::function<void()> then)
    : QWidget(owner, Qt::Window),
      link_(std::make_shared<ScriptWindowLink>(bridge, this)),
      path_(new QLineEdit(this)),
      console_(new QPlainTextEdit(this)),
      run_(new QPushButton(tr_text("Run"), this)),
      stop_(new QPushButton(tr_text("Stop"), this)) {
  // close() deletes the window, so a forwarded post_close() also leads to the destructor and the
  // end of the instance.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(tr_text("Lua Script"));
  auto* browse = new QPushButton(tr_text("Browse..."), this);
  auto* edit = new QPushButton(tr_text("Edit"), this);
  auto* clear = new QPushButton(tr_text("Clear"), this);
  console_->setReadOnly(true);
  console_->setLineWrapMode(QPlainTextEdit::NoWrap);
  stop_->setEnabled(false);
  // Starts with the path that run() last stored in the settings.
  path_->setText(QString::fromStdString(settings.script_path.get()));

  // The path box stretches with the width, the console with both.
  auto* grid = new QGridLayout(this);
  grid->addWidget(path_, 0, 0, 1, 3);
  grid->addWidget(browse, 0, 3);
  grid->addWidget(edit, 0, 4);
  grid->addWidget(run_, 1, 0);
  grid->addWidget(stop_, 1, 1);
  grid->addWidget(clear, 1, 2);
  grid->addWidget(console_, 2, 0, 1, 5);
  grid->setColumnStretch(0, 1);
  grid->setRowStretch(2, 1);
  resize(480, 320);

  connect(run_, &QPushButton::clicked, this, [this] { run(); });
  connect(stop_, &QPushButton::clicked, this, [this] { stop(); });
  connect(clear, &QPushButton::clicked, this, [this] { clear_console(); });
  connect(edit, &QPushButton::clicked, this, [this] { this->edit(); });
  connect(browse, &QPushButton::clicked, this, [this] { this->browse(); });

  // VISUAL is tried before EDITOR, and a variable that is set but empty is passed over. The path
  // travels as one list element, so spaces in it need no quoting.
  editor_ = [](const std::string& path) {
    // The user's editor when one is named, else the desktop's choice.
    for (const char* var : {"VISUAL", "EDITOR"})
      if (const char* prog = std::getenv(var); prog && *prog)
        return QProcess::startDetached(QString::fromLocal8Bit(prog), {QString::fromStdString(path)});
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
  };
  // Posted last, when the widgets that the host's answers will reach are all built.
  lua_post_construct(link_, std::move(then));
}

LuaScriptWindow::~LuaScriptWindow() {
  // Detached first, so that whatever the host still reports while it ends the instance is dropped.
  link_->detach();
  lua_post_destruct(link_);
}

// Stores the path before posting the run, so the next window opens with it. A click forwarded by
// the link takes this same way.
void LuaScriptWindow::run() {
  const std::string path = path_->text().toStdString();
  settings.script_path = path;
  lua_post_run(link_, path);
}

void LuaScriptWindow::stop() {
  // A script stuck in a loop never reaches the queue: interrupt it first.
  lua_host_interrupt(link_);
  lua_post_stop(link_);
}

// Both copies must go: append_console() rebuilds the view from box_, so text left there would come
// back with the next output.
void LuaScriptWindow::clear_console() {
  box_.clear();
  console_->clear();
}

void LuaScriptWindow::edit() {
  const std::string path = path_->text().toStdString();
  if (!path.empty()) editor_(path);
}

void LuaScriptWindow::browse() {
  // Emulation waits while the dialog is open.
  const bool pause = rom_running() && !run_state.emulation_paused.load();
  log_line(LogLevel::Normal, "Emulation Lock");
  // Only a ROM that was running unpaused is paused here, so a pause the user had set before the
  // dialog is not lifted afterwards.
  if (pause) pause_emulation(0);
  const QString dir = QFileInfo(path_->text()).absolutePath();
  const QString file = QFileDialog::getOpenFileName(this, tr_text("Lua Script"), dir,
                                                    "Lua Script Files (*.lua);;All Files (*)");
  // Checked again because the dialog runs its own event loop, and the ROM may have ended
  // meanwhile.
  if (pause && rom_running()) resume_emulation(0);
  log_line(LogLevel::Normal, "Emulation Unlock");
  // An empty name means the dialog was cancelled. A chosen path only fills the box; run() is what
  // stores it.
  if (!file.isEmpty()) path_->setText(file);
}

// Adds to box_ and shows the whole text anew. Line ends are changed in the shown copy only, so
// box_ keeps its "\r\n".
void LuaScriptWindow::append_console(const std::string& text) {
  append_console_text(box_, text);
  QString shown = QString::fromStdString(box_);
  shown.replace("\r\n", "\n");
  console_->setPlainText(shown);
  // Replacing the text moves the view to the top, so it is scrolled back to the newest line.
  console_->verticalScrollBar()->setValue(console_->verticalScrollBar()->maximum());
}

// Run stays enabled while a script runs, since it then serves as Restart; only Stop follows the
// state.
void LuaScriptWindow::script_state_changed(bool running) {
  run_->setText(tr_text(running ? "Restart" : "Run"));
  stop_->setEnabled(running);
}
