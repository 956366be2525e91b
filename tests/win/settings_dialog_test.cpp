// The settings property sheet: each page's fields applied by OK or Apply and
// left alone by Cancel, the file written on confirmation, the plug-in lists
// and their Settings/Test/About calls, the directories with folder choice,
// the speed slider, and hotkey capture from synthesized key events.
#include <dlfcn.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <filesystem>

#include "main/win/config/commands.h"
#include "main/win/settings/hotkey_capture.h"
#include "main/win/settings/settings_dialog.h"
#include "platform/ini_file.h"
#include "plugins/plugin_host.h"
#include "qt_support.h"
#include "rom/rom_catalogue.h"
#include "settings/settings.h"

namespace fs = std::filesystem;

namespace {

// Tests the settings sheet at three levels: the key capture alone, the dialog on settings owned by
// the test, and the command in a running program. In the middle level open() builds a dialog over
// live, keys and catalogue, and clicks on named child widgets change the dialog's own copy. OK or
// Apply moves that copy to the live objects and calls back into the fixture, which writes cfg and
// counts the calls, while Cancel drops it. Plug-in choices belong to the whole process, so the
// fixture saves them before each test and restores them afterwards.
std::string fixture_plugins() { return testpaths::bin_dir() + "/test-plugins"; }

// ---- Hotkey capture ------------------------------------------------------------

class HotkeyCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qt_app();
    // Created here and not as a plain member, because a widget may be built only once the
    // application object exists, and members are constructed before SetUp runs.
    target_ = std::make_unique<QLineEdit>();
    target_->show();
    target_->setFocus();
  }
  // Starts a capture of `from` and records how it ends.
  void start(const Hotkey& from) {
    // One fixture object serves several captures in a row, so the flag is cleared first. Otherwise
    // the end of the last capture would pass for the end of this one.
    ended = false;
    // The first argument is true when keys made a record and false when the time ran out. In the
    // second case the record handed over is the one the capture started from.
    capture.start(from, [this](bool c, const Hotkey& h) {
      ended = true;
      captured = c;
      result = h;
    });
  }
  std::unique_ptr<QLineEdit> target_;  // where key events would go without the capture
  QLineEdit& target() { return *target_; }
  HotkeyCapture capture;
  bool ended = false, captured = false;
  Hotkey result;
};

