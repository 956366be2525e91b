/*
 * Tests the ROM list widget together with the catalogue it displays and the global settings that
 * choose its columns, widths and sort order. Each test writes three small ROM images, scans them
 * into a RomCatalogue and checks what the view's model shows. Header clicks, key presses and
 * column resizes go in through Qt, and their effects are read back from the settings, the
 * catalogue's selected record and the view's callbacks. The last test runs a digest on another
 * thread and pumps the event loop until it has finished.
 */
#include "main/win/browser/rom_list_view.h"

#include <QApplication>
#include <QHeaderView>
#include <QTest>
#include <gtest/gtest.h>

#include "rom/rom_database.h"
#include "rom/rom_image.h"
#include "tests/rom/rom_fixtures.h"

using namespace romtest;

namespace {

QApplication& qt_app() {
  // QApplication keeps a reference to argc and uses argv for as long as it lives, so these are
  // static like the application itself.
  static int argc = 1;
  static char arg0[] = "tests_browser";
  static char* argv[] = {arg0, nullptr};
  // Never destroyed: widgets of a failed test may outlive any test's scope.
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// Fixture that saves the process-wide browser settings, replaces them with a known layout and puts
// them back afterwards, so that neither the order of the tests nor a test's clicks and resizes
// affect another test.
class RomListViewTest : public ScratchDirTest {
 protected:
  // The old settings are read before anything is overwritten, since TearDown writes these copies
  // back. The QApplication must exist before a test builds a widget.
  void SetUp() override {
    ScratchDirTest::SetUp();
    qt_app();
    for (size_t c = 0; c < kRomBrowserColumns; ++c) {
      shown_[c] = settings.column_shown[c].get();
      widths_[c] = settings.column_width[c].get();
    }
    sort_column_ = settings.sort_column.get();
    sort_method_ = settings.sort_method.get();
    // Good Name, Country, Size shown.
    const int shown[kRomBrowserColumns] = {1, 0, 1, 1, 0, 0, 0};
    for (size_t c = 0; c < kRomBrowserColumns; ++c) settings.column_shown[c].set(shown[c]);
    settings.sort_column.set(kColumnGoodName);
    settings.sort_method.set("ASC");
    free_rom_database();
    set_rom_database_path((dir_ / "tarvane.ini").string());
    roms_ = (dir_ / "roms").string();
    // Written out of name order, with sizes that follow neither the names nor the file names.
    // Ascending names give A, B, C, descending names C, B, A and descending sizes A, C, B, so each
    // expected order is distinct.
    write_bytes(roms_ + "/b.z64", make_image(0x1000, {.name = "BRAVO", .country = 'J'}));
    write_bytes(roms_ + "/a.z64", make_image(0x4000, {.name = "ALPHA", .country = 'E'}));
    write_bytes(roms_ + "/c.z64", make_image(0x2000, {.name = "CHARLIE", .country = 'D'}));
  }
  void TearDown() override {
    for (size_t c = 0; c < kRomBrowserColumns; ++c) {
      settings.column_shown[c].set(shown_[c]);
      settings.column_width[c].set(widths_[c]);
    }
    settings.sort_column.set(sort_column_);
    settings.sort_method.set(sort_method_);
    free_rom_database();
    set_rom_database_path("");
    ScratchDirTest::TearDown();
  }
  // Reads column 0 from top to bottom, so the result is the order of the rows as displayed, not
  // the order of the files.
  static std::vector<std::string> shown_names(const RomListModel& m) {
    std::vector<std::string> out;
    for (int r = 0; r < m.rowCount(); ++r) out.push_back(m.index(r, 0).data().toString().toStdString());
    return out;
  }
  // Clicks the middle of a section, away from the edges where a press would start a resize. A
  // section at x 100 that is 50 wide is clicked at x 125. The event goes to the viewport because
  // that is the widget that receives a header's mouse input.
  static void click_header(RomListView& v, int section) {
    QHeaderView* h = v.header();
    const QPoint at(h->sectionViewportPosition(section) + h->sectionSize(section) / 2, h->height() / 2);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, at);
  }
  std::string roms_;
  int shown_[kRomBrowserColumns], widths_[kRomBrowserColumns], sort_column_;
  std::string sort_method_;
};

TEST_F(RomListViewTest, ShowsTheShownColumnsWithFlagsAndWidths) {
  // Set before the view is built, which takes its initial section widths from the settings.
  settings.column_width[kColumnSize].set(123);
  RomCatalogue c(dir_.string());
  c.set_translator([](std::string_view t) -> std::string { return t == "Country" ? "Pays" : std::string(t); });
  c.scan_directory(roms_, true);
  RomListView view(c);
  view.resize(600, 300);
  view.show();
  const RomListModel& m = view.list_model();
  ASSERT_EQ(m.columnCount(), 3);
  EXPECT_EQ(m.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Good Name");
  EXPECT_EQ(m.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "Pays");
  EXPECT_EQ(m.headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), "Size");
  EXPECT_EQ(view.header()->sectionSize(2), 123);
  EXPECT_EQ(shown_names(m), (std::vector<std::string>{"ALPHA", "BRAVO", "CHARLIE"}));
  EXPECT_EQ(m.index(0, 1).data().toString(), "USA");
  // 0x4000 bytes are 131072 bits, about 0.13 million, shown with one decimal.
  EXPECT_EQ(m.index(0, 2).data().toString(), "0.1 MBit");
  EXPECT_FALSE(m.index(0, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
  // The flag icon belongs to the first column, not to the Country column.
  EXPECT_FALSE(m.index(0, 1).data(Qt::DecorationRole).isValid());
  // Flags differ between countries.
  EXPECT_NE(country_flag(0).pixmap(16, 11).toImage(), country_flag(2).pixmap(16, 11).toImage());

  // Resizing a column is kept in the settings.
  view.header()->resizeSection(1, 77);
  EXPECT_EQ(settings.column_width[kColumnCountry].get(), 77);

  // Another column set: the model follows.
  settings.column_shown[kColumnFileName].set(1);
  // The view is told to read the column settings again; m still refers to the same model
  // afterwards.
  view.reload_columns();
  ASSERT_EQ(m.columnCount(), 4);
  EXPECT_EQ(m.index(0, 3).data().toString().toStdString(), roms_ + "/a.z64");
}

TEST_F(RomListViewTest, HeaderClicksSortAndMoveTheArrow) {
  RomCatalogue c(dir_.string());
  c.scan_directory(roms_, true);
  RomListView view(c);
  view.resize(600, 300);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  EXPECT_EQ(view.header()->sortIndicatorSection(), 0);
  EXPECT_EQ(view.header()->sortIndicatorOrder(), Qt::AscendingOrder);

  const RomRecord* chosen = nullptr;
  view.on_selection = [&](const RomRecord* r) { chosen = r; };
  view.setCurrentIndex(view.list_model().index(1, 0));
  ASSERT_NE(c.selected_record(), nullptr);
  EXPECT_EQ(chosen, c.selected_record());
  EXPECT_EQ(c.selected_record()->internal_name, "BRAVO");

  click_header(view, 0);  // the sort column again: descending
  EXPECT_EQ(settings.sort_method.get(), "DESC");
  EXPECT_EQ(shown_names(view.list_model()), (std::vector<std::string>{"CHARLIE", "BRAVO", "ALPHA"}));
  EXPECT_EQ(view.header()->sortIndicatorOrder(), Qt::DescendingOrder);
  EXPECT_EQ(view.currentIndex().row(), 1) << "the selection follows its record";

  // Sections count only the shown columns, so Size is section 2 whatever its index in the
  // settings.
  click_header(view, 2);  // Size, still descending
  EXPECT_EQ(settings.sort_column.get(), kColumnSize);
  EXPECT_EQ(view.header()->sortIndicatorSection(), 2);
  EXPECT_EQ(view.header()->sortIndicatorOrder(), Qt::DescendingOrder);
  EXPECT_EQ(shown_names(view.list_model()), (std::vector<std::string>{"ALPHA", "CHARLIE", "BRAVO"}));
  EXPECT_EQ(c.selected_record()->internal_name, "BRAVO");
  // BRAVO is row 1 in both name orders but row 2 by descending size, so here the current index has
  // to move to stay on its record.
  EXPECT_EQ(view.currentIndex().row(), 2);

  // Enter plays the selected ROM, unless the key handler (hotkeys) takes
  // the key first.
  std::string played;
  view.on_play = [&](const std::string& p) { played = p; };
  QTest::keyClick(&view, Qt::Key_Return);
  EXPECT_EQ(played, roms_ + "/b.z64");
  EXPECT_EQ(view.selected_path(), roms_ + "/b.z64");
  played.clear();
  std::vector<std::string> keys;
  // Returning true consumes the key. A click is a press and a release, so the handler sees both,
  // and on_play is not called.
  view.set_key_handler([&](QKeyEvent* e, bool down) {
    keys.push_back((down ? "down " : "up ") + std::to_string(e->key()));
    return e->key() == Qt::Key_Return;
  });
  QTest::keyClick(&view, Qt::Key_Return);
  EXPECT_EQ(played, "");
  EXPECT_EQ(keys, (std::vector<std::string>{"down " + std::to_string(Qt::Key_Return),
                                            "up " + std::to_string(Qt::Key_Return)}));

  // A sort column that is not shown has no arrow.
  settings.sort_column.set(kColumnMd5);
  c.sort();
  EXPECT_EQ(view.header()->sortIndicatorSection(), -1);
}

TEST_F(RomListViewTest, RowsAppearAsTheScanAddsThem) {
  RomCatalogue c(dir_.string());
  RomListView view(c);
  std::vector<int> counts;
  // Connected before the scan, so the counts show one insertion per ROM, with rowCount already
  // including the new row when the signal arrives.
  QObject::connect(&view.list_model(), &QAbstractItemModel::rowsInserted,
                   [&] { counts.push_back(view.list_model().rowCount()); });
  c.scan_directory(roms_, false);
  EXPECT_EQ(counts, (std::vector<int>{1, 2, 3}));
  bool none = false;
  // The flag starts false, so it becomes true only if the callback really runs with a null record.
  view.on_selection = [&](const RomRecord* r) { none = r == nullptr; };
  c.refresh_catalogue();  // no directories listed: empty
  EXPECT_EQ(view.list_model().rowCount(), 0);
  EXPECT_TRUE(none) << "an emptied list has no selection";
}

// The digest's thread reports through queued calls: results reach the
// records (and the view) on the window thread only.
TEST_F(RomListViewTest, ListWideDigestReportsOnTheWindowThread) {
  // Built with the same arguments as a.z64 in SetUp, so its MD5 is the section key that the digest
  // must find for that file.
  const Bytes a = make_image(0x4000, {.name = "ALPHA", .country = 'E'});
  write_bytes("tarvane.ini", [&] {
    const std::string t = "[" + md5_of(a) + "]\nGood Name=Alpha (U)\nHeader Code=x\n";
    return Bytes(t.begin(), t.end());
  }());
  load_rom_database();
  RomCatalogue c(dir_.string());
  c.scan_directory(roms_, true);
  RomListView view(c);
  ListDigest digest(c);
  std::vector<std::string> records;
  // stopped starts true and last_percent at -1, values the final checks reject, so the callbacks
  // must have set them.
  int last_percent = -1, changed = 0;
  bool finished = false, stopped = true;
  const std::thread::id gui = std::this_thread::get_id();
  bool on_gui = true;
  // on_gui is combined with &&, so one call on another thread leaves it false for good.
  QObject::connect(&view.list_model(), &QAbstractItemModel::dataChanged, [&] {
    ++changed;
    on_gui = on_gui && std::this_thread::get_id() == gui;
  });
  digest.on_record = [&](size_t n, const std::string& p) {
    records.push_back(std::to_string(n) + " " + p);
    on_gui = on_gui && std::this_thread::get_id() == gui;
  };
  digest.on_progress = [&](int pc) { last_percent = pc; };
  digest.on_finished = [&](bool s) {
    finished = true;
    stopped = s;
  };
  testing::internal::CaptureStdout();
  ASSERT_TRUE(digest.start());
  // qWaitFor processes events while it waits, which is what delivers the queued calls; a plain
  // sleep would leave finished false.
  EXPECT_TRUE(QTest::qWaitFor([&] { return finished; }, 20000));
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(stopped);
  EXPECT_TRUE(on_gui);
  EXPECT_EQ(records.size(), 3u);
  EXPECT_EQ(last_percent, 100);
  EXPECT_EQ(changed, 3);
  EXPECT_EQ(c.records()[0].md5, md5_of(a));
  // Only ALPHA has a database entry, so it takes the Good Name from there; the others fall back to
  // the internal name with a note.
  EXPECT_EQ(view.list_model().index(0, 0).data().toString(), "Alpha (U)");
  EXPECT_EQ(view.list_model().index(1, 0).data().toString(), "BRAVO (not found in INI file)");
}

}  // namespace
