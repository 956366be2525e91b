// The ROM browser's list on screen: a table model over the catalogue's
// records, the tree view with its column header and sort arrow, the country
// flags, and the list-wide digest whose thread reports to the window thread
// through queued calls. Everything here lives on the window thread.
#pragma once
#include <QAbstractTableModel>
#include <QIcon>
#include <QTreeView>
#include <QKeyEvent>
#include <functional>
#include <string>
#include <vector>

#include "rom/rom_catalogue.h"

// One of the 11 small country flags (country_icon's index).
QIcon country_flag(int icon);

class RomListModel : public QAbstractTableModel {
 public:
  // Follows the catalogue through its listener from now on.
  explicit RomListModel(RomCatalogue& catalogue, QObject* parent = nullptr);
  ~RomListModel() override;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // The shown columns are read again from the settings (and titles
  // translated again).
  void reload_columns();
  // The catalogue column of a section, and the section of a column (-1
  // when that column is not shown).
  int column_at(int section) const;
  int section_of(int column) const;
  RomCatalogue& catalogue() const { return catalogue_; }

 private:
  RomCatalogue& catalogue_;
  std::vector<int> columns_;
  int rows_ = 0;
};

class RomListView : public QTreeView {
 public:
  using KeyHandler = std::function<bool(QKeyEvent*, bool down)>;
  explicit RomListView(RomCatalogue& catalogue, QWidget* parent = nullptr);

  RomListModel& list_model() { return model_; }
  // Column widths from the settings, titles, the sort arrow.
  void reload_columns();
  void update_sort_indicator();
  // Column titles in the current language (the catalogue's translator).
  void retranslate() { reload_columns(); }
  // The selected record's path, "" when none is selected.
  std::string selected_path() const;
  // Key events reach the handler first (hotkeys); a key it used goes no
  // further.
  void set_key_handler(KeyHandler handler) { key_handler_ = std::move(handler); }
  // A row chosen with Enter or a double click.
  std::function<void(const std::string& path)> on_play;
  // The selection changed (null: none), for the "ROM Properties" command.
  std::function<void(const RomRecord* record)> on_selection;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  bool focusNextPrevChild(bool) override { return false; }  // Tab may be a hotkey

 private:
  void select_from_catalogue();
  RomListModel model_;
  bool applying_widths_ = false;
  KeyHandler key_handler_;
};

// The list-wide digest for the digest dialog: the catalogue's records are
// digested on a thread of their own; its reports arrive on the window
// thread, where the results go into the records. Stopped and joined when
// destroyed.
class ListDigest : public QObject {
 public:
  explicit ListDigest(RomCatalogue& catalogue, QObject* parent = nullptr);
  ~ListDigest() override;

  std::function<void(size_t number, const std::string& path)> on_record;
  std::function<void(int percent)> on_progress;
  std::function<void(bool stopped)> on_finished;

  bool start();  // false while a run is still going
  // Stops the run, waits for its thread and delivers its last reports.
  void stop();
  bool running() const { return digest_.running(); }

 private:
  void post(std::function<void()> fn);
  RomCatalogue& catalogue_;
  CatalogueDigest digest_;
};