TEST_F(HotkeyCaptureTest, KeysModifiersAndEscapeMakeTheRecord) {
  const Hotkey before{113, 1, 0, 1, 3014};  // Shift Alt F2, command kept throughout
  struct Press {
    int key;
    Qt::KeyboardModifiers modifiers;
    bool release;  // a release of `key` after its press
  };
  // A record holds the key code, then the Shift, Ctrl and Alt flags, then the command. The codes
  // are not Qt's own key values: F5 must come out as 116 and the equals key as 187.
  struct Case {
    const char* what;
    std::vector<Press> presses;
    Hotkey expected;
  } cases[] = {
      {"a key", {{Qt::Key_K, Qt::NoModifier, false}}, {75, 0, 0, 0, 3014}},
      // QTest presses the modifier keys first: seen, then the key ends it.
      {"a key with modifiers", {{Qt::Key_F5, Qt::ControlModifier | Qt::ShiftModifier, false}}, {116, 1, 1, 0, 3014}},
      {"a punctuation key with Alt", {{Qt::Key_Equal, Qt::AltModifier, false}}, {187, 0, 0, 1, 3014}},
      {"Shift alone", {{Qt::Key_Shift, Qt::NoModifier, true}}, {0, 1, 0, 0, 3014}},
      {"Ctrl alone", {{Qt::Key_Control, Qt::NoModifier, true}}, {0, 0, 1, 0, 3014}},
      {"Alt alone", {{Qt::Key_Alt, Qt::NoModifier, true}}, {0, 0, 0, 1, 3014}},
      {"Escape clears", {{Qt::Key_Escape, Qt::NoModifier, false}}, {0, 0, 0, 0, 3014}},
      // A key without a code is passed over; the next one counts.
      {"an unnamed key, then a key", {{Qt::Key_VolumeUp, Qt::NoModifier, false}, {Qt::Key_Home, Qt::NoModifier, false}},
       {36, 0, 0, 0, 3014}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    target().clear();
    // Each row starts from a record with a key, Shift and Alt set. Row one therefore also proves
    // that old flags do not survive: K alone gives 75 with three zeros, and only command 3014
    // stays.
    start(before);
    for (const Press& p : c.presses) {
      if (p.release) {
        QTest::keyPress(&target(), Qt::Key(p.key), p.modifiers);
        QTest::keyRelease(&target(), Qt::Key(p.key), p.modifiers);
      } else {
        QTest::keyClick(&target(), Qt::Key(p.key), p.modifiers);
      }
    }
    EXPECT_TRUE(ended);
    EXPECT_TRUE(captured);
    EXPECT_EQ(result, c.expected);
    // The capture must have stopped by itself before the callback's result is used, since nothing
    // here cancels it.
    EXPECT_FALSE(capture.active());
  }
  // Nothing reached the window while the capture listened; afterwards keys
  // go there again.
  EXPECT_EQ(target().text().toStdString(), "");
  QTest::keyClick(&target(), Qt::Key_X);
  EXPECT_EQ(target().text().toStdString(), "x");
}

TEST_F(HotkeyCaptureTest, AModifierHeldIntoAKeyIsAFlagAndFiveSecondsEndItUnchanged) {
  start({});
  // keyPress sends no release, so Ctrl counts as held when P arrives. Releasing it at this point
  // would end the capture as Ctrl alone.
  QTest::keyPress(&target(), Qt::Key_Control);
  EXPECT_FALSE(ended) << "a modifier held waits for a key";
  QTest::keyPress(&target(), Qt::Key_P, Qt::ControlModifier);
  EXPECT_EQ(result, (Hotkey{80, 0, 1, 0, 0}));
  QTest::keyRelease(&target(), Qt::Key_Control);  // after the end: no new record
  EXPECT_EQ(result, (Hotkey{80, 0, 1, 0, 0}));

  const Hotkey kept{123, 0, 0, 0, 5015};
  start(kept);
  EXPECT_TRUE(capture.timer().isActive());
  // The timer's settings are checked and its handler is then called directly, which spares the
  // test a wait of five seconds.
  EXPECT_EQ(capture.timer().interval(), 5000);
  EXPECT_TRUE(capture.timer().isSingleShot());
  capture.expire();
  EXPECT_TRUE(ended);
  EXPECT_FALSE(captured);
  // An expiry hands back the starting record whole, key and command included, so a caller may
  // store the result without looking at the flag.
  EXPECT_EQ(result, kept);
  EXPECT_FALSE(capture.timer().isActive());
  QTest::keyClick(&target(), Qt::Key_Q);
  EXPECT_EQ(target().text().toStdString(), "q") << "keys reach the window after the expiry";
}

// ---- The property sheet -------------------------------------------------------

class SettingsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qt_app();
    // The current choice is saved before anything is changed. The search must then follow the new
    // directory, and the choice must follow the search, because the fixture names are known only
    // once their directory has been read.
    saved_chosen = chosen_plugins();
    saved_plugin_settings = plugin_settings;
    plugin_settings.plugins_directory = fixture_plugins();
    search_plugins();
    set_chosen_plugins({"Fixture Graphics", "Fixture Input", "Fixture Audio", "Fixture RSP"});
    keys = default_hotkeys();
    // Only the path is set and no file is created. Tests rely on this when they take the file's
    // existence as proof that something was written.
    cfg = dir / "tarvane.cfg";
    catalogue = std::make_unique<RomCatalogue>(dir.path(), live);
  }
  void TearDown() override {
    // The dialog goes first, while the objects its host points to and the fixture plug-ins it
    // listed are still in place. The rest repeats the order of SetUp: directory, search, choice.
    dialog.reset();
    plugin_settings = saved_plugin_settings;
    search_plugins();
    set_chosen_plugins(saved_chosen);
  }

  // Each call replaces the dialog of the call before and destroys it. Widget pointers taken from
  // the old one are then invalid, so tests look their widgets up again after every open().
  SettingsDialog& open(bool running = false) {
    SettingsDialogHost host;
    // The host gets pointers, not copies, so what OK changes is visible in the fixture's members
    // at once.
    host.settings = &live;
    host.hotkeys = &keys;
    host.catalogue = catalogue.get();
    host.rom_running = running;
    // Settings with hotkeys are saved first, and the plug-in choices are then added to the same
    // file. If the first save fails the second is not tried and the dialog gets false. The counter
    // rises at each attempt, whether it succeeds or not.
    host.write_settings = [this] {
      ++writes;
      return save_settings_file(live, cfg, true, [this](IniFile& ini) { store_hotkeys(ini, keys); }) &&
             save_plugin_choices_file(live, cfg);
    };
    host.applied = [this] { ++applied; };
    host.rom_directories_changed = [this] { ++rescans; };
    host.columns_changed = [this] { ++column_changes; };
    // Stands in for the folder dialog, which would block the test. It returns whatever chosen_dir
    // holds when the button is clicked, so a test sets that first.
    host.choose_directory = [this](QWidget*, const std::string&, const std::string&) { return chosen_dir; };
    dialog = std::make_unique<SettingsDialog>(host);
    return *dialog;
  }
  template <class T> T* child(const char* name) {
    // The lookup goes by object name and type together, so a widget that kept its name but changed
    // its class is reported too.
    T* w = dialog->findChild<T*>(name);
    EXPECT_TRUE(w) << name;
    return w;
  }
  QWidget* page(int p) { return dialog->tabs()->widget(p); }
  void ok() { dialog->ok_button()->click(); }
  void cancel() { dialog->cancel_button()->click(); }
  // Reads the file anew at each call, so checks see what is on disk and not a cached state.
  // Callers pass -1 as the default to tell a missing key from a stored 0.
  IniFile file() {
    IniFile ini;
    ini.load(cfg);
    return ini;
  }

  TempDir dir;
  Settings live;
  HotkeyTable keys;
  std::string cfg;
  std::unique_ptr<RomCatalogue> catalogue;
  std::unique_ptr<SettingsDialog> dialog;
  std::string chosen_dir;
  int writes = 0, applied = 0, rescans = 0, column_changes = 0;
  std::array<std::string, 4> saved_chosen;
  PluginSettings saved_plugin_settings;
};

