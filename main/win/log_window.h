// The log window: every log line of the program with its level (normal,
// emphasised in bold, errors in red). The lines arrive already cut to 800
// characters with line breaks and tabs made blanks; the window keeps the
// last kLogWindowLines of them.
#pragma once
#include <QWidget>
#include <string>

#include "core/ui/ui_services.h"

class QPlainTextEdit;

constexpr int kLogWindowLines = 20000;

class LogWindow : public QWidget {
 public:
  explicit LogWindow(QWidget* parent = nullptr);
  void append(LogLevel level, const std::string& text);
  QPlainTextEdit* text_view() const { return view_; }

 private:
  QPlainTextEdit* view_;
};
