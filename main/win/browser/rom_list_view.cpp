/*
 * Shows the catalogue as a table and runs the digest over its files. The model holds no records:
 * it keeps the shown columns and a row count, reads cell texts from the catalogue, and turns the
 * catalogue's listener calls into model signals. Sort order and selection belong to the catalogue
 * as well, so after a header click or a model reset the view reads them back from it. ListDigest
 * bridges two threads by posting each report to its own thread, where results enter the records
 * and the dialog's callbacks run.
 */
#include "main/win/browser/rom_list_view.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>

namespace {

constexpr int kFlagWidth = 16, kFlagHeight = 11;

// Each stripe runs from one rounded-down edge to the next, so the stripes meet without gaps and
// fill the flag even when the size does not divide. Three vertical stripes on 16 pixels have edges
// 0, 5, 10 and 16, which gives widths 5, 5 and 6.
void stripes(QPainter& p, std::initializer_list<QColor> colours, bool vertical) {
  const int n = int(colours.size());
  int i = 0;
  for (const QColor& c : colours) {
    if (vertical)
      p.fillRect(kFlagWidth * i / n, 0, kFlagWidth * (i + 1) / n - kFlagWidth * i / n, kFlagHeight, c);
    else
      p.fillRect(0, kFlagHeight * i / n, kFlagWidth, kFlagHeight * (i + 1) / n - kFlagHeight * i / n, c);
    ++i;
  }
}

void letter(QPainter& p, QColor back, const QString& text) {
  p.fillRect(0, 0, kFlagWidth, kFlagHeight, back);
  QFont f = p.font();
  f.setPixelSize(9);
  f.setBold(true);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRect(0, 0, kFlagWidth, kFlagHeight), Qt::AlignCenter, text);
}

QPixmap draw_flag(int icon) {
  QPixmap pm(kFlagWidth, kFlagHeight);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  switch (icon) {
    case 0: stripes(p, {Qt::black, QColor(221, 0, 0), QColor(255, 206, 0)}, false); break;  // Germany
    case 1:                                                                                   // USA
      for (int y = 0; y < kFlagHeight; ++y)
        p.fillRect(0, y, kFlagWidth, 1, y % 2 ? Qt::white : QColor(178, 34, 52));
      p.fillRect(0, 0, 7, 6, QColor(60, 59, 110));
      break;
    case 2:  // Japan
      p.fillRect(0, 0, kFlagWidth, kFlagHeight, Qt::white);
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(188, 0, 45));
      p.drawEllipse(QPointF(8, 5.5), 3.3, 3.3);
      break;
    case 3:  // Europe
      p.fillRect(0, 0, kFlagWidth, kFlagHeight, QColor(0, 51, 153));
      p.setPen(QColor(255, 204, 0));
      for (int k = 0; k < 12; ++k) {
        // Twelve single pixels in a ring around (8, 5), placed by hand because computed positions
        // would round unevenly at this size.
        static const int dx[12] = {8, 10, 11, 12, 11, 10, 8, 6, 5, 4, 5, 6};
        static const int dy[12] = {1, 2, 3, 5, 7, 8, 9, 8, 7, 5, 3, 2};
        p.drawPoint(dx[k], dy[k]);
      }
      break;
    case 4:  // Australia
      p.fillRect(0, 0, kFlagWidth, kFlagHeight, QColor(0, 0, 139));
      p.setPen(Qt::white);
      p.drawPoint(12, 3);
      p.drawPoint(11, 7);
      p.drawPoint(4, 8);
      p.fillRect(0, 0, 7, 5, QColor(200, 16, 46));
      break;
    case 5: stripes(p, {QColor(0, 146, 70), Qt::white, QColor(206, 43, 55)}, true); break;  // Italy
    case 6: stripes(p, {QColor(0, 85, 164), Qt::white, QColor(239, 65, 53)}, true); break;  // France
    case 7: stripes(p, {QColor(170, 21, 27), QColor(241, 191, 0), QColor(241, 191, 0), QColor(170, 21, 27)}, false); break;  // Spain
    case 9: letter(p, QColor(90, 90, 90), "D"); break;     // demo
    case 10: letter(p, QColor(120, 60, 160), "B"); break;  // beta
    default: letter(p, QColor(128, 128, 128), "?"); break;
  }
  p.setPen(QColor(0, 0, 0, 90));
  p.setBrush(Qt::NoBrush);
  // A one-pixel outline reaches one pixel past the rectangle's size, hence the - 1 to keep the
  // right and bottom edges on the pixmap.
  p.drawRect(0, 0, kFlagWidth - 1, kFlagHeight - 1);
  return pm;
}

}  // namespace

