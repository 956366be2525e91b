// The ROM browser in the main window: the list filled at start from the ROM
// directories or the cache, "Refresh ROM List" with its progress, the ROM
// properties dialog and the audit dialog, over ROM files made in the test.
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <filesystem>

#include "main/win/browser/audit_dialog.h"
#include "main/win/browser/rom_list_view.h"
#include "main/win/browser/rom_properties_dialog.h"
#include "main/win/config/commands.h"
#include "main/win/settings/settings_dialog.h"
#include "platform/ini_file.h"
#include "plugins/plugin_host.h"
#include "qt_support.h"
#include "rom/rom_catalogue.h"
#include "rom/rom_database.h"
#include "settings/settings.h"
#include "tests/rom/rom_fixtures.h"

namespace fs = std::filesystem;
using romtest::Bytes;
using romtest::make_image;
using romtest::md5_of;

namespace {

const Bytes kAlpha = make_image(0x4000, {.name = "ALPHA", .country = 'E'});
const Bytes kBravo = make_image(0x2000, {.name = "BRAVO", .country = 'J', .crc1 = 7, .crc2 = 8});
// The database knows ALPHA by its digest and its header code.
const std::string kAlphaCode = "12345678-9ABCDEF0-C45";

class BrowserWindowTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    roms = dir.mkdir("roms");
    dir.write("tarvane.ini", "[" + md5_of(kAlpha) + "]\nGood Name=Alpha Game (E)\nHeader Code=" +
                                 kAlphaCode + "\n");
  }
  // ROM files in the ROM directory, and that directory in the directory list.
  void put_roms() {
    romtest::write_bytes(roms + "/a.z64", kAlpha);
    romtest::write_bytes(roms + "/b.v64", romtest::to_swapped16(kBravo));
    dir.write("roms/readme.txt", "not a ROM");
    RomCatalogue list(dir.path());
    list.add_directory(roms);
    ASSERT_TRUE(list.write_directory_list());
  }
  std::vector<std::string> shown_names() {
    std::vector<std::string> out;
    QAbstractItemModel* m = win().browser()->model();
    for (int r = 0; r < m->rowCount(); ++r) out.push_back(m->index(r, 0).data().toString().toStdString());
    return out;
  }
  void select_row(int row) {
    RomListView* b = win().browser();
    b->setCurrentIndex(b->model()->index(row, 0));
  }
  int row_of(const std::string& path) {
    const auto& records = win().catalogue().records();
    for (size_t i = 0; i < records.size(); ++i)
      if (records[i].path == path) return int(i);
    return -1;
  }
  // Runs `command`, whose modal dialog of type D `act` then works (and
  // closes). False when no such dialog opened.
  template <class D>
  bool with_dialog(int command, const std::function<void(D&)>& act, bool* result = nullptr) {
    bool seen = false;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
      auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      auto* dialog = dynamic_cast<D*>(d);
      if (!dialog || seen) return;
      seen = true;
      timer.stop();
      act(*dialog);
      if (dialog->isVisible()) dialog->reject();
    });
    timer.start(20);
    const bool r = win().dispatch(command);
    if (result) *result = r;
    return seen;
  }
  std::string roms;
};