TEST_F(SettingsDialogTest, TheFivePagesInOrder) {
  open();
  // Other tests reach a page by its index through page(), so the order matters as well as the
  // titles.
  const char* titles[] = {"Config Plugins", "Directories", "General", "Advanced Settings", "Hotkeys"};
  ASSERT_EQ(dialog->tabs()->count(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(dialog->tabs()->tabText(i).toStdString(), titles[i]);
  EXPECT_FALSE(dialog->apply_button()->isEnabled()) << "nothing to apply yet";
}

// Every switch of the pages: flipped and confirmed it reaches the live
// settings and the file; flipped and cancelled nothing changes.
TEST_F(SettingsDialogTest, EverySwitchAppliesOnOkAndNotOnCancel) {
  struct Case {
    int page;
    const char* name;  // the check box
    const char* section;
    const char* key;
    // A pointer to the member lets one loop read the same switch in both the live settings and the
    // dialog's edited copy.
    Setting<int> Settings::*member;
  } cases[] = {
      {SettingsDialog::kGeneral, "Show FPS", "General", "Show FPS", &Settings::show_fps},
      {SettingsDialog::kGeneral, "Show VIS", "General", "Show VIS", &Settings::show_vis},
      {SettingsDialog::kGeneral, kLimitVisKey, "General", kLimitVisKey, &Settings::limit_vis},
      {SettingsDialog::kGeneral, "Alert Bad roms", "General", "Alert Bad roms", &Settings::alert_bad_roms},
      {SettingsDialog::kGeneral, "Alert Hacked roms", "General", "Alert Hacked roms", &Settings::alert_hacked_roms},
      {SettingsDialog::kGeneral, "Alert Saves errors", "General", "Alert Saves errors", &Settings::alert_saves_errors},
      {SettingsDialog::kGeneral, "Compressed Ini", "General", "Compressed Ini", &Settings::compressed_ini},
      {SettingsDialog::kGeneral, "Use Fps Modifier", "General", "Use Fps Modifier", &Settings::use_fps_modifier},
      {SettingsDialog::kAdvanced, "Start Full Screen", "Advanced", "Start Full Screen", &Settings::start_full_screen},
      {SettingsDialog::kAdvanced, "Pause when not active", "Advanced", "Pause when not active",
       &Settings::pause_when_not_active},
      {SettingsDialog::kAdvanced, "Overwrite Plugins Settings", "Advanced", "Overwrite Plugins Settings",
       &Settings::overwrite_plugins_settings},
      {SettingsDialog::kAdvanced, "Use Toolbar", "Advanced", "Use Toolbar", &Settings::use_toolbar},
      {SettingsDialog::kAdvanced, "Use Statusbar", "Advanced", "Use Statusbar", &Settings::use_statusbar},
      {SettingsDialog::kAdvanced, "Auto Increment Save Slot", "Advanced", "Auto Increment Save Slot",
       &Settings::auto_increment_save_slot},
      {SettingsDialog::kAdvanced, "No Audio Delay", "Compatibility", "No Audio Delay", &Settings::no_audio_delay},
      {SettingsDialog::kAdvanced, "No Compiled Jump", "Compatibility", "No Compiled Jump", &Settings::no_compiled_jump},
      {SettingsDialog::kDirectories, "Recursion", "Rom Browser", "Recursion", &Settings::recursion},
      {SettingsDialog::kDirectories, "Default Saves Directory", "Directories", "Default Saves Directory",
       &Settings::default_saves_dir},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Read from live and not from a table of defaults. The loop leaves each switch flipped, which
    // is harmless as long as no two rows share a member.
    const int before = (live.*c.member).get();
    open();
    // Searching only the expected page makes a switch that moved to another page fail.
    QCheckBox* box = page(c.page)->findChild<QCheckBox*>(c.name);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->isChecked(), before != 0);
    box->click();
    // The edited copy changes at the click, before any confirmation, while the live value must
    // not.
    EXPECT_EQ((dialog->edited().*c.member).get(), before ? 0 : 1) << "the copy changes";
    EXPECT_EQ((live.*c.member).get(), before) << "the live value waits for OK";
    cancel();
    EXPECT_EQ((live.*c.member).get(), before);
    EXPECT_FALSE(fs::exists(cfg));

    open();
    page(c.page)->findChild<QCheckBox*>(c.name)->click();
    ok();
    EXPECT_EQ((live.*c.member).get(), before ? 0 : 1);
    EXPECT_EQ(file().get_int(c.section, c.key, -1), before ? 0 : 1);
    // Removes the file so that the next row's cancelled pass can again take its absence as proof
    // that nothing was written.
    fs::remove(cfg);
  }
  // The two switches that share nothing but a section stay apart.
  EXPECT_EQ(live.limit_vis.get(), 0);
  EXPECT_EQ(live.alert_saves_errors.get(), 0);
  // One write for each row: the confirmed pass counts one and the cancelled pass none.
  EXPECT_EQ(writes, int(std::size(cases)));
  EXPECT_EQ(applied, writes);
}

TEST_F(SettingsDialogTest, ApplyTakesEffectAndACancelAfterItKeepsWhatWasApplied) {
  open();
  QCheckBox* fps = child<QCheckBox>("Show FPS");
  fps->click();
  EXPECT_TRUE(dialog->apply_button()->isEnabled());
  dialog->apply_button()->click();
  EXPECT_EQ(live.show_fps.get(), 0);
  EXPECT_EQ(file().get_int("General", "Show FPS", -1), 0);
  // Applying makes the copy and the live settings equal again, so the button greys until the next
  // edit.
  EXPECT_FALSE(dialog->apply_button()->isEnabled());
  child<QCheckBox>("Show VIS")->click();
  cancel();
  EXPECT_EQ(live.show_fps.get(), 0);
  // Show VIS was 1 and the click made it 0 in the copy only. Cancel drops that edit but does not
  // undo the applied Show FPS.
  EXPECT_EQ(live.show_vis.get(), 1) << "the edit after Apply is dropped";
  // The single write came from Apply. Cancel must not save, even though an Apply came before it.
  EXPECT_EQ(writes, 1);
}

TEST_F(SettingsDialogTest, TheCoreIsChosenWhileIdleAndFixedWhileARomRuns) {
  open();
  auto* pure = child<QRadioButton>("Core 2");
  EXPECT_TRUE(child<QRadioButton>("Core 1")->isChecked());  // the default, Dynamic Recompiler
  pure->click();
  cancel();
  EXPECT_EQ(live.core.get(), 1);
  open();
  child<QRadioButton>("Core 2")->click();
  ok();
  EXPECT_EQ(live.core.get(), 2);
  EXPECT_EQ(file().get_int("CPU", "Core", -1), 2);

  // Opened as if a ROM were running: the choice is greyed but still shows the core in use, and OK
  // must leave that value as it is.
  open(true);
  EXPECT_FALSE(child<QRadioButton>("Core 0")->isEnabled());
  EXPECT_TRUE(child<QRadioButton>("Core 2")->isChecked());
  ok();
  EXPECT_EQ(live.core.get(), 2);
}

TEST_F(SettingsDialogTest, TheSpeedSliderRunsFrom1To200AndLeavesALargerModifierUntouched) {
  open();
  auto* slider = child<QSlider>("Fps Modifier");
  EXPECT_EQ(slider->minimum(), 1);
  EXPECT_EQ(slider->maximum(), 200);
  EXPECT_EQ(slider->singleStep(), 10);
  EXPECT_EQ(slider->pageStep(), 10);
  EXPECT_EQ(slider->value(), 100);
  slider->setFocus();
  // One arrow key moves by the single step, from 100 to 110.
  QTest::keyClick(slider, Qt::Key_Right);
  EXPECT_EQ(slider->value(), 110);
  slider->setValue(150);
  const QLabel* text = nullptr;
  // The label is found by its closing percent sign among the labels beside the slider. A second
  // label there ending the same way would confuse the lookup.
  for (QLabel* l : slider->parentWidget()->findChildren<QLabel*>())
    if (l->text().endsWith("%")) text = l;
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text().toStdString(), "150 %");
  // Off, the modifier cannot be moved.
  child<QCheckBox>("Use Fps Modifier")->click();
  EXPECT_FALSE(slider->isEnabled());
  cancel();
  EXPECT_EQ(live.fps_modifier.get(), 100);

  open();
  child<QSlider>("Fps Modifier")->setValue(150);
  ok();
  EXPECT_EQ(live.fps_modifier.get(), 150);
  EXPECT_EQ(file().get_int("General", "Fps Modifier", -1), 150);

  // A modifier above the slider's range is shown as 200. OK must not write that 200 back when the
  // slider was not touched, or confirming an unrelated change would cut the speed from 500 to 200.
  live.fps_modifier = 500;  // from the speed-up hotkey
  open();
  EXPECT_EQ(child<QSlider>("Fps Modifier")->value(), 200);
  // An edit elsewhere gives OK something to apply, so the check is not passed merely because
  // nothing was confirmed.
  child<QCheckBox>("Show FPS")->click();
  ok();
  EXPECT_EQ(live.fps_modifier.get(), 500);
}

