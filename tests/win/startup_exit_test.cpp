// Start-up and exit of the desktop program in the process: what is read
// before the window exists, what the command line does, and what the exit
// writes (or leaves alone).
#include <QStatusBar>
#include <QToolBar>
#include <filesystem>

#include "main/win/bare_window.h"
#include "main/win/config/commands.h"
#include "main/win/game_view.h"
#include "platform/ini_file.h"
#include "plugins/plugin_host.h"
#include "qt_support.h"
#include "settings/settings.h"

namespace fs = std::filesystem;

namespace {

// Fixture for tests that run the desktop program's whole life inside the test process. Each test
// seeds files in the temporary directory, starts the program, drives it through commands, keys or
// a signal, and then checks the log, the window and the files left on disk. Files have to be
// written before the start because they are read while the program comes up. With a ROM running,
// exit is asynchronous, so those tests poll exit_completed() before they look at the result.
class StartupExit : public DesktopTest {
 protected:
  // Loads the file from disk anew, so checks see what the exit really wrote and not the program's
  // memory. A failed load is recorded, and the ini object is still returned.
  IniFile written_settings() {
    IniFile ini;
    EXPECT_TRUE(ini.load(dir / "tarvane.cfg"));
    return ini;
  }
  // A failing ASSERT returns from this helper only; the calling test carries on with its next
  // line.
  void exit_and_wait() {
    desktop->request_exit();
    ASSERT_TRUE(wait_until([this] { return desktop->exit_completed(); }));
  }
};

TEST_F(StartupExit, SettingsAreReadBeforeTheWindowIsMade) {
  dir.write("tarvane.cfg",
            "[Window]\nX=40\nY=30\nWidth=500\nHeight=400\n[Advanced]\nUse Toolbar=1\nUse Statusbar=0\n");
  start();
  // Position and size in the file describe the outer rectangle, so the comparison uses
  // frameGeometry() and not geometry().
  EXPECT_EQ(win().frameGeometry(), QRect(40, 30, 500, 400));
  EXPECT_TRUE(win().tool_bar()->isVisible());
  EXPECT_FALSE(win().statusBar()->isVisible());
  EXPECT_TRUE(win().menu_action(CMD_SHOW_TOOLBAR)->isChecked());
  // The program's directories, each in its one spelling.
  for (const char* d : {"Save", "Mempaks", "lang", "ScreenShots", "plugin"})
    EXPECT_TRUE(fs::is_directory(dir / d)) << d;
  EXPECT_EQ(win().last_message(), "Tarvane - Nintendo 64 emulator");
  EXPECT_TRUE(logged("No command line params specified"));
}

TEST_F(StartupExit, WithoutSettingsTheWindowIsCentred) {
  start();
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // The default size is 640 by 480. With 1920 by 1040 available, for instance, the window lands at
  // x = 640 and y = 280.
  EXPECT_EQ(win().frameGeometry(),
            QRect((screen.width() - 640) / 2, (screen.height() - 480) / 2, 640, 480));
}

TEST_F(StartupExit, ExitWritesTheLiveWindowTheHotkeysAndTheRomDatabase) {
  // One known key with a chosen value and one section the program does not own: both have to
  // survive the rewrite on exit.
  dir.write("tarvane.cfg", "[Hotkeys]\nSpeed Up Key=75\n[Somebody Else]\nKept=1\n");
  dir.write("tarvane.ini", "[ADF682CE5FF6304603B50F52926B435D]\nGood Name=Tarvane Demo (U)\n"
                           "Header Code=B6C8D0E0-F2CA74B0-C:45\n\n");
  start();
  win().move(12, 34);
  win().resize(600, 450);
  // Lets the move and resize events arrive before the frame is measured; the values read next are
  // the reference for the saved ones.
  QCoreApplication::processEvents();
  const QRect outer = win().frameGeometry();
  ASSERT_EQ(outer.topLeft(), QPoint(12, 34));
  ASSERT_GE(outer.width(), 600);
  ASSERT_TRUE(win().dispatch(CMD_EXIT));
  // No ROM is running, so the exit is finished by the time dispatch() returns and nothing has to
  // be waited for.
  ASSERT_TRUE(desktop->exit_completed());
  EXPECT_FALSE(win().isVisible());
  IniFile ini = written_settings();
  // The fallback of -1 matches none of the expected values, so a missing key fails the check
  // instead of passing unnoticed.
  EXPECT_EQ(ini.get_int("Window", "X", -1), 12);
  EXPECT_EQ(ini.get_int("Window", "Y", -1), 34);
  // The outer rectangle, frame included.
  EXPECT_EQ(ini.get_int("Window", "Width", -1), outer.width());
  EXPECT_EQ(ini.get_int("Window", "Height", -1), outer.height());
  EXPECT_EQ(ini.get_int("Hotkeys", "Speed Up Key", -1), 75);
  // This key was not in the seeded file, so the 9 is a default that the exit wrote out.
  EXPECT_EQ(ini.get_int("Hotkeys", "Fast Forward Key", -1), 9);
  EXPECT_EQ(ini.get_int("Somebody Else", "Kept", -1), 1);
  // The ROM database, compressed as `Compressed Ini` says.
  const std::vector<uint8_t> db = read_bytes(dir / "tarvane.ini");
  // Stops the test before the two reads below could run past a short or empty file.
  ASSERT_GE(db.size(), 2u);
  // 1F 8B are the two bytes that open every gzip stream.
  EXPECT_EQ(db[0], 0x1F);
  EXPECT_EQ(db[1], 0x8B);
}

TEST_F(StartupExit, ExitWhileRunningClosesTheRomFirst) {
  start({"--core", "pure"});
  desktop->start_rom_later(demo_rom());
  ASSERT_TRUE(wait_running());
  desktop->request_exit();
  EXPECT_FALSE(desktop->exit_completed());  // the ROM closes first
  ASSERT_TRUE(wait_until([this] { return desktop->exit_completed(); }));
  EXPECT_TRUE(logged("Rom closed."));
  EXPECT_FALSE(rom_running());
  // Started from the menu, not the command line: the settings are written,
  // the recent list with the ROM in it.
  EXPECT_EQ(written_settings().get_string("Recent Roms", "RecentRom0"), demo_rom());
}

TEST_F(StartupExit, ARomFromTheCommandLineLeavesTheFilesAloneUnlessSave) {
  dir.write("tarvane.cfg", "[CPU]\nCore=0\n");
  start({"--core", "pure", "-g", demo_rom()});
  ASSERT_TRUE(wait_running());
  EXPECT_TRUE(logged("Command Line: Rom Name :" + demo_rom()));
  EXPECT_TRUE(wait_until([this] { return logged("Core = Pure Interpreter"); }));
  exit_and_wait();
  // Compares raw text rather than parsed values, so even a rewrite with the same settings would
  // show.
  EXPECT_EQ(read_text(dir / "tarvane.cfg"), "[CPU]\nCore=0\n");
  finish();

  // Second run in the same directory, on the file the first run left untouched; only the save
  // switch differs.
  start({"--core", "pure", "-Save", "-g", demo_rom()});
  ASSERT_TRUE(wait_running());
  EXPECT_TRUE(logged("Command Line: Save mode on"));
  exit_and_wait();
  IniFile ini = written_settings();
  // --core is for this run only.
  EXPECT_EQ(ini.get_int("CPU", "Core", -1), 0);
  EXPECT_EQ(ini.get_string("Recent Roms", "RecentRom0"), demo_rom());
}

TEST_F(StartupExit, FullScreenFromTheCommandLineIsForThisRunOnly) {
  // The switch is spelled -save here and -Save in the test above; both have to turn saving on.
  start({"--core", "pure", "-f", "-save", "-g", demo_rom()});
  EXPECT_TRUE(logged("Command Line: Fullscreen mode on"));
  ASSERT_TRUE(wait_running());
  ASSERT_TRUE(wait_until([this] { return win().isFullScreen(); }));
  EXPECT_EQ(run_state.full_screen.load(), 1u);
  exit_and_wait();
  // The key must be present and 0: a missing key would give -1, and a leaked command line choice
  // would give 1.
  EXPECT_EQ(written_settings().get_int("Advanced", "Start Full Screen", -1), 0);
}

TEST_F(StartupExit, PluginsNamedOnTheCommandLine) {
  // The stored input plug-in is the fixture's file; the command line names
  // a graphics plug-in that exists, an input plug-in that does not and an
  // input plug-in for the audio slot.
  dir.write("tarvane.cfg", "[Plugins]\nInput=input_old.so\n");
  start({"--plugin-dir", testpaths::bin_dir() + "/test-plugins", "-v", "Fixture Graphics", "-c",
         "No Such Input", "-a", "Fixture Input", "-RSP", "Fixture RSP"});
  const std::array<std::string, 4> chosen = chosen_plugins();
  EXPECT_EQ(chosen[SLOT_GFX], "Fixture Graphics");
  // The name belongs to input_old.so from the settings file, so a failed lookup must not clear the
  // slot.
  EXPECT_EQ(chosen[SLOT_INPUT], "Fixture Input Old");  // the stored choice stays
  EXPECT_NE(chosen[SLOT_AUDIO], "Fixture Input");      // not a plug-in of that kind
  EXPECT_EQ(chosen[SLOT_RSP], "Fixture RSP");
  EXPECT_TRUE(logged("Command Line: Checking plugin name: Fixture Graphics"));
  EXPECT_TRUE(logged("Command Line: Loaded Plugin : Fixture Graphics"));
  EXPECT_TRUE(logged("Command Line: Checking plugin name: No Such Input"));
  // The "Checking" line appears even for a name that is not found; "Loaded Plugin" marks a match
  // of the right kind.
  EXPECT_FALSE(logged("Command Line: Loaded Plugin : No Such Input"));
  EXPECT_FALSE(logged("Command Line: Loaded Plugin : Fixture Input"));
  EXPECT_TRUE(logged("Command Line: Rom name not specified"));
}

TEST_F(StartupExit, ARomThatCannotStartIsReportedAndEndsARunMeantToEndItself) {
  Modals ok;
  start({"--frames", "5", "-g", (dir / "missing.z64")});
  ASSERT_TRUE(wait_until([this] { return desktop->exit_completed(); }));
  EXPECT_EQ(desktop->exit_status(), 1);
  EXPECT_TRUE(logged("Command Line: Rom not found"));
  ASSERT_FALSE(ok.boxes.empty());
  EXPECT_EQ(ok.boxes.back().text, "Failed to open rom");
}

TEST_F(StartupExit, FramesEndTheRunAndTheProgram) {
  start({"--core", "pure", "--frames", "10", "-g", demo_rom()});
  ASSERT_TRUE(wait_until([this] { return desktop->exit_completed(); }));
  EXPECT_EQ(desktop->exit_status(), 0);
  EXPECT_TRUE(logged("Rom closed."));
}

TEST_F(StartupExit, ASignalEndsTheProgramTheNormalWay) {
  int signal = 0;
  CommandLine cl;
  std::string error;
  ASSERT_TRUE(parse_command_line({"--core", "pure", "-g", demo_rom()}, cl, error));
  // The desktop is built by hand here because the test needs its own pending_signal in the
  // options.
  DesktopOptions options;
  options.redirect_streams = false;
  // Captured by reference, so the assignment further down is seen the next time the program asks.
  options.pending_signal = [&] { return signal; };
  desktop = std::make_unique<Desktop>(cl, options);
  desktop->start();
  ASSERT_TRUE(wait_running());
  signal = 15;
  ASSERT_TRUE(wait_until([this] { return desktop->exit_completed(); }));
  // Follows the shell convention of 128 plus the signal number, here 143.
  EXPECT_EQ(desktop->exit_status(), 128 + 15);
  EXPECT_TRUE(logged("Rom closed."));
}

TEST_F(StartupExit, NoGuiIsABareWindowWithTabAndEscape) {
  start({"-nogui"});
  ASSERT_TRUE(desktop->bare_window());
  EXPECT_FALSE(desktop->main_window());
  BareWindow& bare = *desktop->bare_window();
  EXPECT_EQ(bare.windowTitle().toStdString(), "Tarvane  0.5");
  EXPECT_TRUE(bare.isVisible());
  QTest::keyPress(&bare, Qt::Key_Tab);
  // Pressing Tab changes nothing yet; fast forward switches on when the key is released.
  EXPECT_EQ(run_state.fast_forward.load(), 0u);
  QTest::keyRelease(&bare, Qt::Key_Tab);
  EXPECT_EQ(run_state.fast_forward.load(), 1u);
  QTest::keyClick(&bare, Qt::Key_Escape);
  ASSERT_TRUE(desktop->exit_completed());
  // Written without the interface's own keys (browser, recent ROMs).
  IniFile ini = written_settings();
  EXPECT_TRUE(ini.has_section("Window"));
  EXPECT_FALSE(ini.find("Recent Roms", "RecentRom0"));
  EXPECT_FALSE(ini.find("Rom Browser", "Good Name"));
}

TEST_F(StartupExit, NoGuiRunsTheRomInTheBareWindow) {
  start({"-nogui", "--core", "pure", "-g", demo_rom()});
  ASSERT_TRUE(wait_until([] { return run_state.emulation_running.load() != 0; }));
  GameView* view = desktop->bare_window()->game_view();
  // A serial above zero means the view has painted, not merely that emulation has started.
  EXPECT_TRUE(wait_until([&] { return view->painted_serial() > 0; }));
  EXPECT_TRUE(wait_until([this] {
    return desktop->bare_window()->windowTitle() == "Tarvane  0.5 - TARVANE DEMO";
  }));
  QTest::keyClick(desktop->bare_window(), Qt::Key_Escape);
  // Unlike Escape with no ROM loaded, this exit has to wait for the running ROM to close.
  ASSERT_TRUE(wait_until([this] { return desktop->exit_completed(); }));
  EXPECT_FALSE(rom_running());
}

}  // namespace
