// The settings property sheet (command 105): the pages "Config Plugins",
// "Directories", "General", "Advanced Settings" and "Hotkeys". The pages
// edit copies of the settings, the hotkey table, the plug-in choices and the
// ROM directory list; OK and Apply put the copies in place and write the
// settings file, Cancel leaves everything as it was.
#pragma once
#include <QDialog>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "main/win/config/hotkeys.h"
#include "settings/settings.h"

class HotkeyCapture;
class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSlider;
class QTabWidget;
class RomCatalogue;

// What the sheet edits and how the program follows a confirmation.
struct SettingsDialogHost {
  Settings* settings = nullptr;     // the live record
  HotkeyTable* hotkeys = nullptr;   // the live table
  // The ROM directories and their list file; null: the list is not offered.
  RomCatalogue* catalogue = nullptr;
  // A ROM runs: the processor core and the plug-ins cannot be changed.
  bool rom_running = false;
  // Writes the settings file once the values are in place; false when it
  // could not be written (the sheet says so).
  std::function<bool()> write_settings;
  // The program follows the applied values (bars, menus, speed limit).
  std::function<void()> applied;
  // The ROM directories or the recursion changed: the browser rescans.
  std::function<void()> rom_directories_changed;
  // Which browser columns are shown changed.
  std::function<void()> columns_changed;
  // The folder dialog: the chosen directory, "" when cancelled.
  std::function<std::string(QWidget* parent, const std::string& title, const std::string& start)>
      choose_directory;
};

class SettingsDialog : public QDialog {
 public:
  // Page indexes in tab order.
  enum Page { kPlugins, kDirectories, kGeneral, kAdvanced, kHotkeys, kPageCount };

  explicit SettingsDialog(SettingsDialogHost host, QWidget* parent = nullptr);
  ~SettingsDialog() override;

  // Puts the copies in place, writes the settings file and lets the program
  // follow. False when the file could not be written.
  bool apply();

  // ---- Parts, for tests and screenshots ----------------------------------
  QTabWidget* tabs() const { return tabs_; }
  QPushButton* ok_button() const { return ok_; }
  QPushButton* cancel_button() const { return cancel_; }
  QPushButton* apply_button() const { return apply_; }
  HotkeyCapture& capture() const { return *capture_; }
  // The copies being edited.
  const Settings& edited() const { return edit_; }
  const HotkeyTable& edited_hotkeys() const { return edit_hotkeys_; }
  const std::vector<std::string>& edited_rom_directories() const { return edit_rom_dirs_; }

 protected:
  void done(int result) override;

 private:
  struct DirectoryRow {
    Setting<int> Settings::*use_default;
    SettingText Settings::*path;
    QCheckBox* check;
    QLineEdit* edit;
    QPushButton* browse;
  };
  struct PluginRow {
    QComboBox* list;
    QPushButton* config;
    QPushButton* test;
    QPushButton* about;
  };

  QWidget* build_plugins_page();
  QWidget* build_directories_page();
  QWidget* build_general_page();
  QWidget* build_advanced_page();
  QWidget* build_hotkeys_page();
  QCheckBox* add_check(QWidget* parent, const char* key, const char* text, Setting<int> Settings::*member);
  void fill_plugin_lists();
  void update_plugin_buttons(int slot);
  std::string chosen_plugin_name(int slot) const;
  void plugin_call(int slot, int which);
  void browse_directory(DirectoryRow& row);
  void add_rom_directory();
  void remove_rom_directory();
  void fill_rom_directory_list();
  void set_speed_text();
  void capture_hotkey(int position);
  void changed();
  std::string choose_directory(const std::string& title, const std::string& start);

  SettingsDialogHost host_;
  Settings edit_;
  HotkeyTable edit_hotkeys_;
  std::vector<std::string> edit_rom_dirs_;

  QTabWidget* tabs_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* apply_ = nullptr;
  std::array<PluginRow, 4> plugin_rows_{};
  QWidget* plugins_page_ = nullptr;
  std::vector<DirectoryRow> directory_rows_;
  QListWidget* rom_dirs_ = nullptr;
  QSlider* speed_ = nullptr;
  QLabel* speed_text_ = nullptr;
  QButtonGroup* core_ = nullptr;
  std::vector<QPushButton*> hotkey_buttons_;
  HotkeyCapture* capture_ = nullptr;
  int capturing_ = -1;  // the hotkey whose button waits for a key
};