TEST_F(SettingsDialogTest, DirectoriesAreChosenWithTheFolderDialog) {
  const std::string saves = dir.mkdir("my saves");
  const std::string shots = dir.mkdir("shots");
  open();
  auto* use_default = child<QCheckBox>("Default Saves Directory");
  auto* edit = child<QLineEdit>("Saves Directory");
  auto* browse = child<QPushButton>("Saves Directory Browse");
  // While the default directory is in use, both the path and its button are greyed. Clearing the
  // switch frees them.
  EXPECT_FALSE(edit->isEnabled());
  EXPECT_FALSE(browse->isEnabled());
  use_default->click();
  EXPECT_TRUE(browse->isEnabled());
  chosen_dir = "";  // the folder dialog cancelled: nothing changes
  browse->click();
  EXPECT_EQ(edit->text().toStdString(), live.saves_dir.get());
  chosen_dir = saves;
  browse->click();
  // The folder dialog's answer comes without a closing slash and gets one as soon as it is shown
  // in the field.
  EXPECT_EQ(edit->text().toStdString(), saves + "/");
  cancel();
  EXPECT_EQ(live.default_saves_dir.get(), 1);
  EXPECT_NE(live.saves_dir.get(), saves + "/");

  open();
  child<QCheckBox>("Default Saves Directory")->click();
  chosen_dir = saves;
  child<QPushButton>("Saves Directory Browse")->click();
  // A typed path gets its closing slash when applied.
  child<QCheckBox>("Default Screenshots Directory")->click();
  QLineEdit* typed = child<QLineEdit>("Screenshots Directory");
  // Selecting the old path first makes the typed keys replace it instead of adding to it. Real key
  // events are used because setText does not emit the signal Qt keeps for edits by the user.
  typed->selectAll();
  QTest::keyClicks(typed, QString::fromStdString(shots));
  ok();
  EXPECT_EQ(live.default_saves_dir.get(), 0);
  // Asks for the directory in force, so the check covers the cleared default switch and the path
  // together.
  EXPECT_EQ(saves_directory(live), saves + "/");
  EXPECT_EQ(screenshots_directory(live), shots + "/");
  EXPECT_EQ(file().get_string("Directories", "Saves Directory"), saves + "/");
  EXPECT_EQ(file().get_int("Directories", "Default Saves Directory", -1), 0);
  EXPECT_EQ(file().get_string("Directories", "Screenshots Directory"), shots + "/");
}