// The flags are drawn at the first call and kept, because a QPixmap needs the running GUI
// application and cannot be made during static initialization. An index outside 0 to 10 falls back
// to 8, which has no case in draw_flag and so shows the "?" flag.
QIcon country_flag(int icon) {
  static std::vector<QIcon> flags;
  if (flags.empty())
    for (int i = 0; i < 11; ++i) flags.emplace_back(draw_flag(i));
  return flags[size_t(icon >= 0 && icon < 11 ? icon : 8)];
}

// ---- model -------------------------------------------------------------------

RomListModel::RomListModel(RomCatalogue& catalogue, QObject* parent)
    : QAbstractTableModel(parent), catalogue_(catalogue) {
  columns_ = catalogue_.shown_columns();
  rows_ = int(catalogue_.records().size());
  RomCatalogue::Listener l;
  // rows_ is the count announced to the views, not the catalogue's live size. It changes only
  // between a begin and an end call, as Qt's model contract asks.
  l.reset = [this] {
    beginResetModel();
    rows_ = int(catalogue_.records().size());
    endResetModel();
  };
  l.added = [this](size_t index) {
    // Records are taken to arrive at the end: with 5 rows announced, index 5 inserts row 5 and
    // makes the count 6. An index of 7 would announce rows 5 to 7 together.
    beginInsertRows({}, rows_, int(index));
    rows_ = int(index) + 1;
    endInsertRows();
  };
  l.changed = [this](size_t index) {
    // Without shown columns the last column would be -1, an invalid index, and a row not yet
    // announced must not be reported as changed.
    if (columns_.empty() || int(index) >= rows_) return;
    emit dataChanged(this->index(int(index), 0), this->index(int(index), columnCount() - 1));
  };
  catalogue_.set_listener(std::move(l));
}

// The listener's functions capture this, so they must be gone before the model is.
RomListModel::~RomListModel() { catalogue_.set_listener({}); }

// A valid parent is a cell, and cells have no children in a table; answering rows_ there would
// make the tree view see nested rows.
int RomListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int RomListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(columns_.size());
}

QVariant RomListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_ || index.column() >= int(columns_.size())) return {};
  const size_t row = size_t(index.row());
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
    return QString::fromStdString(catalogue_.text(row, columns_[size_t(index.column())]));
  // The flag stands before the first shown column, as in a list view's
  // item icon.
  if (role == Qt::DecorationRole && index.column() == 0) return country_flag(catalogue_.icon(row));
  return {};
}

QVariant RomListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  if (section < 0 || section >= int(columns_.size())) return {};
  return QString::fromStdString(catalogue_.column_title(columns_[size_t(section)]));
}

void RomListModel::reload_columns() {
  // A full reset rather than a data change: the number of columns may differ, and the view's
  // modelReset handler then applies the widths, the arrow and the selection again.
  beginResetModel();
  columns_ = catalogue_.shown_columns();
  rows_ = int(catalogue_.records().size());
  endResetModel();
}

int RomListModel::column_at(int section) const {
  return section >= 0 && section < int(columns_.size()) ? columns_[size_t(section)] : -1;
}

int RomListModel::section_of(int column) const {
  for (size_t i = 0; i < columns_.size(); ++i)
    if (columns_[i] == column) return int(i);
  return -1;
}

// ---- view --------------------------------------------------------------------

RomListView::RomListView(RomCatalogue& catalogue, QWidget* parent)
    : QTreeView(parent), model_(catalogue) {
  setModel(&model_);
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setIconSize(QSize(kFlagWidth, kFlagHeight));
  setContextMenuPolicy(Qt::CustomContextMenu);
  header()->setSectionsClickable(true);
  header()->setSortIndicatorShown(true);
  header()->setStretchLastSection(false);

  // The catalogue does the sorting, not Qt, so the clicked section is translated to a catalogue
  // column first. Sections count only the shown columns.
  connect(header(), &QHeaderView::sectionClicked, this, [this](int section) {
    model_.catalogue().click_column(model_.column_at(section));
    update_sort_indicator();
    select_from_catalogue();
  });
  connect(header(), &QHeaderView::sectionResized, this, [this](int section, int, int size) {
    // resizeSection() in the modelReset handler also emits this signal. The flag keeps widths that
    // are just being applied from being written back to the settings.
    if (applying_widths_) return;
    const int column = model_.column_at(section);
    // Widths are stored by catalogue column, not by section, so a column keeps its width when
    // others are shown or hidden.
    if (column >= 0) settings.column_width[size_t(column)].set(size);
  });
  connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
    const auto& records = model_.catalogue().records();
    if (on_play && index.isValid() && size_t(index.row()) < records.size())
      on_play(records[size_t(index.row())].path);
  });
  connect(&model_, &QAbstractItemModel::modelReset, this, [this] {
    applying_widths_ = true;
    for (int s = 0; s < model_.columnCount(); ++s)
      header()->resizeSection(s, settings.column_width[size_t(model_.column_at(s))].get());
    applying_widths_ = false;
    update_sort_indicator();
    select_from_catalogue();
  });
  // The selected (highlighted) row is the catalogue's selection; the focus
  // alone, which the view gives the first row, selects nothing.
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    const QModelIndexList rows = selectionModel()->selectedRows();
    model_.catalogue().select(rows.isEmpty() ? -1 : rows.front().row());
    if (on_selection) on_selection(model_.catalogue().selected_record());
  });
  // Last, because the reset it causes needs the connections above to set the first widths, arrow
  // and selection.
  reload_columns();
}

