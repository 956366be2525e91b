/*
 * Shows log lines in a read-only, unwrapped, fixed-width text view that drops its oldest lines at
 * the limit.
 */
#include "main/win/log_window.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QVBoxLayout>

LogWindow::LogWindow(QWidget* parent) : QWidget(parent, Qt::Window), view_(new QPlainTextEdit(this)) {
  setWindowTitle("Log");
  view_->setReadOnly(true);
  view_->setMaximumBlockCount(kLogWindowLines);
  view_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  view_->setLineWrapMode(QPlainTextEdit::NoWrap);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_);
  resize(640, 360);
}

void LogWindow::append(LogLevel level, const std::string& text) {
  QTextCharFormat format;
  if (level == LogLevel::Emphasised) format.setFontWeight(QFont::Bold);
  if (level == LogLevel::Error) format.setForeground(Qt::red);
  // A separate cursor does the writing, so the view's own cursor is not moved to the end for it.
  QTextCursor cursor(view_->document());
  cursor.movePosition(QTextCursor::End);
  // An empty document already has one block, which the first line fills.
  if (!view_->document()->isEmpty()) cursor.insertBlock();
  // Plain text: a line is data, never markup.
  cursor.insertText(QString::fromStdString(text), format);
}
