/*
 * Lists ROM rows in a tree with a configurable set of columns. columns_ maps each visible position
 * to its index in the settings and in kColumnTitles, and set_rows uses it to decide which text a
 * cell gets. retranslate rebuilds that map and then calls set_rows, because existing items were
 * filled by the old positions.
 */
#include "main/win/rom_browser.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <cstdio>

#include "main/win/config/language.h"
#include "settings/settings.h"

namespace {

const char* const kColumnTitles[kRomBrowserColumns] = {
    "Good Name", "Internal Name", "Country", "Size", "Comments", "File Name", "MD5",
};
constexpr int kGoodNameColumn = 0;
constexpr int kFileNameColumn = 5;

}  // namespace

std::string rom_list_text(const std::vector<RomRow>& rows) {
  std::string text = "Tarvane  0.5\n" + std::string(72, '-') + "\n";
  for (const RomRow& row : rows) {
    std::string name = row.good_name;
    // Padding counts bytes and never shortens: a 10-byte name gets 50 spaces, and one of 60 or
    // more stays whole.
    if (name.size() < 60) name.resize(60, ' ');
    text += name + " " + row.path + "\n";
  }
  return text;
}

RomBrowser::RomBrowser(QWidget* parent) : QTreeWidget(parent) {
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setContextMenuPolicy(Qt::CustomContextMenu);
  retranslate();
}

void RomBrowser::retranslate() {
  columns_.clear();
  QStringList titles;
  for (int c = 0; c < kRomBrowserColumns; ++c) {
    if (!settings.column_shown[size_t(c)].get()) continue;
    columns_.push_back(c);
    titles << QString::fromStdString(translate(kColumnTitles[c]));
  }
  setColumnCount(int(titles.size()));
  setHeaderLabels(titles);
  for (size_t i = 0; i < columns_.size(); ++i)
    header()->resizeSection(int(i), settings.column_width[size_t(columns_[i])].get());
  // rows_ is moved into the parameter and back again, so the list survives; the selection does
  // not, as set_rows clears the items.
  set_rows(std::move(rows_));
}

void RomBrowser::set_rows(std::vector<RomRow> rows) {
  rows_ = std::move(rows);
  clear();
  for (const RomRow& row : rows_) {
    auto* item = new QTreeWidgetItem(this);
    for (size_t i = 0; i < columns_.size(); ++i) {
      if (columns_[i] == kGoodNameColumn) item->setText(int(i), QString::fromStdString(row.good_name));
      if (columns_[i] == kFileNameColumn) item->setText(int(i), QString::fromStdString(row.path));
    }
    // The path is kept apart from the cell texts, so selected_path does not need the file name
    // column to be shown.
    item->setData(0, Qt::UserRole, QString::fromStdString(row.path));
  }
}

std::string RomBrowser::selected_path() const {
  const QList<QTreeWidgetItem*> items = selectedItems();
  if (items.isEmpty()) return {};
  return items.front()->data(0, Qt::UserRole).toString().toStdString();
}

void RomBrowser::keyPressEvent(QKeyEvent* e) {
  if (key_handler_ && key_handler_(e, true)) return e->accept();
  QTreeWidget::keyPressEvent(e);
  e->accept();  // the handler has seen it; the window must not see it again
}

void RomBrowser::keyReleaseEvent(QKeyEvent* e) {
  // The handler's answer is ignored here, so the tree gets the release too, unlike a press the
  // handler used.
  if (key_handler_) key_handler_(e, false);
  QTreeWidget::keyReleaseEvent(e);
  e->accept();
}
