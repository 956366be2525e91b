// The ROM browser list that fills the main window while no ROM runs. Its
// catalogue (scanning ROM directories, the cache, every column's data) is
// not built yet: until then the list holds the rows it is given, and the
// program gives it none.
#pragma once
#include <QTreeWidget>
#include <functional>
#include <string>
#include <vector>

class QKeyEvent;

struct RomRow {
  std::string good_name;
  std::string path;
};

// "romlist.txt": the title line "Tarvane  0.5", a dashed line, then one
// "%-60s %s" line per row (good name, path).
std::string rom_list_text(const std::vector<RomRow>& rows);

class RomBrowser : public QTreeWidget {
 public:
  using KeyHandler = std::function<bool(QKeyEvent*, bool down)>;
  explicit RomBrowser(QWidget* parent = nullptr);

  void set_rows(std::vector<RomRow> rows);
  const std::vector<RomRow>& rows() const { return rows_; }
  // The selected row's path, "" when none is selected.
  std::string selected_path() const;
  // The column titles of the columns the settings show, translated.
  void retranslate();
  // Key events reach the handler first (hotkeys); a key it used goes no
  // further.
  void set_key_handler(KeyHandler handler) { key_handler_ = std::move(handler); }

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  bool focusNextPrevChild(bool) override { return false; }  // Tab is a hotkey

 private:
  std::vector<RomRow> rows_;
  std::vector<int> columns_;  // the settings' column index of each shown column
  KeyHandler key_handler_;
};