TEST_F(SettingsDialogTest, RomDirectoriesAreAddedAndRemovedOnConfirmation) {
  const std::string a = dir.mkdir("roms a"), b = dir.mkdir("roms b");
  // Added to the catalogue in memory only. The check for the list file further down relies on this
  // step writing nothing.
  catalogue->add_directory(a);
  open();
  auto* list = child<QListWidget>("ROM Directories");
  ASSERT_EQ(list->count(), 1);
  chosen_dir = b;
  child<QPushButton>("Add ROM Directory")->click();
  chosen_dir = a.substr(0, a.size() - 1) + "A";  // the same directory in other letters
  child<QPushButton>("Add ROM Directory")->click();
  // Two entries and not three: directories are compared without regard to letter case, and the
  // spelling first entered is kept.
  EXPECT_EQ(dialog->edited_rom_directories(), (std::vector<std::string>{a, b}));
  list->setCurrentRow(0);
  child<QPushButton>("Remove ROM Directory")->click();
  EXPECT_EQ(list->count(), 1);
  cancel();
  EXPECT_EQ(catalogue->directories(), std::vector<std::string>{a});
  // Neither adding in memory nor a cancelled sheet may create the list file.
  EXPECT_FALSE(fs::exists(catalogue->directory_list_path()));
  EXPECT_EQ(rescans, 0);

  open();
  chosen_dir = b;
  child<QPushButton>("Add ROM Directory")->click();
  child<QListWidget>("ROM Directories")->setCurrentRow(0);
  child<QPushButton>("Remove ROM Directory")->click();
  ok();
  EXPECT_EQ(catalogue->directories(), std::vector<std::string>{b});
  EXPECT_EQ(rescans, 1);
  // A second catalogue on the same directory starts without the first one's memory, so what it
  // reads must have come from the disk.
  RomCatalogue reread(dir.path(), live);
  reread.read_directory_list();
  EXPECT_EQ(reread.directories(), std::vector<std::string>{b});

  open();
  ok();
  EXPECT_EQ(rescans, 1) << "no change, no rescan";
}

TEST_F(SettingsDialogTest, BrowserColumnsApplyOnConfirmation) {
  open();
  child<QCheckBox>("Column MD5")->click();
  child<QCheckBox>("Column Country")->click();
  cancel();
  EXPECT_EQ(live.column_shown[6].get(), 0);
  open();
  child<QCheckBox>("Column MD5")->click();
  child<QCheckBox>("Column Country")->click();
  ok();
  // Index 6 is the MD5 column and index 2 Country. The first starts hidden and the second shown,
  // so one confirmation tests both directions.
  EXPECT_EQ(live.column_shown[6].get(), 1);
  EXPECT_EQ(live.column_shown[2].get(), 0);
  EXPECT_EQ(file().get_int("Rom Browser Columns", "MD5", -1), 1);
  EXPECT_EQ(file().get_int("Rom Browser Columns", "Country", -1), 0);
  // Two columns changed in one confirmation give a single callback, and the cancelled sheet gives
  // none.
  EXPECT_EQ(column_changes, 1);
}

