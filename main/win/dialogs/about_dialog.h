// "About Tarvane": the program's name and version, what it is for, and the
// libraries it is built on.
#pragma once
#include <QDialog>

class AboutDialog : public QDialog {
 public:
  explicit AboutDialog(QWidget* parent);
};
