// The main window driven in the process: its menus and their texts, the
// states idle and running with the bundled demo ROM, every command of the
// menu bar, the hotkeys, and the pauses for open menus and lost activation.
#include <dlfcn.h>

#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolBar>
#include <filesystem>
#include <map>
#include <set>

#include "LuaExtension/trace_logger.h"
#include "capture/capture.h"
#include "core/emu/test_entry.h"
#include "main/win/config/commands.h"
#include "main/win/config/recent_roms.h"
#include "main/win/dialogs/avi_codec_dialog.h"
#include "main/win/game_view.h"
#include "main/win/menu_table.h"
#include "main/win/browser/rom_list_view.h"
#include "main/win/script_window.h"
#include "memory/memory.h"
#include "movie/recorder.h"
#include "plugins/plugin_host.h"
#include "qt_support.h"
#include "rom/rom_catalogue.h"
#include "savestate/savestate.h"
#include "settings/settings.h"

namespace fs = std::filesystem;

namespace {

// The demo's result area: word 2 frames shown, word 3 the last controller
// word (buttons << 16 | x << 8 | y).
uint32_t demo_word(int i) { return rdram[(kTestResultArea >> 2) + uint32_t(i)]; }
constexpr uint32_t kDemoButtonA = 0x8000u << 16;

class MainWindowTest : public DesktopTest {
 protected:
  QAction* item(int command) {
    QAction* a = win().menu_action(command);
    EXPECT_TRUE(a) << command;
    return a;
  }
  bool enabled(int command) { return item(command)->isEnabled(); }
  bool paused() const { return run_state.emulation_paused.load() != 0; }
  // Pauses and waits until the emulation thread has parked, so the machine
  // can be read.
  void pause_parked() {
    if (!paused()) {
      ASSERT_TRUE(win().dispatch(CMD_PAUSE));
    }
    ASSERT_TRUE(wait_until_parked(5000));
  }
  void start_demo() {
    desktop->start_rom_later(demo_rom());
    ASSERT_TRUE(wait_running());
  }
  void key(QWidget* w, Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QTest::keyClick(w, k, m);
    QCoreApplication::processEvents();
  }
  // One key event, without the modifier presses QTest adds.
  void send(QWidget* w, QEvent::Type type, Qt::Key k, Qt::KeyboardModifiers m) {
    QKeyEvent e(type, k, m);
    QApplication::sendEvent(w, &e);
  }
  void write_settings(const std::string& text) { dir.write("tarvane.cfg", text); }
  // The browser lists the files of a ROM directory holding copies of these
  // files under these names.
  std::string list_roms(const std::vector<std::pair<std::string, std::string>>& files) {
    const std::string roms = dir.mkdir("roms");
    for (const auto& [name, from] : files) fs::copy_file(from, roms + "/" + name);
    win().catalogue().add_directory(roms);
    EXPECT_TRUE(win().dispatch(CMD_REFRESH_ROM_LIST));
    return roms;
  }
  void select_row(int row) {
    RomListView* b = win().browser();
    b->setCurrentIndex(b->model()->index(row, 0));
  }
};

TEST_F(MainWindowTest, MenuBarHoldsItsItemsWithTextsAndKeys) {
  start();
  std::vector<std::string> titles;
  for (QAction* a : win().menuBar()->actions()) titles.push_back(a->text().toStdString());
  EXPECT_EQ(titles, (std::vector<std::string>{"&File", "&Emulation", "&Options", "&Utilities", "&Help",
                                              "&Lua Script"}));
  struct Case {
    int command;
    const char* text;
  } cases[] = {
      {CMD_LOAD_ROM, "&Load ROM...\tCtrl O"},
      {CMD_CLOSE_ROM, "&Close ROM\tCtrl F4"},
      {CMD_RESET_ROM, "&Reset ROM\tCtrl R"},
      {CMD_REFRESH_ROM_LIST, "&Refresh ROM List\tCtrl Alt R"},
      {CMD_RECENT_RESET, "Reset"},
      {CMD_RECENT_FREEZE, "Freeze"},
      {CMD_LANGUAGE_INFO, "Language information..."},
      {CMD_EXIT, "E&xit\tAlt F4"},
      // Items bound to a hotkey show its key.
      {CMD_PAUSE, "Pause\tPause"},
      {CMD_FRAME_ADVANCE, "Frame Advance\t\\|"},
      {CMD_GENERATE_BITMAP, "Generate Bitmap\tF12"},
      {CMD_SAVE_STATE, "&Save State\tCtrl F5"},
      {CMD_SAVE_STATE_AS, "Save State As...\tCtrl A"},
      {CMD_LOAD_STATE, "&Restore State\tCtrl F7"},
      {CMD_LOAD_STATE_AS, "Load State...\tCtrl L"},
      {CMD_SELECT_SLOT_1 + 2, "Slot 3\t3"},
      {CMD_FULL_SCREEN, "&Full Screen\tAlt Enter"},
      {CMD_VIDEO_SETTINGS, "&Video Settings..."},
      {CMD_RSP_SETTINGS, "&RSP Settings..."},
      {CMD_SHOW_TOOLBAR, "Show &Toolbar\tAlt T"},
      {CMD_SHOW_STATUSBAR, "Show Status&bar\tAlt S"},
      {CMD_SETTINGS, "&Settings...\tCtrl S"},
      {CMD_ROM_PROPERTIES, "Rom Properties...\tCtrl P"},
      {CMD_GENERATE_ROM_INFO, "&Generate ROM Info..."},
      {CMD_SHOW_LOG_WINDOW, "&Show Log Window"},
      {CMD_START_RECORDING, "Start Movie Recording...\tCtrl Shift R"},
      {CMD_STOP_PLAYBACK, "Stop Movie Playback\tCtrl Shift S"},
      {CMD_TOGGLE_READ_ONLY, "Toggle Read-Only\tShift 8"},
      {CMD_START_AVI, "Start AVI Capture..."},
      {CMD_TRACE_LOGGER, "Start &Trace Logger..."},
      {CMD_HELP_CONTENTS, "&Contents..."},
      {CMD_ABOUT, "&About Tarvane..."},
      {CMD_LUA_CLOSE_ALL, "Close ALL Instance\tCtrl F4"},
  };
  for (const Case& c : cases) EXPECT_EQ(item(c.command)->text().toStdString(), c.text) << c.command;
  EXPECT_EQ(win().browser_menu_action(CMD_PLAY_GAME)->text().toStdString(), "Play Game\tEnter");
  EXPECT_EQ(win().browser_menu_action(CMD_REFRESH_ROM_LIST)->text().toStdString(), "Refresh\tCtrl Shift R");
  EXPECT_EQ(win().toolbar_action(CMD_START_RESUME)->toolTip().toStdString(), "Start/Resume Emulation");
  EXPECT_EQ(win().toolbar_action(CMD_LOAD_ROM)->toolTip().toStdString(), "Load ROM...");
  EXPECT_TRUE(item(CMD_SELECT_SLOT_1)->isChecked());
  EXPECT_EQ(win().windowTitle().toStdString(), "Tarvane  0.5");
}

TEST_F(MainWindowTest, LanguageFilesTranslateTheMenusAndEnglishComesBack) {
  dir.write("lang/deutsch.lng",
            "[Deutsch]\nFile=&Datei\n&Load ROM...=&ROM laden...\nTotal ROMs=ROMs gesamt\n"
            "Pause=Anhalten\nSavestates Wrong Slot=Falscher Slot\n[English]\nVersion=1\n");
  write_settings("[Language]\nDefault=deutsch\n");
  start();
  EXPECT_EQ(win().menuBar()->actions()[0]->text().toStdString(), "&Datei");
  // A top-level menu the language does not name keeps its English text.
  EXPECT_EQ(win().menuBar()->actions()[1]->text().toStdString(), "&Emulation");
  EXPECT_EQ(item(CMD_LOAD_ROM)->text().toStdString(), "&ROM laden...\tCtrl O");
  EXPECT_EQ(item(CMD_PAUSE)->text().toStdString(), "Anhalten\tPause");
  EXPECT_EQ(item(CMD_CLOSE_ROM)->text().toStdString(), "&Close ROM\tCtrl F4");
  EXPECT_EQ(win().status_part(1).toStdString(), "ROMs gesamt: 0");
  std::vector<std::string> items;
  for (QAction* a : win().language_menu()->actions())
    items.push_back(a->text().toStdString() + (a->isChecked() ? "*" : ""));
  EXPECT_EQ(items, (std::vector<std::string>{"English", "Deutsch*"}));
  // Savestate alerts: the language's text, or the English one it lacks.
  EXPECT_EQ(savestate_alert_text("Savestates Wrong Slot", "wrong slot"), "Falscher Slot");
  EXPECT_EQ(savestate_alert_text("Savestates Wrong Region", "wrong ROM"), "wrong ROM");

  EXPECT_TRUE(win().dispatch(CMD_LANGUAGE_FIRST));
  EXPECT_EQ(settings.language.get(), "English");
  EXPECT_EQ(win().menuBar()->actions()[0]->text().toStdString(), "&File");
  EXPECT_EQ(item(CMD_LOAD_ROM)->text().toStdString(), "&Load ROM...\tCtrl O");
  EXPECT_EQ(win().status_part(1).toStdString(), "Total ROMs: 0");
  EXPECT_TRUE(win().language_menu()->actions()[0]->isChecked());
}

TEST_F(MainWindowTest, MenuStatesTitleAndStatusBarIdleRunningAndIdleAgain) {
  start({"--core", "pure"});
  const int idle_enabled[] = {CMD_LOAD_ROM, CMD_EXIT, CMD_SHOW_LOG_WINDOW, CMD_VIDEO_SETTINGS,
                              CMD_GENERATE_ROM_INFO, CMD_SHOW_TOOLBAR};
  const int run_only[] = {CMD_CLOSE_ROM, CMD_RESET_ROM, CMD_PAUSE, CMD_FRAME_ADVANCE,
                          CMD_FULL_SCREEN, CMD_GENERATE_BITMAP};
  for (int c : idle_enabled) EXPECT_TRUE(enabled(c)) << c;
  for (int c : run_only) EXPECT_FALSE(enabled(c)) << c;
  EXPECT_EQ(win().central()->currentWidget(), win().browser());
  EXPECT_EQ(win().status_part_count(), 2);
  EXPECT_EQ(win().status_part(1).toStdString(), "Total ROMs: 0");

  start_demo();
  for (int c : idle_enabled) EXPECT_TRUE(enabled(c)) << c;
  for (int c : run_only) EXPECT_TRUE(enabled(c)) << c;
  EXPECT_EQ(win().central()->currentWidget(), win().game_view());
  EXPECT_TRUE(wait_until([this] { return win().windowTitle() == "Tarvane  0.5 - TARVANE DEMO"; }));
  EXPECT_TRUE(win().toolbar_action(CMD_START_RESUME)->isChecked());
  EXPECT_TRUE(wait_until([this] { return win().status_part(0) == "Emulation started"; }));
  // Running: message, FPS, VI/s and the good name, indented.
  EXPECT_EQ(win().status_part_count(), 4);
  EXPECT_EQ(win().status_part(3).left(20).toStdString(), "        TARVANE DEMO");
  EXPECT_TRUE(wait_until([this] { return win().status_part(2).startsWith("VI/s: "); }))
      << win().status_part(0).toStdString() << "|" << win().status_part(1).toStdString() << "|"
      << win().status_part(2).toStdString() << "|" << win().status_part(3).toStdString();
  // The game view shows the demo's frames.
  EXPECT_TRUE(wait_until([this] { return win().game_view()->painted_serial() > 0; }));
  EXPECT_TRUE(wait_until([this] { return logged("Core = Pure Interpreter"); }));

  EXPECT_TRUE(win().dispatch(CMD_CLOSE_ROM));
  ASSERT_TRUE(wait_idle());
  for (int c : run_only) EXPECT_FALSE(enabled(c)) << c;
  EXPECT_EQ(win().central()->currentWidget(), win().browser());
  EXPECT_TRUE(wait_until([this] {
    return win().windowTitle() == "Tarvane  0.5" && win().status_part(0) == "Rom Closed";
  }));
  EXPECT_EQ(win().status_part_count(), 2);
  EXPECT_TRUE(logged("Rom closed."));
}

TEST_F(MainWindowTest, ToolTipsAreTheCommandsTexts) {
  start();
  for (const MenuLine& l : menu_bar_lines()) {
    QAction* a = l.command ? win().menu_action(l.command) : nullptr;
    if (!a) continue;
    EXPECT_EQ(a->toolTip(), a->text().section('\t', 0, 0).remove('&')) << l.command;
  }
  EXPECT_TRUE(win().toolbar_action(CMD_SETTINGS)->isEnabled());
  EXPECT_EQ(win().toolbar_action(CMD_SETTINGS)->toolTip().toStdString(), "Settings...");
  EXPECT_FALSE(win().browser_menu_action(CMD_ROM_PROPERTIES)->isEnabled());
}

// Every command of the menu bar, in the state it acts in. The plug-in dialogs, the
// savestates, the movies, AVI capture, the scripts and the exit have tests
// of their own below.
TEST_F(MainWindowTest, EveryBuiltMenuCommandDoesItsAction) {
  write_settings("[Recent Roms]\nRecentRom0=/roms/Old Game.z64\n");
  start({"--core", "pure"});
  std::set<int> checked = {CMD_VIDEO_SETTINGS, CMD_INPUT_SETTINGS, CMD_AUDIO_SETTINGS,
                           CMD_RSP_SETTINGS, CMD_EXIT, CMD_SAVE_STATE, CMD_SAVE_STATE_AS,
                           CMD_LOAD_STATE, CMD_LOAD_STATE_AS, CMD_STOP_RECORDING,
                           CMD_STOP_PLAYBACK, CMD_TOGGLE_READ_ONLY, CMD_LUA_NEW_INSTANCE,
                           CMD_LUA_CLOSE_ALL, CMD_START_AVI, CMD_STOP_AVI, CMD_SETTINGS,
                           // The browser's commands: tests/win/browser_window_test.cpp.
                           CMD_REFRESH_ROM_LIST, CMD_ROM_PROPERTIES, CMD_AUDIT_ROMS};
  for (int n = 0; n < 9; ++n) checked.insert(CMD_SELECT_SLOT_1 + n);
  for (int c : {CMD_START_RECORDING, CMD_START_PLAYBACK, CMD_ABOUT, CMD_LANGUAGE_INFO}) checked.insert(c);  // dialogs_test
  auto run = [&](int command, const std::function<void()>& check) {
    SCOPED_TRACE(command);
    checked.insert(command);
    check();
  };
  std::vector<std::string> opened;
  win().set_file_opener([&](const std::string& path) {
    opened.push_back(path);
    return true;
  });
  const fs::path cwd = fs::current_path();
  fs::current_path(dir.path());

  // ---- Idle.
  run(CMD_SHOW_TOOLBAR, [&] {
    ASSERT_FALSE(win().tool_bar()->isVisible());
    EXPECT_TRUE(win().dispatch(CMD_SHOW_TOOLBAR));
    EXPECT_TRUE(win().tool_bar()->isVisible());
    EXPECT_EQ(settings.use_toolbar.get(), 1);
    EXPECT_TRUE(item(CMD_SHOW_TOOLBAR)->isChecked());
    EXPECT_TRUE(win().dispatch(CMD_SHOW_TOOLBAR));
    EXPECT_FALSE(win().tool_bar()->isVisible());
  });
  run(CMD_SHOW_STATUSBAR, [&] {
    ASSERT_TRUE(win().statusBar()->isVisible());
    EXPECT_TRUE(win().dispatch(CMD_SHOW_STATUSBAR));
    EXPECT_FALSE(win().statusBar()->isVisible());
    EXPECT_EQ(settings.use_statusbar.get(), 0);
    EXPECT_TRUE(win().dispatch(CMD_SHOW_STATUSBAR));
    EXPECT_TRUE(win().statusBar()->isVisible());
    EXPECT_TRUE(item(CMD_SHOW_STATUSBAR)->isChecked());
  });
  run(CMD_RECENT_FREEZE, [&] {
    EXPECT_TRUE(win().dispatch(CMD_RECENT_FREEZE));
    EXPECT_EQ(settings.recent_freeze.get(), 1);
    EXPECT_TRUE(item(CMD_RECENT_FREEZE)->isChecked());
    EXPECT_TRUE(win().dispatch(CMD_RECENT_FREEZE));
    EXPECT_EQ(settings.recent_freeze.get(), 0);
  });
  run(CMD_RECENT_RESET, [&] {
    ASSERT_EQ(win().recent_menu()->actions().back()->text().toStdString(), "Old Game");
    EXPECT_TRUE(win().dispatch(CMD_RECENT_RESET));
    EXPECT_EQ(settings.recent_roms[0], "");
    EXPECT_EQ(win().recent_menu()->actions().back()->isSeparator(), true);
  });
  run(CMD_SHOW_LOG_WINDOW, [&] {
    EXPECT_TRUE(win().dispatch(CMD_SHOW_LOG_WINDOW));
    EXPECT_TRUE(win().log_window()->isVisible());
  });
  run(CMD_GENERATE_ROM_INFO, [&] {
    const std::string roms = list_roms({{"demo.z64", demo_rom()}});
    {
      Modals no(QMessageBox::No);
      EXPECT_TRUE(win().dispatch(CMD_GENERATE_ROM_INFO));
      ASSERT_EQ(no.boxes.size(), 1u);
      EXPECT_EQ(no.boxes[0].title, "ROM Info");
      EXPECT_EQ(no.boxes[0].text, "File romlist.txt created. Do you want to open it?");
    }
    // The row's good name column: the demo is not in the database, so its
    // internal name.
    const std::string name = win().catalogue().records().at(0).internal_name;
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(read_text(dir / "romlist.txt"), "Tarvane  0.5\n" + std::string(72, '-') + "\n" + name +
                                                  std::string(60 - name.size(), ' ') + " " + roms +
                                                  "/demo.z64\n");
    EXPECT_TRUE(opened.empty());
    Modals yes(QMessageBox::Yes);
    EXPECT_TRUE(win().dispatch(CMD_GENERATE_ROM_INFO));
    EXPECT_EQ(opened, std::vector<std::string>{(fs::path(dir.path()) / "romlist.txt").string()});
  });
  run(CMD_HELP_CONTENTS, [&] {
    Modals ok;
    EXPECT_FALSE(win().dispatch(CMD_HELP_CONTENTS));
    ASSERT_EQ(ok.boxes.size(), 1u);
    EXPECT_EQ(ok.boxes[0].text, "File not found: " + program_dir() + "readme.pdf");
  });
  run(CMD_WHATS_NEW, [&] {
    dir.write("whatsnew.txt", "news\n");
    EXPECT_TRUE(win().dispatch(CMD_WHATS_NEW));
    EXPECT_EQ(opened.back(), program_dir() + "whatsnew.txt");
  });
  run(CMD_LOAD_ROM, [&] {
    {
      Modals cancel;
      EXPECT_FALSE(win().dispatch(CMD_LOAD_ROM));
      EXPECT_EQ(cancel.file_dialogs, 1);
    }
    EXPECT_FALSE(rom_running());
    Modals choose(QMessageBox::Ok, demo_rom());
    EXPECT_TRUE(win().dispatch(CMD_LOAD_ROM));
    ASSERT_TRUE(wait_running());
    EXPECT_EQ(settings.recent_roms[0], demo_rom());
    // The file's directory joined the browser's list, and its ROMs are listed.
    EXPECT_EQ(win().catalogue().directories().back(), fs::path(demo_rom()).parent_path().string());
    bool listed = false;
    for (const RomRecord& r : win().catalogue().records()) listed = listed || r.path == demo_rom();
    EXPECT_TRUE(listed);
  });

  // ---- Running.
  run(CMD_PAUSE, [&] {
    EXPECT_TRUE(win().dispatch(CMD_PAUSE));
    EXPECT_TRUE(paused());
    EXPECT_TRUE(item(CMD_PAUSE)->isChecked());
    EXPECT_TRUE(win().toolbar_action(CMD_PAUSE)->isChecked());
    EXPECT_EQ(win().last_message(), "Emulation paused");
    EXPECT_TRUE(win().dispatch(CMD_PAUSE));
    EXPECT_FALSE(paused());
    EXPECT_FALSE(item(CMD_PAUSE)->isChecked());
    EXPECT_EQ(win().last_message(), "Emulation started");
  });
  run(CMD_FRAME_ADVANCE, [&] {
    pause_parked();
    // The first advance ends at the next controller poll; from there each
    // one runs exactly one frame of the demo.
    auto advance = [&] {
      EXPECT_TRUE(win().dispatch(CMD_FRAME_ADVANCE));
      ASSERT_TRUE(wait_until([&] { return run_state.frame_advance.load() == 0 && paused(); }));
      ASSERT_TRUE(wait_until_parked(5000));
    };
    advance();
    const uint32_t frames = demo_word(2);
    advance();
    EXPECT_EQ(demo_word(2), frames + 1);
    advance();
    EXPECT_EQ(demo_word(2), frames + 2);
  });
  run(CMD_START_RESUME, [&] {
    ASSERT_TRUE(paused());
    EXPECT_TRUE(win().dispatch(CMD_START_RESUME));
    EXPECT_FALSE(paused());
    EXPECT_TRUE(win().toolbar_action(CMD_START_RESUME)->isChecked());
  });
  run(CMD_GENERATE_BITMAP, [&] {
    EXPECT_TRUE(win().dispatch(CMD_GENERATE_BITMAP));
    bool found = false;
    for (const auto& e : fs::directory_iterator(dir / "ScreenShots"))
      found = found || e.path().extension() == ".png";
    EXPECT_TRUE(found);
  });
  run(CMD_TRACE_LOGGER, [&] {
    const std::string file = (fs::path(dir.path()) / "run.log").string();
    {
      Modals choose(QMessageBox::Ok, file);
      EXPECT_TRUE(win().dispatch(CMD_TRACE_LOGGER));
      EXPECT_EQ(choose.file_dialogs, 1);
    }
    EXPECT_TRUE(trace_running());
    EXPECT_EQ(item(CMD_TRACE_LOGGER)->text().toStdString(), "Stop &Trace Logger");
    EXPECT_FALSE(paused()) << "the run goes on while it is traced";
    const uint32_t frames = demo_word(2);
    EXPECT_TRUE(wait_until([&] { return demo_word(2) > frames + 2; }));
    EXPECT_TRUE(win().dispatch(CMD_TRACE_LOGGER));
    EXPECT_FALSE(trace_running());
    EXPECT_EQ(item(CMD_TRACE_LOGGER)->text().toStdString(), "Start &Trace Logger");
    ASSERT_TRUE(fs::exists(file));
    EXPECT_GT(fs::file_size(file), 0u) << "the instructions run meanwhile";
  });
  run(CMD_FULL_SCREEN, [&] {
    EXPECT_TRUE(win().dispatch(CMD_FULL_SCREEN));
    EXPECT_EQ(run_state.full_screen.load(), 1u);
    EXPECT_TRUE(win().isFullScreen());
    EXPECT_FALSE(win().menuBar()->isVisible());
    EXPECT_FALSE(win().statusBar()->isVisible());
    EXPECT_EQ(win().cursor().shape(), Qt::BlankCursor);
    EXPECT_TRUE(win().dispatch(CMD_FULL_SCREEN));
    EXPECT_EQ(run_state.full_screen.load(), 0u);
    EXPECT_FALSE(win().isFullScreen());
    EXPECT_TRUE(win().menuBar()->isVisible());
    EXPECT_TRUE(win().statusBar()->isVisible());
  });
  run(CMD_RESET_ROM, [&] {
    EXPECT_TRUE(win().dispatch(CMD_RESET_ROM));
    EXPECT_TRUE(wait_until([&] {
      const std::string log = log_text();
      size_t first = log.find("Emu thread: Emulation started....");
      return logged("Restart Rom") && first != std::string::npos &&
             log.find("Emu thread: Emulation started....", first + 1) != std::string::npos && running();
    }));
  });
  run(CMD_CLOSE_ROM, [&] {
    EXPECT_TRUE(win().dispatch(CMD_CLOSE_ROM));
    EXPECT_TRUE(stop_requested());
    ASSERT_TRUE(wait_idle());
  });
  run(CMD_RECENT_ROM_0, [&] {
    ASSERT_EQ(win().recent_menu()->actions().back()->text().toStdString(), "demo");
    win().recent_menu()->actions().back()->trigger();
    ASSERT_TRUE(wait_running());
  });
  fs::current_path(cwd);

  for (const MenuLine& line : menu_bar_lines()) {
    if (line.command) {
      EXPECT_TRUE(checked.count(line.command)) << "menu command " << line.command << " has no check";
    }
  }
}

// Savestates from the menu, the hotkeys and the file dialogs: at once while
// paused, at the emulation thread's next interrupt while running.
TEST_F(MainWindowTest, SavestatesOfSlotsAndChosenFiles) {
  start({"--core", "pure"});
  EXPECT_FALSE(enabled(CMD_SAVE_STATE));
  EXPECT_FALSE(win().dispatch(CMD_SAVE_STATE));  // no ROM: nothing to save
  start_demo();
  for (int c : {CMD_SAVE_STATE, CMD_SAVE_STATE_AS, CMD_LOAD_STATE, CMD_LOAD_STATE_AS})
    EXPECT_TRUE(enabled(c)) << c;
  auto advance = [&](int frames) {
    for (int i = 0; i < frames; ++i) {
      ASSERT_TRUE(win().dispatch(CMD_FRAME_ADVANCE));
      ASSERT_TRUE(wait_until([&] { return run_state.frame_advance.load() == 0 && paused(); }));
      ASSERT_TRUE(wait_until_parked(5000));
    }
  };
  auto exists = [](const std::string& path) { return fs::exists(path); };
  pause_parked();
  advance(1);

  // Paused: slot 3 is written before the command returns, and loading it
  // brings the demo's frame count back.
  EXPECT_TRUE(win().dispatch(CMD_SELECT_SLOT_1 + 2));
  EXPECT_TRUE(item(CMD_SELECT_SLOT_1 + 2)->isChecked());
  EXPECT_FALSE(item(CMD_SELECT_SLOT_1)->isChecked());
  const std::string slot3 = slot_file_path(3);
  EXPECT_TRUE(win().dispatch(CMD_SAVE_STATE));
  EXPECT_TRUE(exists(slot3));
  EXPECT_TRUE(wait_until([&] { return win().last_message() == "saving slot 3"; }));
  const uint32_t saved_frames = demo_word(2);
  advance(2);
  EXPECT_EQ(demo_word(2), saved_frames + 2);
  EXPECT_TRUE(win().dispatch(CMD_LOAD_STATE));
  EXPECT_EQ(demo_word(2), saved_frames);

  // A file of one's own: the name without an extension gets ".st", the slot
  // stays as it was, and the load dialog brings it back.
  const std::string mine = (fs::path(dir.path()) / "mine").string();
  {
    Modals choose(QMessageBox::Ok, mine);
    EXPECT_TRUE(win().dispatch(CMD_SAVE_STATE_AS));
    EXPECT_EQ(choose.file_dialogs, 1);
    EXPECT_TRUE(choose.boxes.empty());
  }
  EXPECT_TRUE(exists(mine + ".st"));
  EXPECT_EQ(current_savestate_slot(), 3);
  advance(1);
  {
    Modals choose(QMessageBox::Ok, mine + ".st");
    EXPECT_TRUE(win().dispatch(CMD_LOAD_STATE_AS));
    EXPECT_TRUE(choose.boxes.empty());
  }
  EXPECT_EQ(demo_word(2), saved_frames);
  {
    Modals cancel;
    EXPECT_FALSE(win().dispatch(CMD_LOAD_STATE_AS));
  }

  // Auto-increment: a save from slot 9 writes slot 0, which has no item.
  settings.auto_increment_save_slot = 1;
  EXPECT_TRUE(win().dispatch(CMD_SELECT_SLOT_1 + 8));
  EXPECT_TRUE(win().dispatch(CMD_SAVE_STATE));
  settings.auto_increment_save_slot = 0;
  EXPECT_EQ(current_savestate_slot(), 0);
  EXPECT_TRUE(exists(slot_file_path(0)));
  for (int n = 0; n < 9; ++n) EXPECT_FALSE(item(CMD_SELECT_SLOT_1 + n)->isChecked()) << n;

  // A missing slot: the alert, shown by its key without a language.
  settings.alert_saves_errors = 1;
  EXPECT_TRUE(win().dispatch(CMD_LOAD_SLOT_1 + 7));
  EXPECT_EQ(current_savestate_slot(), 8);
  EXPECT_TRUE(wait_until([&] { return win().last_message() == "Savestates Wrong Slot"; }))
      << win().last_message();

  // Running: Shift+F5 (save slot 5) is left for the emulation thread, which
  // writes the file at its next interrupt.
  ASSERT_TRUE(win().dispatch(CMD_PAUSE));
  ASSERT_FALSE(paused());
  key(win().game_view(), Qt::Key_F5, Qt::ShiftModifier);
  EXPECT_EQ(current_savestate_slot(), 5);
  EXPECT_TRUE(wait_until([&] { return exists(slot_file_path(5)); }));
}

// A movie recorded and played in the window (started through the recorder;
// the dialogs have tests of their own): each stop item only while its movie runs,
// Ctrl+Shift+S stopping whichever does, the read-only switch, and pauses
// that leave no log line while a movie runs.
TEST_F(MainWindowTest, MovieStopItemsReadOnlyAndQuietPauses) {
  start({"--core", "pure"});
  start_demo();
  EXPECT_FALSE(enabled(CMD_STOP_RECORDING));
  EXPECT_FALSE(enabled(CMD_STOP_PLAYBACK));

  const std::string movie = (fs::path(dir.path()) / "run.rzq").string();
  ASSERT_EQ(start_recording(movie, false), 0);
  ASSERT_TRUE(wait_until([] { return recorder_state() == VCR_RECORDING && movie_frame_counter() > 30; }));
  ASSERT_TRUE(wait_running());
  EXPECT_TRUE(wait_until([&] { return enabled(CMD_STOP_RECORDING); }));
  EXPECT_FALSE(enabled(CMD_STOP_PLAYBACK));

  const size_t pauses = log_text().size();
  EXPECT_TRUE(win().dispatch(CMD_PAUSE));
  EXPECT_TRUE(paused());
  EXPECT_TRUE(win().dispatch(CMD_PAUSE));
  EXPECT_FALSE(paused());
  EXPECT_EQ(log_text().find("Pause emulation", pauses), std::string::npos);

  EXPECT_TRUE(win().dispatch(CMD_TOGGLE_READ_ONLY));
  EXPECT_TRUE(read_only());
  EXPECT_TRUE(wait_until([&] { return win().last_message() == "read-only" && item(CMD_TOGGLE_READ_ONLY)->isChecked(); }));
  EXPECT_TRUE(win().dispatch(CMD_TOGGLE_READ_ONLY));
  EXPECT_TRUE(wait_until([&] { return win().last_message() == "read+write" && !item(CMD_TOGGLE_READ_ONLY)->isChecked(); }));

  EXPECT_FALSE(win().dispatch(CMD_STOP_PLAYBACK));  // nothing plays
  EXPECT_TRUE(win().dispatch(CMD_STOP_RECORDING));
  EXPECT_EQ(recorder_state(), VCR_IDLE);
  EXPECT_EQ(win().last_message(), "Recording stopped");
  EXPECT_FALSE(enabled(CMD_STOP_RECORDING));
  EXPECT_GT(fs::file_size(movie), 0x400u);

  ASSERT_EQ(start_playback(movie), 0);
  ASSERT_TRUE(wait_until([] { return recorder_state() == VCR_PLAYING; }));
  ASSERT_TRUE(wait_running());
  EXPECT_TRUE(wait_until([&] { return enabled(CMD_STOP_PLAYBACK); }));
  EXPECT_FALSE(enabled(CMD_STOP_RECORDING));
  key(win().game_view(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(recorder_state(), VCR_IDLE);
  EXPECT_EQ(win().last_message(), "Playback stopped");
  EXPECT_FALSE(enabled(CMD_STOP_PLAYBACK));
}

// Script windows: a script runs with its console, stops, fails, restarts
// from the reload hotkey, and "Close ALL Instance" closes every window; the
// reload opens a window when none is open. Scripts see the keyboard.
// What a script draws is laid over the game view.
TEST_F(MainWindowTest, ScriptDrawingShowsOverTheGameView) {
  start({"--core", "pure"});
  start_demo();
  const std::string script = (fs::path(dir.path()) / "draw.lua").string();
  dir.write("draw.lua",
            "gui.register(function()\n"
            "  wgui.setbrush('#123456') wgui.setpen('#123456') wgui.rect(2, 2, 30, 30)\n"
            "end)\n");
  ASSERT_TRUE(win().dispatch(CMD_LUA_NEW_INSTANCE));
  LuaScriptWindow* w = win().script_windows().back();
  w->path_box()->setText(QString::fromStdString(script));
  // A colour the demo never shows.
  auto drawn_at = [&](int x, int y) {
    const QImage shot = win().game_view()->grab().toImage();
    const QColor c = shot.pixelColor(x, y);
    return std::abs(c.red() - 0x12) < 3 && std::abs(c.green() - 0x34) < 3 && std::abs(c.blue() - 0x56) < 3;
  };
  EXPECT_FALSE(drawn_at(10, 10));
  w->run_button()->click();
  EXPECT_TRUE(wait_until([&] { return drawn_at(10, 10); })) << "the drawing shows";
  EXPECT_FALSE(drawn_at(60, 60)) << "only where the script drew";
  w->stop_button()->click();
}

TEST_F(MainWindowTest, ScriptWindowsRunStopReloadAndCloseAll) {
  start({"--core", "pure"});
  start_demo();
  const std::string script = (fs::path(dir.path()) / "count.lua").string();
  dir.write("count.lua",
            "print('hello', 1)\n"
            "local n = 0\n"
            "emu.atvi(function() n = n + 1 if n == 3 then print('vi 3') end end)\n");
  const std::string broken = (fs::path(dir.path()) / "broken.lua").string();
  dir.write("broken.lua", "error('boom')\n");

  EXPECT_TRUE(win().dispatch(CMD_LUA_NEW_INSTANCE));
  ASSERT_EQ(win().script_windows().size(), 1u);
  LuaScriptWindow* w = win().script_windows()[0];
  EXPECT_EQ(w->windowTitle().toStdString(), "Lua Script");
  EXPECT_FALSE(w->stop_button()->isEnabled());
  auto console = [&] { return w->console()->toPlainText().toStdString(); };
  auto shows = [&](const std::string& part) { return console().find(part) != std::string::npos; };

  w->path_box()->setText(QString::fromStdString(script));
  w->run_button()->click();
  EXPECT_TRUE(wait_until([&] { return shows("hello\t1\n") && shows("vi 3"); })) << console();
  EXPECT_EQ(w->run_button()->text().toStdString(), "Restart");
  EXPECT_TRUE(w->stop_button()->isEnabled());
  EXPECT_EQ(settings.script_path.get(), script);

  w->stop_button()->click();
  EXPECT_TRUE(wait_until([&] { return w->run_button()->text() == "Run" && !w->stop_button()->isEnabled(); }));

  w->path_box()->setText(QString::fromStdString(broken));
  w->run_button()->click();
  EXPECT_TRUE(wait_until([&] { return shows("boom"); })) << console();
  EXPECT_TRUE(wait_until([&] { return !w->stop_button()->isEnabled(); }));

  std::vector<std::string> edited;
  w->set_editor([&](const std::string& path) {
    edited.push_back(path);
    return true;
  });
  for (QPushButton* b : w->findChildren<QPushButton*>()) {
    if (b->text() == "Edit") b->click();
    if (b->text() == "Clear") b->click();
  }
  EXPECT_EQ(edited, std::vector<std::string>{broken});
  EXPECT_EQ(console(), "");

  // The reload runs the first window's script again.
  w->path_box()->setText(QString::fromStdString(script));
  settings.script_path = script;
  EXPECT_TRUE(win().dispatch(CMD_LUA_RELOAD));
  EXPECT_TRUE(wait_until([&] { return shows("hello"); })) << console();

  // The game view's keys are the scripts' keyboard.
  QTest::keyPress(win().game_view(), Qt::Key_K);
  EXPECT_TRUE(win().host_input().down['K']);
  QTest::keyRelease(win().game_view(), Qt::Key_K);
  EXPECT_FALSE(win().host_input().down['K']);

  EXPECT_TRUE(win().dispatch(CMD_LUA_CLOSE_ALL));
  EXPECT_TRUE(wait_until([&] { return win().script_windows().empty(); }));
  EXPECT_TRUE(wait_until([&] { return logged("Lua destruct"); }));

  // A reload without a window opens one on the last script path and runs it.
  EXPECT_TRUE(win().dispatch(CMD_LUA_RELOAD));
  ASSERT_TRUE(wait_until([&] { return win().script_windows().size() == 1; }));
  w = win().script_windows()[0];
  EXPECT_EQ(w->path_box()->text().toStdString(), script);
  EXPECT_TRUE(wait_until([&] { return shows("hello"); })) << console();

  // Without a ROM the windows close at once.
  EXPECT_TRUE(win().dispatch(CMD_CLOSE_ROM));
  ASSERT_TRUE(wait_idle());
  EXPECT_TRUE(win().dispatch(CMD_LUA_NEW_INSTANCE));
  EXPECT_EQ(win().script_windows().size(), 2u);
  EXPECT_TRUE(win().dispatch(CMD_LUA_CLOSE_ALL));
  EXPECT_TRUE(win().script_windows().empty());
}

// AVI capture from the menu: ".avi" added to a bare name and kept in any
// letter case, the window on top and full screen refused while it runs,
// each item enabled only when it applies.
TEST_F(MainWindowTest, AviCaptureStartsAndStopsFromTheMenu) {
  start({"--core", "pure"});
  EXPECT_FALSE(enabled(CMD_START_AVI));
  start_demo();
  EXPECT_TRUE(enabled(CMD_START_AVI));
  EXPECT_FALSE(enabled(CMD_STOP_AVI));
  struct Case {
    const char* typed;
    const char* written;
  } cases[] = {{"clip", "clip.avi"}, {"LOUD.AVI", "LOUD.AVI"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const fs::path typed = fs::path(dir.path()) / c.typed;
    {
      Modals choose(QMessageBox::Ok, typed.string());
      DialogAnswer<AviCodecDialog> codec([](AviCodecDialog& d, int) { accept_later(d); });
      ASSERT_TRUE(win().dispatch(CMD_START_AVI));
      EXPECT_TRUE(choose.boxes.empty());
    }
    EXPECT_TRUE(capture_running());
    EXPECT_FALSE(paused());  // it ran before the dialog: it runs again
    EXPECT_EQ(win().last_message(), "Recording avi...");
    EXPECT_TRUE(wait_until([&] { return enabled(CMD_STOP_AVI) && !enabled(CMD_START_AVI); }));
    EXPECT_TRUE(win().windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(enabled(CMD_FULL_SCREEN));
    EXPECT_FALSE(win().dispatch(CMD_FULL_SCREEN));
    QTest::qWait(200);
    EXPECT_TRUE(win().dispatch(CMD_STOP_AVI));
    EXPECT_FALSE(capture_running());
    EXPECT_EQ(win().last_message(), "Stopped AVI capture");
    EXPECT_TRUE(wait_until([&] { return !enabled(CMD_STOP_AVI) && enabled(CMD_START_AVI); }));
    EXPECT_FALSE(win().windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    const fs::path written = fs::path(dir.path()) / c.written;
    ASSERT_TRUE(fs::exists(written));
    EXPECT_GT(fs::file_size(written), 1000u);
  }
  EXPECT_FALSE(win().dispatch(CMD_STOP_AVI));  // nothing to stop
}

TEST_F(MainWindowTest, PluginSettingsCommandsOpenTheChosenPluginsDialogs) {
  const std::string plugins = testpaths::bin_dir() + "/test-plugins";
  start({"--plugin-dir", plugins, "-v", "Fixture Graphics", "-c", "Fixture Input", "-a", "Fixture Audio",
         "-rsp", "Fixture RSP"});
  struct Case {
    int command;
    int slot;
    const char* counter;  // what the dialog's call leaves behind in the fixture
  } cases[] = {
      {CMD_VIDEO_SETTINGS, SLOT_GFX, "DllConfig"},
      {CMD_INPUT_SETTINGS, SLOT_INPUT, "CloseDLL"},
      {CMD_AUDIO_SETTINGS, SLOT_AUDIO, "CloseDLL"},
      {CMD_RSP_SETTINGS, SLOT_RSP, "InitiateRSP"},
  };
  using CountFn = int (*)(const char*);
  for (const Case& c : cases) {
    void* handle = find_plugin_handle(chosen_plugins()[size_t(c.slot)]);
    ASSERT_TRUE(handle) << c.command;
    auto count = reinterpret_cast<CountFn>(dlsym(handle, "FixtureCount"));
    ASSERT_TRUE(count);
    const int before = count(c.counter);
    EXPECT_TRUE(win().dispatch(c.command));
    EXPECT_EQ(count(c.counter), before + 1) << c.command;
  }
}

TEST_F(MainWindowTest, BrowserRowsStartFromTheMenuEnterAndTheToolbar) {
  start({"--core", "pure"});
  RomListView* b = win().browser();
  EXPECT_FALSE(win().dispatch(CMD_PLAY_GAME));  // nothing selected
  EXPECT_EQ(win().status_part(1).toStdString(), "Total ROMs: 0");
  list_roms({{"demo.z64", demo_rom()}});
  EXPECT_EQ(win().status_part(1).toStdString(), "Total ROMs: 1");
  select_row(0);
  b->setFocus();
  key(b, Qt::Key_Return);  // the Enter accelerator
  ASSERT_TRUE(wait_running());
  EXPECT_FALSE(win().dispatch(CMD_PLAY_GAME_ENTER));  // idle only
  EXPECT_TRUE(win().dispatch(CMD_CLOSE_ROM));
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(win().browser()->selected_path(), win().catalogue().records().at(0).path);  // kept
  EXPECT_TRUE(win().dispatch(CMD_START_RESUME));
  ASSERT_TRUE(wait_running());
  EXPECT_TRUE(win().dispatch(CMD_CLOSE_ROM));
  ASSERT_TRUE(wait_idle());
  win().browser_menu_action(CMD_PLAY_GAME)->trigger();
  ASSERT_TRUE(wait_running());
  EXPECT_TRUE(win().dispatch(CMD_CLOSE_ROM));
  ASSERT_TRUE(wait_idle());
  // A double click on a row plays it.
  // (The event sequence of a real double click: press, release, double
  // click, release.)
  const QPoint at = b->visualRect(b->model()->index(0, 0)).center();
  QTest::mousePress(b->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseRelease(b->viewport(), Qt::LeftButton, {}, at);
  QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(at), b->viewport()->mapToGlobal(QPointF(at)),
                  Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(b->viewport(), &dbl);
  QTest::mouseRelease(b->viewport(), Qt::LeftButton, {}, at);
  ASSERT_TRUE(wait_running());
}

TEST_F(MainWindowTest, HotkeysFromTheSettingsFireTheirCommands) {
  write_settings(
      "[Hotkeys]\n"
      // K with Shift speeds up; a second hotkey on Shift+K fires after it.
      "Speed Up Key=75\nSpeed Up Shift=1\nReadOnly Key=75\nReadOnly Shift=1\n"
      // Alt alone selects slot 5; Ctrl alone is fast forward.
      "Select 5 Key=0\nSelect 5 Alt=1\nFast Forward Key=0\nFast Forward Ctrl=1\n"
      // The down arrow is frame advance (nothing while idle).
      "Frame Advance Key=40\n");
  start();
  QWidget* w = win().browser();
  w->setFocus();
  auto speed = [] { return settings.fps_modifier.get(); };
  key(w, Qt::Key_K);
  EXPECT_EQ(speed(), 100);
  key(w, Qt::Key_K, Qt::ShiftModifier);
  EXPECT_EQ(speed(), 125);
  EXPECT_EQ(win().last_message(), "read-only");  // ReadOnly fired after Speed Up
  set_read_only(false);
  // Default hotkeys still in place: "-" slows down, F2 loads slot 2 (which
  // only selects it while idle), "7" selects slot 7.
  key(w, Qt::Key_Minus);
  EXPECT_EQ(speed(), 100);
  EXPECT_EQ(win().last_message(), "Speed Limit: 100%");
  key(w, Qt::Key_F2);
  EXPECT_EQ(current_savestate_slot(), 2);
  key(w, Qt::Key_7);
  EXPECT_EQ(current_savestate_slot(), 7);
  EXPECT_TRUE(item(CMD_SELECT_SLOT_1 + 6)->isChecked());
  // A modifier-only hotkey fires when its modifier goes down and again with
  // every key pressed while it is held; releases fire nothing.
  auto fired_by = [&](QEvent::Type type, Qt::Key k, Qt::KeyboardModifiers m) {
    select_slot(1);
    send(w, type, k, m);
    return current_savestate_slot() == 5;
  };
  EXPECT_TRUE(fired_by(QEvent::KeyPress, Qt::Key_Alt, Qt::NoModifier));
  EXPECT_TRUE(fired_by(QEvent::KeyPress, Qt::Key_X, Qt::AltModifier));
  EXPECT_FALSE(fired_by(QEvent::KeyRelease, Qt::Key_X, Qt::AltModifier));
  EXPECT_FALSE(fired_by(QEvent::KeyRelease, Qt::Key_Alt, Qt::AltModifier));
  EXPECT_FALSE(fired_by(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier));
  send(w, QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier);
  QTest::keyPress(w, Qt::Key_Control, Qt::ControlModifier);
  EXPECT_EQ(run_state.fast_forward.load(), 0u);
  QTest::keyRelease(w, Qt::Key_Control, Qt::NoModifier);
  EXPECT_EQ(run_state.fast_forward.load(), 1u);
  // A key that fired a hotkey does not reach the list.
  list_roms({{"a.z64", demo_rom()}, {"b.z64", demo_rom()}});
  select_row(0);
  key(w, Qt::Key_Down);
  EXPECT_EQ(win().browser()->currentIndex().row(), 0);
  // An accelerator comes before a hotkey on the same key: Ctrl+F4 is Close
  // ROM (idle: nothing), not "Lua Script CloseAll".
  key(w, Qt::Key_Minus);
  EXPECT_EQ(win().last_message(), "Speed Limit: 90%");
  key(w, Qt::Key_F4, Qt::ControlModifier);
  EXPECT_EQ(win().last_message(), "Speed Limit: 90%");
}

TEST_F(MainWindowTest, RunningKeysReachTheGameAndTabHoldsFastForward) {
  start({"--core", "pure"});
  start_demo();
  GameView* v = win().game_view();
  v->setFocus();
  QTest::keyPress(v, Qt::Key_X);  // the bundled input plug-in's A button
  ASSERT_TRUE(wait_until([&] {
    pause_parked();
    const bool pressed = (demo_word(3) & kDemoButtonA) != 0;
    win().dispatch(CMD_PAUSE);
    return pressed;
  }, 20000));
  QTest::keyRelease(v, Qt::Key_X);
  ASSERT_TRUE(wait_until([&] {
    pause_parked();
    const bool pressed = (demo_word(3) & kDemoButtonA) != 0;
    win().dispatch(CMD_PAUSE);
    return !pressed;
  }, 20000));
  // Tab is the fast-forward hotkey: held while down; the focus stays.
  QTest::keyPress(v, Qt::Key_Tab);
  EXPECT_EQ(run_state.fast_forward.load(), 0u);
  EXPECT_TRUE(v->hasFocus());
  QTest::keyRelease(v, Qt::Key_Tab);
  EXPECT_EQ(run_state.fast_forward.load(), 1u);
  // Enter is a game key while running, not the browser's accelerator.
  key(v, Qt::Key_Return);
  EXPECT_TRUE(running());
  // The Pause key is the pause hotkey.
  key(v, Qt::Key_Pause);
  EXPECT_TRUE(paused());
  key(v, Qt::Key_Pause);
  EXPECT_FALSE(paused());
}

TEST_F(MainWindowTest, AnOpenMenuPausesAndClosingItResumes) {
  start({"--core", "pure"});
  start_demo();
  QMenu* emulation = win().menuBar()->actions()[1]->menu();
  emulation->popup(win().mapToGlobal(QPoint(10, 10)));
  ASSERT_TRUE(wait_until([&] { return emulation->isVisible(); }));
  EXPECT_TRUE(paused());
  EXPECT_FALSE(item(CMD_PAUSE)->isChecked());  // a menu's pause leaves the item alone
  emulation->hide();
  ASSERT_TRUE(wait_until([&] { return !emulation->isVisible(); }));
  EXPECT_FALSE(paused());
  // Paused before the menu opened: it stays paused after.
  win().dispatch(CMD_PAUSE);
  emulation->popup(win().mapToGlobal(QPoint(10, 10)));
  ASSERT_TRUE(wait_until([&] { return emulation->isVisible(); }));
  emulation->hide();
  ASSERT_TRUE(wait_until([&] { return !emulation->isVisible(); }));
  EXPECT_TRUE(paused());
  EXPECT_TRUE(item(CMD_PAUSE)->isChecked());
}

TEST_F(MainWindowTest, LosingActivationPausesWhenTheSettingSaysSo) {
  start({"--core", "pure"});
  start_demo();
  QWidget other;
  other.show();
  auto activate = [](QWidget& w) {
    w.activateWindow();
    return wait_until([&] { return w.isActiveWindow(); }, 5000);
  };
  ASSERT_TRUE(activate(win()));
  ASSERT_TRUE(activate(other));
  // The window pauses once the activation change has settled (a queued
  // check), so the test waits for it rather than looking at once.
  EXPECT_TRUE(wait_until([&] { return paused(); }, 5000));
  ASSERT_TRUE(activate(win()));
  EXPECT_FALSE(paused());
  // The program's own windows keep it active.
  ASSERT_TRUE(win().dispatch(CMD_SHOW_LOG_WINDOW));
  ASSERT_TRUE(activate(*win().log_window()));
  QTest::qWait(50);
  EXPECT_FALSE(paused());
  ASSERT_TRUE(activate(win()));
  settings.pause_when_not_active = 0;
  ASSERT_TRUE(activate(other));
  QTest::qWait(50);  // the queued check has run
  EXPECT_FALSE(paused());
  ASSERT_TRUE(activate(win()));
  // A pause of the user's own is not undone by the activation.
  settings.pause_when_not_active = 1;
  win().dispatch(CMD_PAUSE);
  ASSERT_TRUE(activate(other));
  ASSERT_TRUE(activate(win()));
  EXPECT_TRUE(paused());
}

}  // namespace
