// The desktop program: start-up in its fixed order, the command line, the
// hooks through which the run loop reaches the window, and the exit.
//
// Start-up: (1) standard output and error to "stdout.txt" and "stderr.txt",
// (2) the program directory, (3) the ROM database, (4) the program's
// directories, (5) the settings and hotkeys, (6) with -nogui the bare window,
// or (7) the main window with the plug-in list, toolbar, status bar,
// translated menus, browser, recent ROMs and speed limit, (8) the log
// window, (9) the idle menus, the command line and the greeting in the
// status bar. The caller then runs the event loop.
// The browser's list is filled once the window is shown, so that a scan
// can show its progress.
//
// Exit (command 40001, closing the window, Escape in the bare window, a
// signal): a running ROM is closed first; then, unless a ROM was started
// from the command line without -save, the ROM database and the settings
// (with the live window's rectangle and the hotkeys) and, when it changed,
// the ROM browser's cache are written, and the event loop ends.
#pragma once
#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "main/cli/command_line.h"
#include "main/win/config/hotkeys.h"
#include "main/win/gui_bridge.h"
#include "main/win/run_worker.h"

class BareWindow;
class MainWindow;
class QTimer;
class RomCatalogue;
class QWidget;
class UiServices;

struct DesktopOptions {
  bool redirect_streams = true;
  // Polled on the window thread; a non-zero value (a signal number) asks
  // for the exit, which then ends with status 128 + that number.
  std::function<int()> pending_signal;
  // Ends the event loop with the exit status once the exit has completed.
  std::function<void(int status)> quit;
};

class Desktop {
 public:
  Desktop(const CommandLine& cl, DesktopOptions options = {});
  ~Desktop();
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  // Start-up steps 1 to 9; the window is shown and the command line's ROM,
  // if any, is being started.
  void start();

  void request_exit();
  // The exit has written its files and ended the event loop.
  bool exit_completed() const { return exit_completed_; }
  int exit_status() const { return exit_status_; }
  // After the event loop: closes what still runs, waits for the run loop's
  // threads and takes the hooks and the user interface back.
  void shut_down();

  MainWindow* main_window() const { return main_.get(); }
  BareWindow* bare_window() const { return bare_.get(); }
  QWidget* window() const;
  GuiBridge& bridge() { return bridge_; }
  RunWorker& worker() { return worker_; }
  HotkeyTable& hotkeys() { return hotkeys_; }
  // The ROM browser's catalogue (made with the main window).
  RomCatalogue& catalogue() { return *catalogue_; }
  const CommandLine& command_line() const { return cl_; }
  // The running ROM is PAL (its speed limit runs at 50 VIs a second).
  bool rom_pal() const { return rom_pal_.load(); }

  // Starts a ROM on the run worker (the window thread never waits for the
  // run loop's lock).
  void start_rom_later(const std::string& path);

  // The settings dialog was confirmed: the values it applied become the ones
  // kept at exit (a processor core or full screen given on the command line
  // is no longer put back), and the settings file is written now with the
  // live window's rectangle, the hotkeys and the plug-in choices. False when
  // it could not be written.
  bool settings_confirmed();

 private:
  void install_hooks();
  void apply_command_line();
  void complete_exit();
  bool save_files();
  bool write_settings();
  void take_window_rect();
  void scripted_end();
  bool write_window_shot(const std::string& path);
  void poll();

  CommandLine cl_;
  DesktopOptions options_;
  QObject context_;  // the bridge's target on the window thread
  GuiBridge bridge_{&context_};
  RunWorker worker_;
  HotkeyTable hotkeys_ = default_hotkeys();
  std::unique_ptr<RomCatalogue> catalogue_;
  std::unique_ptr<MainWindow> main_;
  std::unique_ptr<BareWindow> bare_;
  std::unique_ptr<UiServices> ui_;
  QTimer* poll_timer_ = nullptr;
  int stored_core_ = 1;
  int stored_full_screen_ = 0;
  std::atomic<bool> rom_pal_{false};
  std::atomic<bool> frames_reached_{false};
  bool rom_from_command_line_ = false;
  bool exit_asked_ = false;
  bool exit_completed_ = false;
  bool shut_down_ = false;
  int exit_status_ = 0;
};

// The whole desktop program: the application object, start-up, the event
// loop and the exit. Returns the exit status.
int run_desktop(const CommandLine& cl, int argc, char** argv, int (*pending_signal)());
