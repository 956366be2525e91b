// "Language Information": the current language's name, its translator,
// version and creation date, as its language file gives them.
#pragma once
#include <QDialog>

class QLabel;

class LanguageInfoDialog : public QDialog {
 public:
  explicit LanguageInfoDialog(QWidget* parent);
  QString language() const;
  QString author() const;
  QString version() const;
  QString creation_date() const;

 private:
  QLabel* language_;
  QLabel* author_;
  QLabel* version_;
  QLabel* date_;
};