TEST_F(SettingsDialogTest, PluginListsOfferEachKindAndTheChoiceIsWrittenOnOk) {
  open();
  // Collects the entries in the order shown, so the comparison below checks the sorting as well as
  // the contents.
  auto names = [](QComboBox* c) {
    std::vector<std::string> v;
    for (int i = 0; i < c->count(); ++i) v.push_back(c->itemText(i).toStdString());
    return v;
  };
  QComboBox* gfx = child<QComboBox>("Graphics");
  EXPECT_EQ(names(gfx), (std::vector<std::string>{"Failing Graphics", "Fixture Graphics", "Hanging Graphics"}));
  EXPECT_EQ(gfx->currentText().toStdString(), "Fixture Graphics");
  EXPECT_EQ(child<QComboBox>("RSP")->currentText().toStdString(), "Fixture RSP");
  for (const char* kind : {"Input", "Sound", "RSP"})
    for (const std::string& n : names(child<QComboBox>(kind))) EXPECT_EQ(n.find("Graphics"), std::string::npos) << kind;

  gfx->setCurrentIndex(gfx->findText("Failing Graphics"));
  cancel();
  // Picking another entry changes only the dialog. The choice the next run would use is still the
  // one made in SetUp.
  EXPECT_EQ(chosen_plugins()[SLOT_GFX], "Fixture Graphics");
  EXPECT_EQ(live.plugin_graphics.get(), "");

  open();
  gfx = child<QComboBox>("Graphics");
  gfx->setCurrentIndex(gfx->findText("Failing Graphics"));
  ok();
  EXPECT_EQ(chosen_plugins()[SLOT_GFX], "Failing Graphics");
  // The list shows a plug-in's display name, while the settings and the file keep its library's
  // file name: Failing Graphics is stored as failgfx.so.
  EXPECT_EQ(live.plugin_graphics.get(), "failgfx.so");
  EXPECT_EQ(file().get_string("Plugins", "Graphics"), "failgfx.so");
  // The other kinds are written too, although only the graphics choice was changed.
  EXPECT_EQ(file().get_string("Plugins", "RSP"), "rsp.so");

  // While a ROM runs the lists are fixed: the run keeps what it bound.
  open(true);
  EXPECT_FALSE(child<QComboBox>("Graphics")->isEnabled());
  ok();
  EXPECT_EQ(chosen_plugins()[SLOT_GFX], "Failing Graphics");
}

TEST_F(SettingsDialogTest, SettingsTestAndAboutCallTheChosenPluginWithThePage) {
  using CountFn = int (*)(const char*);
  using ParentFn = void* (*)();
  // The confirmed choice and the one picked in the list are made different on purpose, so the
  // counters show which of the two the buttons call.
  set_chosen_plugin(SLOT_GFX, "Failing Graphics");
  open();
  QComboBox* gfx = child<QComboBox>("Graphics");
  // The plug-in chosen in the list, before any OK.
  gfx->setCurrentIndex(gfx->findText("Fixture Graphics"));
  // The handle gives access to two functions the fixture library exports for tests: a call counter
  // for each entry point, and the parent widget its dialog was last given.
  void* handle = find_plugin_handle("Fixture Graphics");
  ASSERT_TRUE(handle);
  auto count = reinterpret_cast<CountFn>(dlsym(handle, "FixtureCount"));
  auto parent = reinterpret_cast<ParentFn>(dlsym(handle, "FixtureDialogParent"));
  ASSERT_TRUE(count && parent);
  // The starting counts are noted because the library may have been called before in this process.
  // The checks below look at the increase, not at totals.
  const int configs = count("DllConfig"), tests = count("DllTest"), inits = count("InitiateGFX");
  child<QPushButton>("Graphics DllConfig")->click();
  EXPECT_EQ(count("DllConfig"), configs + 1);
  EXPECT_EQ(count("InitiateGFX"), inits + 1) << "initiated first, outside a run";
  EXPECT_EQ(parent(), static_cast<void*>(page(SettingsDialog::kPlugins)));
  child<QPushButton>("Graphics DllTest")->click();
  EXPECT_EQ(count("DllTest"), tests + 1);
  // A button is greyed when its plug-in lacks the entry: the graphics
  // fixture has no DllAbout, the input fixture none of the three.
  EXPECT_FALSE(child<QPushButton>("Graphics DllAbout")->isEnabled());
  EXPECT_TRUE(child<QPushButton>("Graphics DllConfig")->isEnabled());
  for (const char* b : {"Input DllConfig", "Input DllTest", "Input DllAbout"})
    EXPECT_FALSE(child<QPushButton>(b)->isEnabled()) << b;
  EXPECT_EQ(chosen_plugins()[SLOT_GFX], "Failing Graphics") << "calling a plug-in chooses nothing";
}