TEST_F(BrowserWindowTest, ListFilledAtStartThenFromTheCacheWrittenAtExitWhenChanged) {
  put_roms();
  start();
  EXPECT_EQ(shown_names(), (std::vector<std::string>{"Alpha Game (E)", "BRAVO"}));
  EXPECT_EQ(win().status_part(1).toStdString(), "Total ROMs: 2");
  EXPECT_EQ(win().status_part_count(), 2);  // the idle layout once the scan is over
  EXPECT_EQ(win().progress_bar(), nullptr);
  ASSERT_TRUE(fs::exists(dir / "tarvane.cache"));
  // A digest found while the program runs reaches the cache at exit.
  win().catalogue().set_record_md5(1, std::string(32, 'D'));
  // The sort state and the column widths go into the settings file: sorted
  // by size (the header clicked twice: descending), the first column wider.
  QHeaderView* header = win().browser()->header();
  const int size_section = 2;  // Good Name, Country, Size, Comments are shown
  ASSERT_EQ(win().browser()->model()->headerData(size_section, Qt::Horizontal).toString(), "Size");
  auto click_size = [&] {
    const QPoint at(header->sectionViewportPosition(size_section) + 5, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
  };
  click_size();
  EXPECT_EQ(shown_names(), (std::vector<std::string>{"BRAVO (not found in INI file)", "Alpha Game (E)"}));
  click_size();
  EXPECT_EQ(shown_names(), (std::vector<std::string>{"Alpha Game (E)", "BRAVO (not found in INI file)"}));
  header->resizeSection(0, 321);
  finish();

  fs::remove_all(roms);  // a scan would find nothing now
  settings.sort_column = 0;
  settings.column_width[0] = 250;
  start();
  EXPECT_EQ(settings.sort_column.get(), int(kColumnSize));
  EXPECT_EQ(settings.sort_method.get(), "DESC");
  EXPECT_EQ(win().browser()->header()->sectionSize(0), 321);
  EXPECT_EQ(win().browser()->header()->sortIndicatorSection(), size_section);
  EXPECT_EQ(win().browser()->header()->sortIndicatorOrder(), Qt::DescendingOrder);
  EXPECT_EQ(shown_names(), (std::vector<std::string>{"Alpha Game (E)", "BRAVO (not found in INI file)"}));
  EXPECT_EQ(win().catalogue().records()[1].md5, std::string(32, 'D'));
  // Nothing changed: the exit leaves the cache as it is.
  const auto written = fs::last_write_time(dir / "tarvane.cache");
  fs::last_write_time(dir / "tarvane.cache", written - std::chrono::hours(1));
  finish();
  EXPECT_EQ(fs::last_write_time(dir / "tarvane.cache"), written - std::chrono::hours(1));
}

TEST_F(BrowserWindowTest, DamagedCacheAtStartLeadsToAFullScan) {
  put_roms();
  for (const std::string& bytes : {std::string("not gzip at all"), std::string()}) {
    SCOPED_TRACE(bytes);
    dir.write("tarvane.cache", bytes);
    start();
    EXPECT_EQ(shown_names(), (std::vector<std::string>{"Alpha Game (E)", "BRAVO"}));
    EXPECT_EQ(win().status_part(1).toStdString(), "Total ROMs: 2");
    finish();
    // The scan wrote a sound cache.
    RomCatalogue again(dir.path());
    ASSERT_TRUE(again.read_cache());
    EXPECT_EQ(again.records().size(), 2u);
  }
}

TEST_F(BrowserWindowTest, RefreshRescansWithItsProgressInTheStatusBarWhileIdleOnly) {
  start({"--core", "pure"});
  EXPECT_TRUE(shown_names().empty());
  put_roms();
  win().catalogue().add_directory(roms);
  // While the rows come in, the status bar has its loading layout.
  struct Seen {
    bool bar;
    int value;
    std::string total;
  };
  std::vector<Seen> seen;
  QObject::connect(win().browser()->model(), &QAbstractItemModel::rowsInserted, [&] {
    QProgressBar* bar = win().progress_bar();
    seen.push_back({bar != nullptr, bar ? bar->value() : -1, win().status_part(1).toStdString()});
  });
  EXPECT_TRUE(win().dispatch(CMD_REFRESH_ROM_LIST));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(seen[0].bar);
  EXPECT_TRUE(seen[1].bar);
  EXPECT_GT(seen[1].value, seen[0].value);
  EXPECT_EQ(seen[1].total, "Total ROMs: 1");
  EXPECT_EQ(win().progress_bar(), nullptr);
  EXPECT_EQ(win().status_part_count(), 2);
  EXPECT_EQ(win().status_part(1).toStdString(), "Total ROMs: 2");
  EXPECT_EQ(shown_names(), (std::vector<std::string>{"Alpha Game (E)", "BRAVO"}));

  // A file added later appears at the next refresh; the selected file stays
  // selected.
  select_row(1);
  romtest::write_bytes(roms + "/0.z64", make_image(0x1000, {.name = "ZULU", .crc1 = 1}));
  EXPECT_TRUE(win().menu_action(CMD_REFRESH_ROM_LIST)->isEnabled());
  win().menu_action(CMD_REFRESH_ROM_LIST)->trigger();
  EXPECT_EQ(shown_names(), (std::vector<std::string>{"Alpha Game (E)", "BRAVO", "ZULU"}));
  EXPECT_EQ(win().browser()->selected_path(), roms + "/b.v64");
  EXPECT_EQ(win().browser()->currentIndex().row(), 1);

  // Not while a ROM runs.
  desktop->start_rom_later(demo_rom());
  ASSERT_TRUE(wait_running());
  EXPECT_FALSE(win().menu_action(CMD_REFRESH_ROM_LIST)->isEnabled());
  EXPECT_FALSE(win().dispatch(CMD_REFRESH_ROM_LIST));
}

TEST_F(BrowserWindowTest, PropertiesOkStoresTheCommentAndPluginsAndCancelNothing) {
  put_roms();
  start({"--plugin-dir", testpaths::bin_dir() + "/test-plugins"});
  EXPECT_FALSE(win().menu_action(CMD_ROM_PROPERTIES)->isEnabled());  // nothing selected
  EXPECT_FALSE(win().dispatch(CMD_ROM_PROPERTIES));
  select_row(0);
  EXPECT_TRUE(win().menu_action(CMD_ROM_PROPERTIES)->isEnabled());
  EXPECT_TRUE(win().browser_menu_action(CMD_ROM_PROPERTIES)->isEnabled());
  const std::string rom_settings = dir / "romsettings.ini";

  // Cancel: the edits go nowhere.
  bool result = true;
  ASSERT_TRUE(with_dialog<RomPropertiesDialog>(CMD_ROM_PROPERTIES, [&](RomPropertiesDialog& d) {
    EXPECT_EQ(d.windowTitle().toStdString(), "ROM Properties");
    EXPECT_EQ(d.field("File Name")->text().toStdString(), roms + "/a.z64");
    EXPECT_EQ(d.field("Good Name")->text().toStdString(), "Alpha Game (E)");
    EXPECT_EQ(d.field("Internal Name")->text().toStdString(), "ALPHA");
    EXPECT_EQ(d.field("Size")->text().toStdString(), "0.1 MBit");
    EXPECT_EQ(d.field("Country")->text().toStdString(), "USA");
    EXPECT_EQ(d.field("CRC")->text().toStdString(), kAlphaCode);
    EXPECT_EQ(d.field("MD5")->text().toStdString(), "");
    EXPECT_TRUE(d.calculate_button()->isEnabled());
    EXPECT_EQ(d.plugin_box(SLOT_GFX)->currentText().toStdString(), "");  // no choice of its own
    EXPECT_GE(d.plugin_box(SLOT_GFX)->findText("Fixture Graphics"), 1);
    EXPECT_EQ(d.plugin_box(SLOT_GFX)->findText("Fixture Input"), -1);  // its own kind only
    d.comment_edit()->setText("edited away");
    d.plugin_box(SLOT_GFX)->setCurrentText("Fixture Graphics");
    d.reject();
  }, &result));
  EXPECT_FALSE(result);
  EXPECT_EQ(rom_comment("", kAlphaCode), "");
  EXPECT_EQ(win().catalogue().records()[0].comment, "");
  EXPECT_FALSE(fs::exists(rom_settings));

  // OK: the comment into the database and the record (cut to 127
  // characters), the chosen plug-ins into the ROM's section.
  const std::string long_comment(140, 'c');
  ASSERT_TRUE(with_dialog<RomPropertiesDialog>(CMD_ROM_PROPERTIES, [&](RomPropertiesDialog& d) {
    d.comment_edit()->setText(QString::fromStdString(long_comment));
    d.plugin_box(SLOT_GFX)->setCurrentText("Fixture Graphics");
    d.plugin_box(SLOT_INPUT)->setCurrentText("Fixture Input");
    d.accept();
  }, &result));
  EXPECT_TRUE(result);
  EXPECT_EQ(rom_comment("", kAlphaCode), long_comment.substr(0, 127));
  EXPECT_EQ(win().catalogue().records()[0].comment, long_comment.substr(0, 127));
  const RomPluginChoices stored = win().catalogue().rom_plugin_choices("ALPHA");
  EXPECT_EQ(stored, (RomPluginChoices{"Fixture Graphics", "Fixture Input", "", ""}));
  // A ROM's start takes them through the plug-in host's hook.
  ASSERT_TRUE(rom_plugin_choices_hook);
  EXPECT_EQ(rom_plugin_choices_hook("ALPHA")[SLOT_INPUT], "Fixture Input");

  // "Save Plugins" writes at once, and Cancel does not take it back; the
  // dialog opens with the stored names chosen.
  ASSERT_TRUE(with_dialog<RomPropertiesDialog>(CMD_ROM_PROPERTIES, [&](RomPropertiesDialog& d) {
    EXPECT_EQ(d.plugin_box(SLOT_INPUT)->currentText().toStdString(), "Fixture Input");
    EXPECT_EQ(d.comment_edit()->text().toStdString(), long_comment.substr(0, 127));
    d.plugin_box(SLOT_INPUT)->setCurrentIndex(0);
    d.save_plugins_button()->click();
    d.reject();
  }));
  EXPECT_EQ(win().catalogue().rom_plugin_choices("ALPHA").input, "");

  // With `Overwrite Plugins Settings` the lists are not offered.
  settings.overwrite_plugins_settings = 1;
  plugin_settings.overwrite_plugins_settings = true;
  ASSERT_TRUE(with_dialog<RomPropertiesDialog>(CMD_ROM_PROPERTIES, [&](RomPropertiesDialog& d) {
    for (int slot = 0; slot < 4; ++slot) EXPECT_FALSE(d.plugin_box(slot)->isEnabled()) << slot;
    EXPECT_FALSE(d.save_plugins_button()->isEnabled());
  }));
  plugin_settings.overwrite_plugins_settings = false;
}

TEST_F(BrowserWindowTest, PropertiesCalculateDigestsOnItsThreadAndNamesTheRecord) {
  put_roms();
  start({"--core", "pure"});
  // BRAVO is unknown to the database; ALPHA is known by its digest.
  struct Case {
    std::string path, dialog_name, record_name;
    Bytes image;
  } cases[] = {
      {roms + "/b.v64", "(goodname not found in tarvane.ini)", "BRAVO (not found in INI file)", kBravo},
      {roms + "/a.z64", "Alpha Game (E)", "Alpha Game (E)", kAlpha},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    select_row(row_of(c.path));
    ASSERT_TRUE(with_dialog<RomPropertiesDialog>(CMD_ROM_PROPERTIES, [&](RomPropertiesDialog& d) {
      d.calculate_button()->click();
      ASSERT_TRUE(wait_until([&] { return !d.field("MD5")->text().isEmpty(); }, 10000));
      EXPECT_EQ(d.field("MD5")->text().toStdString(), md5_of(c.image));
      EXPECT_EQ(d.field("Good Name")->text().toStdString(), c.dialog_name);
      EXPECT_EQ(d.digest_bar()->value(), 101);
      EXPECT_TRUE(d.calculate_button()->isEnabled());
      d.reject();  // the digest is the record's even so
    }));
    const RomRecord& r = win().catalogue().records()[size_t(row_of(c.path))];
    EXPECT_EQ(r.md5, md5_of(c.image));
    EXPECT_EQ(r.good_name, c.record_name);
  }
  // Closing while the digest still runs waits for it, and its result
  // still reaches the record.
  win().catalogue().set_record_md5(size_t(row_of(roms + "/a.z64")), "");
  select_row(row_of(roms + "/a.z64"));
  ASSERT_TRUE(with_dialog<RomPropertiesDialog>(CMD_ROM_PROPERTIES, [&](RomPropertiesDialog& d) {
    d.calculate_button()->click();
    d.reject();
  }));
  EXPECT_EQ(win().catalogue().records()[size_t(row_of(roms + "/a.z64"))].md5, md5_of(kAlpha));

  // While a ROM runs, "Calculate" is not offered.
  desktop->start_rom_later(demo_rom());
  ASSERT_TRUE(wait_running());
  ASSERT_TRUE(with_dialog<RomPropertiesDialog>(CMD_ROM_PROPERTIES, [&](RomPropertiesDialog& d) {
    EXPECT_FALSE(d.calculate_button()->isEnabled());
  }));
}

TEST_F(BrowserWindowTest, AuditDigestsEveryRecordIntoTheRecordsAndTheCache) {
  put_roms();
  romtest::write_bytes(roms + "/c.z64", make_image(0x1000, {.name = "CHARLIE", .country = 'D'}));
  RomCatalogue list(dir.path());
  start();
  ASSERT_EQ(win().catalogue().records().size(), 3u);
  fs::remove(roms + "/c.z64");  // unreadable now: its record keeps its name
  ASSERT_TRUE(with_dialog<AuditDialog>(CMD_AUDIT_ROMS, [&](AuditDialog& d) {
    EXPECT_EQ(d.windowTitle().toStdString(), "Audit ROMs");
    EXPECT_TRUE(d.start_button()->isEnabled());
    EXPECT_FALSE(d.stop_button()->isEnabled());
    d.start_button()->click();
    EXPECT_FALSE(d.start_button()->isEnabled());
    ASSERT_TRUE(wait_until([&] { return !d.running() && d.start_button()->isEnabled(); }, 10000));
    EXPECT_EQ(d.state_label()->text().toStdString(), "Done");
    EXPECT_EQ(d.number_label()->text().toStdString(), "3 / 3");
    EXPECT_FALSE(d.stop_button()->isEnabled());
    d.close_button()->click();
  }));
  const auto& r = win().catalogue().records();
  EXPECT_EQ(r[row_of(roms + "/a.z64")].md5, md5_of(kAlpha));
  EXPECT_EQ(r[row_of(roms + "/b.v64")].md5, md5_of(kBravo));
  EXPECT_EQ(r[row_of(roms + "/b.v64")].good_name, "BRAVO (not found in INI file)");
  EXPECT_EQ(r[row_of(roms + "/c.z64")].md5, "");
  EXPECT_EQ(r[row_of(roms + "/c.z64")].good_name, "");
  EXPECT_EQ(shown_names()[size_t(row_of(roms + "/b.v64"))], "BRAVO (not found in INI file)");
  // Written to the cache when the run ended, not only at exit.
  EXPECT_FALSE(win().catalogue().changed());
  ASSERT_TRUE(list.read_cache());
  EXPECT_EQ(list.records()[size_t(row_of(roms + "/b.v64"))].md5, md5_of(kBravo));

  // Closing during a run stops it and waits for its thread; what it found
  // so far is kept.
  for (size_t i = 0; i < r.size(); ++i) win().catalogue().set_record_md5(i, "");
  ASSERT_TRUE(with_dialog<AuditDialog>(CMD_AUDIT_ROMS, [&](AuditDialog& d) {
    d.start_button()->click();
    d.close_button()->click();
    EXPECT_FALSE(d.running());
  }));
  for (const RomRecord& rec : win().catalogue().records())
    EXPECT_TRUE(rec.md5.empty() || rec.md5 == md5_of(kAlpha) || rec.md5 == md5_of(kBravo)) << rec.path;
}

// The settings sheet edits the browser's own directory list: a directory
// removed there leaves the list file and the browser, which scans again.
TEST_F(BrowserWindowTest, RomDirectoriesEditedInTheSettingsSheetRescanTheBrowser) {
  put_roms();
  start();
  ASSERT_EQ(shown_names().size(), 2u);
  ASSERT_TRUE(with_dialog<SettingsDialog>(CMD_SETTINGS, [](SettingsDialog& d) {
    auto* list = d.findChild<QListWidget*>("ROM Directories");
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->isEnabled());
    ASSERT_EQ(list->count(), 1);
    list->setCurrentRow(0);
    d.findChild<QPushButton*>("Remove ROM Directory")->click();
    d.ok_button()->click();
  }));
  EXPECT_TRUE(win().catalogue().directories().empty());
  EXPECT_TRUE(shown_names().empty());
  EXPECT_EQ(win().status_part(1).toStdString(), "Total ROMs: 0");
  RomCatalogue reread(dir.path());
  reread.read_directory_list();
  EXPECT_TRUE(reread.directories().empty());
}

}  // namespace