void RomListView::reload_columns() { model_.reload_columns(); }

void RomListView::update_sort_indicator() {
  // When the sort column is not shown the section is -1, and the header then draws no arrow.
  const int section = model_.section_of(model_.catalogue().sort_column());
  header()->setSortIndicator(section, model_.catalogue().sort_ascending() ? Qt::AscendingOrder
                                                                           : Qt::DescendingOrder);
}

// A model reset clears the view's selection without a selectionChanged signal, so the catalogue
// still knows its record and the row can be highlighted again here.
void RomListView::select_from_catalogue() {
  const int row = model_.catalogue().selected_index();
  // With signals blocked the selectionChanged handler stays out, and the clear() below cannot
  // write -1 back to the catalogue. The empty case therefore calls on_selection itself; a restored
  // row is not reported.
  const QSignalBlocker block(selectionModel());
  if (row < 0) {
    selectionModel()->clear();
    if (on_selection) on_selection(nullptr);
    return;
  }
  const QModelIndex index = model_.index(row, 0);
  selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                               QItemSelectionModel::Rows);
  scrollTo(index);
}

std::string RomListView::selected_path() const {
  const RomRecord* r = model_.catalogue().selected_record();
  return r ? r->path : std::string();
}

void RomListView::keyReleaseEvent(QKeyEvent* e) {
  // Unlike for a press, the handler's answer is ignored and the view gets the release as well.
  if (key_handler_) key_handler_(e, false);
  QTreeView::keyReleaseEvent(e);
  e->accept();
}

void RomListView::keyPressEvent(QKeyEvent* e) {
  // The order matters: a hotkey bound to Enter wins over starting the ROM. Enter with nothing
  // selected falls through to the view.
  if (key_handler_ && key_handler_(e, true)) return e->accept();
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && on_play) {
    if (const RomRecord* r = model_.catalogue().selected_record()) {
      on_play(r->path);
      return e->accept();
    }
  }
  QTreeView::keyPressEvent(e);
  e->accept();  // the handler has seen it; the window must not see it again
}

// ---- list-wide digest --------------------------------------------------------

ListDigest::ListDigest(RomCatalogue& catalogue, QObject* parent)
    : QObject(parent), catalogue_(catalogue) {}

// The thread is joined before this object goes, so every report it posted
// either ran or is dropped with the object.
ListDigest::~ListDigest() { digest_.stop(); }

// Called from the digest's thread. The queued connection runs fn later on the thread this object
// lives on, in the order posted.
void ListDigest::post(std::function<void()> fn) {
  QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

bool ListDigest::start() {
  DigestCallbacks cb;
  cb.record = [this](size_t number, const std::string& path) {
    // The path is captured by value, since the reference may be gone by the time the call runs.
    // on_record is tested at delivery, so it is read on the window thread.
    post([this, number, path] {
      if (on_record) on_record(number, path);
    });
  };
  cb.progress = [this](int percent) {
    post([this, percent] {
      if (on_progress) on_progress(percent);
    });
  };
  cb.result = [this](size_t index, const std::string& path, const std::string& md5) {
    post([this, index, path, md5] { catalogue_.apply_digest(index, path, md5); });
  };
  cb.finished = [this](bool stopped) {
    post([this, stopped] {
      if (on_finished) on_finished(stopped);
    });
  };
  return digest_.start(catalogue_.digest_jobs(), std::move(cb));
}

void ListDigest::stop() {
  // Join first, deliver second: the other way round, a report posted in between would stay in the
  // queue. The callbacks, on_finished among them, can therefore run before stop() returns.
  digest_.stop();
  // Reports the thread posted before it ended are still queued: the
  // results reach the records now rather than being lost with this object.
  QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}