TEST_F(SettingsDialogTest, HotkeysAreCapturedIntoTheCopyAndAppliedOnOk) {
  open();
  // The dialog must be shown, as the Escape check below asks whether it is still visible.
  dialog->show();
  auto* speed_up = child<QPushButton>("Speed Up");
  auto* play = child<QPushButton>("Play");
  // The labels show the default hotkeys. They also prove that the buttons found by name belong to
  // the entries at index 1 and 6 checked later.
  EXPECT_EQ(speed_up->text().toStdString(), "=+");
  EXPECT_EQ(play->text().toStdString(), "Ctrl Shift P");
  speed_up->click();
  EXPECT_EQ(speed_up->text().toStdString(), "...type hotkey...");
  QTest::keyClick(speed_up, Qt::Key_K, Qt::ShiftModifier);
  EXPECT_EQ(speed_up->text().toStdString(), "Shift K");
  // A capture replaces the key and flags but keeps the command, so the table entry still triggers
  // the same action.
  EXPECT_EQ(dialog->edited_hotkeys()[1], (Hotkey{75, 1, 0, 0, CMD_SPEED_UP}));
  // Escape clears the hotkey and leaves the dialog open.
  play->click();
  // Escape normally closes a Qt dialog. The capture has to take the key before the dialog sees it.
  QTest::keyClick(play, Qt::Key_Escape);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(play->text().toStdString(), "(nothing)");
  // A modifier alone.
  auto* select5 = child<QPushButton>("Select 5");
  select5->click();
  QTest::keyPress(select5, Qt::Key_Alt);
  // The release ends the capture, since until then Alt might still be held for a key to follow.
  // The label ends in a space because no key name comes after the modifier.
  QTest::keyRelease(select5, Qt::Key_Alt);
  EXPECT_EQ(select5->text().toStdString(), "Alt ");
  EXPECT_EQ(keys, default_hotkeys()) << "the live table waits for OK";
  ok();
  EXPECT_EQ(keys[1], (Hotkey{75, 1, 0, 0, CMD_SPEED_UP}));
  // A cleared hotkey keeps its command and loses only its key and flags, so it can be assigned
  // again.
  EXPECT_EQ(keys[6], (Hotkey{0, 0, 0, 0, CMD_START_PLAYBACK}));
  EXPECT_EQ(keys[35], (Hotkey{0, 0, 0, 1, CMD_SELECT_SLOT_1 + 4}));
  const IniFile ini = file();
  EXPECT_EQ(ini.get_int("Hotkeys", "Speed Up Key", -1), 75);
  EXPECT_EQ(ini.get_int("Hotkeys", "Speed Up Shift", -1), 1);
  // The cleared key is stored as 0 and not left out, which would give -1 here. A missing entry
  // could not be told from one that was never set.
  EXPECT_EQ(ini.get_int("Hotkeys", "Play Key", -1), 0);
  EXPECT_EQ(ini.get_int("Hotkeys", "Select 5 Alt", -1), 1);
}

TEST_F(SettingsDialogTest, ACancelledOrExpiredCaptureChangesNothing) {
  open();
  dialog->show();
  auto* shot = child<QPushButton>("Screenshot");
  shot->click();
  dialog->capture().expire();
  EXPECT_EQ(shot->text().toStdString(), "F12");
  // An expired capture counts as no edit, so there is still nothing to apply.
  EXPECT_FALSE(dialog->apply_button()->isEnabled());
  shot->click();
  // This capture succeeds and puts F11 in the dialog's copy. The cancel at the end must drop it.
  QTest::keyClick(shot, Qt::Key_F11);
  // A second button while one waits: the first keeps its value.
  auto* frame = child<QPushButton>("Frame Advance");
  frame->click();
  // Clicking another button ends the first capture without a record and starts one for this
  // button. Frame Advance then shows its old hotkey instead of the prompt.
  child<QPushButton>("Pause Resume")->click();
  EXPECT_EQ(frame->text().toStdString(), "\\|");
  cancel();
  // The capture begun by Pause Resume was still waiting. Closing the dialog has to end it, or it
  // would go on taking keys meant for other windows.
  EXPECT_FALSE(dialog->capture().active());
  EXPECT_EQ(keys, default_hotkeys());
  EXPECT_EQ(writes, 0);
}

// ---- Command 105 in the program ----------------------------------------------

class SettingsCommandTest : public DesktopTest {
 protected:
  // Runs command 105, doing `edit` on the sheet and then pressing `button`.
  bool run_sheet(const std::function<void(SettingsDialog&)>& edit, bool confirm) {
    bool seen = false;
    QTimer poll;
    // dispatch does not return while the sheet is open, so the work is done from a timer that the
    // sheet's own event loop keeps running.
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* d = dynamic_cast<SettingsDialog*>(QApplication::activeModalWidget());
      if (!d || seen) return;
      // Set before the edit because sending keys can run events, and another tick would then start
      // the edit a second time.
      seen = true;
      edit(*d);
      (confirm ? d->ok_button() : d->cancel_button())->click();
    });
    poll.start(20);
    // Blocks until the timer has closed the sheet, and tells OK from Cancel by its result.
    const bool result = win().dispatch(CMD_SETTINGS);
    // Without this check a command that opened no sheet would go unnoticed, as the edit would
    // simply never run.
    EXPECT_TRUE(seen);
    return result;
  }
};

