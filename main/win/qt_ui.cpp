/*
 * Carries the core's requests over to the main window by handing lambdas to the bridge. ask_yes_no
 * uses call because it needs the answer; the others use post. The lambdas copy their arguments but
 * hold this as a pointer, so the QtUi and its window must outlive those still waiting to run.
 */
#include "main/win/qt_ui.h"

#include <QMessageBox>

#include "main/win/config/language.h"
#include "main/win/gui_bridge.h"
#include "main/win/log_window.h"
#include "main/win/main_win.h"

namespace {

QMessageBox::Icon box_icon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Info: return QMessageBox::Information;
    case MessageIcon::Warning: return QMessageBox::Warning;
    case MessageIcon::Error: return QMessageBox::Critical;
    case MessageIcon::Question: return QMessageBox::Question;
  }
  // Covers a value with no case above.
  return QMessageBox::NoIcon;
}

QString tr_text(const std::string& text) { return QString::fromStdString(translate(text)); }

}  // namespace

void QtUi::message(const std::string& title, const std::string& text, MessageIcon icon) {
  bridge_.post([this, title, text, icon] {
    QMessageBox box(box_icon(icon), tr_text(title), tr_text(text), QMessageBox::Ok, &window_);
    box.setTextFormat(Qt::PlainText);
    box.exec();
  });
}

bool QtUi::ask_yes_no(const std::string& title, const std::string& text, bool default_yes) {
  return bridge_.call(
      [this, title, text, default_yes] {
        QMessageBox box(QMessageBox::Question, tr_text(title), tr_text(text),
                        QMessageBox::Yes | QMessageBox::No, &window_);
        box.setTextFormat(Qt::PlainText);
        box.setDefaultButton(default_yes ? QMessageBox::Yes : QMessageBox::No);
        // Anything but Yes counts as no, closing the box included, whatever default_yes is; that
        // value picks the preselected button and is also given to call as its second argument.
        return box.exec() == QMessageBox::Yes;
      },
      default_yes);
}

void QtUi::status_text(int part, const std::string& text) {
  bridge_.post([this, part, text] { window_.set_status_text(part, text); });
}

void QtUi::log(LogLevel level, const std::string& text) {
  bridge_.post([this, level, text] { window_.log_window()->append(level, text); });
}

void QtUi::progress(int percent) {
  bridge_.post([this, percent] { window_.set_progress(percent); });
}
