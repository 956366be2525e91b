// Qt in the test process: one application object (offscreen, set by the
// test main), waiting with the event loop running, answering modal dialogs,
// and a desktop program started in the process on a scratch program
// directory.
#pragma once
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/emu/emu_thread.h"
#include "core/emu/run_state.h"
#include "main/cli/command_line.h"
#include "main/win/desktop.h"
#include "main/win/log_window.h"
#include "main/win/main_win.h"
#include "paths.h"
#include "platform/paths.h"
#include "temp_dir.h"

inline QApplication& qt_app() {
  static int argc = 1;
  static char arg0[] = "tests_win";
  static char* argv[] = {arg0, nullptr};
  // Never destroyed: widgets of a failed test may outlive any test's scope.
  static QApplication* app = [] {
    auto* a = new QApplication(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    return a;
  }();
  return *app;
}

// Runs the event loop until `done` holds; false when `ms` passed first.
inline bool wait_until(const std::function<bool()>& done, int ms = 30000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return done();
    QTest::qWait(10);
  }
  return true;
}

// Answers every modal dialog that opens while it lives: message boxes with
// `button`, file dialogs with `file` (cancelled when empty). Records the
// message boxes' titles and texts.
class Modals {
 public:
  explicit Modals(QMessageBox::StandardButton button = QMessageBox::Ok, std::string file = {})
      : button_(button), file_(std::move(file)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { answer(); });
    timer_.start(20);
  }
  struct Box {
    std::string title, text;
  };
  std::vector<Box> boxes;
  int file_dialogs = 0;

 private:
  // The answers are queued, and given again at every tick while the same
  // dialog stays open: a dialog may run this timer while it is still being
  // shown, before its event loop runs, and an answer given then is lost. A
  // box the dialog opens on accepting is answered in turn.
  void answer() {
    QWidget* w = QApplication::activeModalWidget();
    if (!w) return;
    const bool again = w == answered_;
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
      answered_ = w;
      if (!again) boxes.push_back({box->windowTitle().toStdString(), box->text().toStdString()});
      QAbstractButton* b = box->button(button_);
      if (!b) b = box->buttons().isEmpty() ? nullptr : box->buttons().front();
      if (b) QMetaObject::invokeMethod(b, "click", Qt::QueuedConnection);
    } else if (auto* dialog = qobject_cast<QFileDialog*>(w)) {
      answered_ = w;
      if (!again) ++file_dialogs;
      if (file_.empty()) {
        QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
      } else {
        // selectFile() leaves the name box alone while it has the focus:
        // the name goes into the box itself.
        const QString file = QString::fromStdString(file_);
        dialog->selectFile(file);
        if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit")) name->setText(file);
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
      }
    }
  }
  QPointer<QWidget> answered_;
  QTimer timer_;
  QMessageBox::StandardButton button_;
  std::string file_;
};

// Answers the program's own modal dialogs of type T while it lives: `step`
// runs at every tick at which such a dialog is the active modal widget,
// with the number of earlier ticks on that dialog (a box it opened on top
// does not count). Steps close the dialog through queued calls.
template <class T>
class DialogAnswer {
 public:
  explicit DialogAnswer(std::function<void(T& dialog, int step)> step) : step_(std::move(step)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* d = dynamic_cast<T*>(QApplication::activeModalWidget());
      if (!d) return;
      if (d != current_) {
        current_ = d;
        steps_ = 0;
        ++dialogs;
      }
      step_(*d, steps_++);
    });
    timer_.start(20);
  }
  int dialogs = 0;  // dialogs answered

 private:
  std::function<void(T&, int)> step_;
  QPointer<QWidget> current_;
  int steps_ = 0;
  QTimer timer_;
};

// Queued accept or reject of a dialog (its own accept() included).
inline void accept_later(QWidget& dialog) { QMetaObject::invokeMethod(&dialog, "accept", Qt::QueuedConnection); }
inline void reject_later(QWidget& dialog) { QMetaObject::invokeMethod(&dialog, "reject", Qt::QueuedConnection); }

inline std::string demo_rom() { return testpaths::built_roms() + "/demo.z64"; }

// A desktop program on a scratch program directory, its streams left alone.
class DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qt_app();
    set_program_dir(dir.path());
    unsetenv("TARVANE_INPUT_SCRIPT");
  }
  void TearDown() override {
    finish();
    set_program_dir("");
  }

  Desktop& start(const std::vector<std::string>& args = {}) {
    CommandLine cl;
    std::string error;
    EXPECT_TRUE(parse_command_line(args, cl, error)) << error;
    DesktopOptions options;
    options.redirect_streams = false;
    desktop = std::make_unique<Desktop>(cl, options);
    desktop->start();
    return *desktop;
  }
  MainWindow& win() { return *desktop->main_window(); }

  // Asks for the exit and waits until it has completed and the run loop's
  // threads have ended.
  void finish() {
    if (!desktop) return;
    if (!desktop->exit_completed()) {
      desktop->request_exit();
      EXPECT_TRUE(wait_until([this] { return desktop->exit_completed(); }));
    }
    desktop->shut_down();
    desktop.reset();
  }

  static bool running() { return run_state.emulation_running.load() != 0; }
  bool wait_running() {
    return wait_until([this] { return running() && desktop->main_window()->running(); });
  }
  bool wait_idle() {
    return wait_until([this] { return run_idle() && !desktop->main_window()->running(); });
  }
  std::string log_text() const {
    return desktop->main_window()->log_window()->text_view()->toPlainText().toStdString();
  }
  // The log holds `line` as one whole line.
  bool logged(const std::string& line) const {
    const std::string text = log_text();
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) {
      const size_t end = at + line.size();
      if ((at == 0 || text[at - 1] == '\n') && (end == text.size() || text[end] == '\n')) return true;
    }
    return false;
  }

  TempDir dir;
  std::unique_ptr<Desktop> desktop;
};