TEST_F(SettingsCommandTest, OkWritesTheFileAndTheWindowFollowsCancelWritesNothing) {
  start();
  ASSERT_TRUE(win().menu_action(CMD_SETTINGS)->isEnabled());
  ASSERT_FALSE(win().tool_bar()->isVisible());
  const std::string cfg = dir / "tarvane.cfg";
  // The file's text is kept to prove that the cancelled sheet left it exactly as it was, not
  // merely with equal values.
  const std::string before = read_text(cfg);
  EXPECT_FALSE(run_sheet([](SettingsDialog& d) { d.findChild<QCheckBox*>("Use Toolbar")->click(); }, false));
  EXPECT_FALSE(win().tool_bar()->isVisible());
  EXPECT_EQ(read_text(cfg), before);

  EXPECT_TRUE(run_sheet(
      [](SettingsDialog& d) {
        d.findChild<QCheckBox*>("Use Toolbar")->click();
        d.findChild<QCheckBox*>("Use Statusbar")->click();
        d.findChild<QSlider*>("Fps Modifier")->setValue(50);
        QPushButton* b = d.findChild<QPushButton*>("Load Current");
        // The click starts the capture, so the Ctrl F8 sent next becomes the hotkey and does not
        // act on the button.
        b->click();
        QTest::keyClick(b, Qt::Key_F8, Qt::ControlModifier);
      },
      true));
  EXPECT_TRUE(win().tool_bar()->isVisible());
  // The toolbar, its check mark in the menu and the status bar must all follow the sheet without a
  // restart.
  EXPECT_TRUE(win().menu_action(CMD_SHOW_TOOLBAR)->isChecked());
  EXPECT_FALSE(win().statusBar()->isVisible());
  EXPECT_EQ(win().last_message(), "Speed Limit: 50%");
  // F8 is stored as 119 with the Ctrl flag. The program's own table is read here, not the dialog's
  // copy.
  EXPECT_EQ(desktop->hotkeys()[12], (Hotkey{119, 0, 1, 0, CMD_LOAD_STATE}));
  // The menu shows the new hotkey.
  EXPECT_EQ(win().menu_action(CMD_LOAD_STATE)->text().toStdString(), "&Restore State\tCtrl F8");
  IniFile ini;
  ASSERT_TRUE(ini.load(cfg));
  EXPECT_EQ(ini.get_int("Advanced", "Use Toolbar", -1), 1);
  EXPECT_EQ(ini.get_int("General", "Fps Modifier", -1), 50);
  EXPECT_EQ(ini.get_int("Hotkeys", "Load Current Key", -1), 119);
  // Confirming the sheet also stores the window's place and size. The width written is that of the
  // frame, borders included.
  EXPECT_EQ(ini.get_int("Window", "Width", -1), win().frameGeometry().width());
  EXPECT_FALSE(ini.get_string("Plugins", "Graphics").empty());
}

// A core given on the command line is put back at exit, unless the sheet
// was confirmed with a core of its own.
TEST_F(SettingsCommandTest, ACoreConfirmedInTheSheetOutlivesTheCommandLineCore) {
  // Written before start() so that the program reads core 1 at startup, and the command line then
  // overrides it.
  dir.write("tarvane.cfg", "[CPU]\nCore=1\n");
  start({"--core", "pure"});
  // Core 0 differs from both the file's and the command line's core, so the value found at the end
  // shows where it came from.
  EXPECT_TRUE(run_sheet([](SettingsDialog& d) { d.findChild<QRadioButton*>("Core 0")->click(); }, true));
  // The exit is completed here and not left to TearDown, because the step that puts the old core
  // back runs at exit and the file must be read after it.
  finish();
  IniFile ini;
  ASSERT_TRUE(ini.load(dir / "tarvane.cfg"));
  EXPECT_EQ(ini.get_int("CPU", "Core", -1), 0);
}

// Not a check: with TARVANE_SETTINGS_SHOTS naming a directory, a picture of
// each page is saved there (run under a real display to look at them).
TEST_F(SettingsDialogTest, PagePictures) {
  const char* out = std::getenv("TARVANE_SETTINGS_SHOTS");
  if (!out) GTEST_SKIP() << "TARVANE_SETTINGS_SHOTS not set";
  catalogue->add_directory("/home/player/roms");
  load_settings(live, IniFile(), 1280, 1024);  // the directories as a fresh start has them
  live.default_saves_dir = 0;
  live.saves_dir = "/home/player/n64 saves/";
  open();
  dialog->show();
  // One name for each page in tab order. The loop runs to kPageCount, so a new page needs a name
  // here too.
  const char* files[] = {"plugins", "directories", "general", "advanced", "hotkeys"};
  for (int i = 0; i < SettingsDialog::kPageCount; ++i) {
    dialog->tabs()->setCurrentIndex(i);
    // Runs events for a moment so that the newly chosen page is laid out and painted before it is
    // grabbed.
    QTest::qWait(100);
    // Files are numbered from 1, so index 2 gives settings_3_general.png.
    const std::string path = std::string(out) + "/settings_" + std::to_string(i + 1) + "_" + files[i] + ".png";
    EXPECT_TRUE(dialog->grab().save(QString::fromStdString(path))) << path;
  }
  child<QPushButton>("Play")->click();  // waiting for a key
  QTest::qWait(100);
  EXPECT_TRUE(dialog->grab().save(QString(out) + "/settings_6_hotkey_capture.png"));
}

}  // namespace
