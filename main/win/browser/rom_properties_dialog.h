// The ROM properties dialog of a listed ROM: its identity and file, the MD5
// digest computed on request on a thread of its own, the comment edited into
// the ROM database, and the per-ROM plug-in choices of "romsettings.ini".
#pragma once
#include <QDialog>
#include <atomic>
#include <string>
#include <thread>

#include "rom/rom_catalogue.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

class RomPropertiesDialog : public QDialog {
 public:
  // For the catalogue's record `index`. While a ROM runs the digest is not
  // offered (the file would be read beside the running game).
  RomPropertiesDialog(RomCatalogue& catalogue, size_t index, bool rom_running,
                      QWidget* parent = nullptr);
  ~RomPropertiesDialog() override;

  // "OK": the comment into the database and the record, the plug-in choices
  // into "romsettings.ini" when they changed. Cancel leaves both alone.
  void accept() override;
  void done(int result) override;

  // Parts, for tests.
  QLineEdit* field(const char* label) const;  // a shown value by its label
  QLineEdit* comment_edit() const { return comment_; }
  QPushButton* calculate_button() const { return calculate_; }
  QPushButton* save_plugins_button() const { return save_plugins_; }
  QComboBox* plugin_box(int slot) const { return plugins_[slot]; }
  QProgressBar* digest_bar() const { return bar_; }
  bool calculating() const { return thread_.joinable() && !digest_done_.load(); }

 private:
  void calculate();
  void calculated(bool ok, const std::string& md5);
  void wait_for_digest();
  RomPluginChoices chosen() const;
  bool save_plugins();
  int record_index() const;
  std::string tr(const char* text) const;

  RomCatalogue& catalogue_;
  size_t index_;
  std::string path_, internal_name_;
  RomPluginChoices stored_;
  std::vector<std::pair<const char*, QLineEdit*>> fields_;
  QLineEdit* comment_ = nullptr;
  QString shown_comment_;
  QPushButton* calculate_ = nullptr;
  QPushButton* save_plugins_ = nullptr;
  QComboBox* plugins_[4] = {};
  QProgressBar* bar_ = nullptr;
  QLabel* bar_text_ = nullptr;
  std::thread thread_;
  std::atomic<bool> digest_done_{false};
};
