// The "Audit ROMs" dialog: the list-wide digest with Start, Stop and Close.
// Every listed file without an MD5 text is digested on a thread of its own;
// the records take the results (and their good names from the database) on
// the window thread, and the cache is written when a run ends.
#pragma once
#include <QDialog>

#include "main/win/browser/rom_list_view.h"

class QLabel;
class QProgressBar;
class QPushButton;

class AuditDialog : public QDialog {
 public:
  explicit AuditDialog(RomCatalogue& catalogue, QWidget* parent = nullptr);
  ~AuditDialog() override;

  // Close (and closing the window) stops a run and waits for its thread.
  void done(int result) override;

  void start();
  void stop();
  bool running() const { return digest_.running(); }

  // Parts, for tests.
  QPushButton* start_button() const { return start_; }
  QPushButton* stop_button() const { return stop_; }
  QPushButton* close_button() const { return close_; }
  QLabel* number_label() const { return number_; }
  QLabel* path_label() const { return path_; }
  QLabel* state_label() const { return state_; }
  QProgressBar* file_bar() const { return bar_; }

 private:
  void finished(bool stopped);
  std::string tr(const char* text) const;

  RomCatalogue& catalogue_;
  ListDigest digest_;
  size_t total_ = 0;
  QLabel* number_ = nullptr;
  QLabel* path_ = nullptr;
  QLabel* state_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QPushButton* start_ = nullptr;
  QPushButton* stop_ = nullptr;
  QPushButton* close_ = nullptr;
};
