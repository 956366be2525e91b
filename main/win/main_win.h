// The main window: the menu bar, the toolbar, the status bar, the ROM
// browser while no ROM runs and the game view while one does. Every user
// action arrives here as a command number, from a menu item, an
// accelerator, a toolbar button, a hotkey or the browser, and goes through
// dispatch().
#pragma once
#include <QMainWindow>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "LuaExtension/lua_host.h"
#include "main/win/menu_table.h"

class Desktop;
class GameView;
class ScriptOverlay;
class LogWindow;
class LuaScriptWindow;
class QActionGroup;
class QKeyEvent;
class QLabel;
class QProgressBar;
class QShortcut;
class QStackedWidget;
class QToolBar;
class RomCatalogue;
class RomListView;
enum class SavestateKind;

class MainWindow : public QMainWindow {
 public:
  explicit MainWindow(Desktop& desktop);
  ~MainWindow() override;

  // Carries out one command. False when it did nothing: a command that is
  // not built yet (the status bar says so), one that does not apply in the
  // current state, a cancelled dialog, or a number no command has.
  bool dispatch(int command);

  // ---- What the run loop changes (window thread) -------------------------
  // Run menu items, the browser or the game view, the Enter accelerator.
  void set_running(bool running);
  bool running() const { return running_; }
  // 0 idle, 1 loading, 2 running (with the ROM's good name in its last part).
  void set_status_layout(int layout, const std::string& good_name = {});
  void set_status_text(int part, const std::string& text);
  void set_progress(int value);
  void set_toolbar_pressed(bool start, bool pause);
  void check_pause_menu(bool checked);
  // Full screen on or off (the caller tells the graphics plug-in).
  void apply_full_screen(bool on);
  void set_resizable(bool resizable);
  void show_speed_limit();
  // Marks the current savestate slot in "Current Save State" (none while
  // slot 0, which only auto-increment reaches, is current).
  void show_current_slot();
  void rebuild_recent_menu();
  // Every command's enabled state and tooltip for the run and movie state
  // now, and the read-only check mark.
  void update_command_states();
  // All menu texts, the toolbar's tooltips and the browser's columns in the
  // current language.
  void retranslate();

  // The browser's list at start: the directory list and the cache, or a
  // scan of every directory when there is no usable cache.
  void open_catalogue();
  // Runs a scan of the catalogue with its progress in the status bar's
  // loading layout (shown once files are being read). The window repaints
  // meanwhile; user input waits until the scan is over.
  void scan_with_progress(const std::function<void()>& scan);
  bool scanning() const { return scanning_; }

  // Key events of the window and its views: hotkeys, fast forward, the
  // scripts' view of the keyboard and, while a ROM runs, the input plug-in.
  // True when a hotkey fired.
  bool handle_key(QKeyEvent* e, bool down);

  // AVI capture started or ended: the window stays on top while it runs.
  void capture_changed(bool capturing);

  // Script windows (command 6020); `then` runs once the instance exists.
  LuaScriptWindow* open_script_window(std::function<void()> then = {});
  std::vector<LuaScriptWindow*> script_windows() const;
  void close_script_windows();
  // The keyboard and the mouse as scripts see them (any thread).
  HostInputState host_input() const;

  // ---- Parts, for the program and its tests --------------------------------
  QAction* menu_action(int command) const;  // the menu bar's item, or null
  std::vector<QAction*> menu_actions() const;  // every menu bar item with a command
  QAction* browser_menu_action(int command) const;
  QAction* toolbar_action(int command) const;
  QMenu* recent_menu() const { return recent_menu_; }
  QMenu* language_menu() const { return language_menu_; }
  GameView* game_view() const { return view_; }
  RomListView* browser() const { return browser_; }
  RomCatalogue& catalogue() const;
  LogWindow* log_window() const { return log_; }
  QToolBar* tool_bar() const { return toolbar_; }
  QStackedWidget* central() const { return stack_; }
  int status_part_count() const { return int(parts_.size()); }
  QString status_part(int part) const;
  QProgressBar* progress_bar() const { return progress_; }
  const std::string& last_message() const { return last_message_; }
  int open_menus() const { return menus_open_; }
  // How files are opened "with the shell" (help files, romlist.txt).
  void set_file_opener(std::function<bool(const std::string& path)> opener);

 protected:
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  bool focusNextPrevChild(bool) override { return false; }

 private:
  struct CommandAction {
    QAction* action;
    const MenuLine* line;
  };
  void build_menus();
  void build_toolbar();
  void build_accelerators();
  QAction* add_command(QMenu* menu, const MenuLine& line, std::vector<CommandAction>& into);
  QString item_text(const MenuLine& line) const;
  void rebuild_language_menu();
  void menu_opened();
  void menu_closed();
  void apply_size_policy();
  void start_rom_later(const std::string& path);
  bool start_selected();
  bool load_rom_dialog();
  bool write_rom_list();
  bool refresh_rom_list();
  bool rom_properties();
  bool audit_roms();
  bool open_program_file(const char* name);
  bool savestate(SavestateKind kind, std::optional<std::string> path);
  std::optional<std::string> state_file_dialog(bool save);
  bool start_avi();
  bool stop_avi();
  bool movie_dialog(bool record);

  Desktop& desktop_;
  bool running_ = false;
  bool resizable_ = true;
  bool full_screen_ = false;
  int menus_open_ = 0;
  bool paused_by_menu_ = false;
  bool paused_by_inactive_ = false;
  std::vector<CommandAction> menu_commands_;
  std::vector<CommandAction> browser_commands_;
  std::vector<QMenu*> top_menus_;
  std::vector<std::pair<QMenu*, const MenuLine*>> submenus_;
  std::map<int, QAction*> toolbar_actions_;
  std::vector<QAction*> recent_items_;
  std::vector<QAction*> language_items_;
  QActionGroup* language_group_ = nullptr;
  std::vector<QAction*> slot_items_;  // slots 1 to 9
  int shown_slot_ = -1;
  std::vector<QShortcut*> enter_shortcuts_;
  QMenu* recent_menu_ = nullptr;
  QMenu* language_menu_ = nullptr;
  QMenu* browser_menu_ = nullptr;
  QToolBar* toolbar_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  RomListView* browser_ = nullptr;
  bool scanning_ = false;
  GameView* view_ = nullptr;
  std::unique_ptr<ScriptOverlay> overlay_;  // the scripts' drawing over the game view
  LogWindow* log_ = nullptr;
  std::vector<QLabel*> parts_;
  QProgressBar* progress_ = nullptr;
  std::string last_message_;
  std::string good_name_;
  int layout_ = 0;
  QString last_rom_dir_;
  QString last_state_dir_;
  QString last_avi_dir_;
  mutable std::mutex input_lock_;
  HostInputState input_;
  std::function<bool(const std::string&)> open_file_;
};
