/*
 * Builds the main window and routes the user's commands. Menu items, toolbar buttons, accelerators
 * and matched hotkeys each carry a command number that ends in dispatch(), which does the work
 * here or posts it to the worker. running_ selects the ROM browser or the game view, and together
 * with the recorder, capture and scan states it decides in update_command_states() what is
 * enabled. Opening a menu or losing activation pauses the emulation; a flag for each remembers who
 * made the pause, so that a pause made by the user is not undone.
 */
#include "main/win/main_win.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QPainter>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProgressBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <filesystem>

#include "LuaExtension/gui_lib.h"
#include "LuaExtension/gui_surface.h"
#include "LuaExtension/trace_logger.h"
#include "core/emu/emu_thread.h"
#include "core/emu/run_state.h"
#include "core/ui/ui_services.h"
#include "capture/capture.h"
#include "main/win/app_icon.h"
#include "main/win/config/commands.h"
#include "main/win/config/hotkeys.h"
#include "main/win/config/language.h"
#include "main/win/config/recent_roms.h"
#include "main/win/config/speed.h"
#include "main/win/desktop.h"
#include "main/win/dialogs/about_dialog.h"
#include "main/win/dialogs/avi_codec_dialog.h"
#include "main/win/dialogs/language_info_dialog.h"
#include "main/win/game_view.h"
#include "main/win/key_map.h"
#include "main/win/log_window.h"
#include "main/win/movie/play_movie_dialog.h"
#include "main/win/movie/record_movie_dialog.h"
#include "main/win/plugin_calls.h"
#include "main/win/browser/audit_dialog.h"
#include "main/win/browser/rom_list_view.h"
#include "main/win/browser/rom_properties_dialog.h"
#include "main/win/script_window.h"
#include "main/win/settings/settings_command.h"
#include "overlay/script_overlay.h"
#include "movie/recorder.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "plugins/plugin_host.h"
#include "savestate/savestate.h"
#include "settings/settings.h"

namespace {

constexpr const char* kTitle = "Tarvane  0.5";
// Both letter cases are listed because name filters can be case-sensitive.
constexpr const char* kRomFilter =
    ".n64 Files (*.n64 *.z64 *.v64 *.rom *.bin *.zip *.gz *.N64 *.Z64 *.V64 *.ROM *.BIN *.ZIP "
    "*.GZ);;All Files (*)";
constexpr const char* kStateFilter = "Tarvane Saves(*.st);;All Files (*)";
constexpr const char* kAviFilter = "Avi files (*.avi);;All Files (*)";

// ".avi" is added unless the name ends with it in any letter case.
std::string with_avi_extension(const QString& file) {
  return (file.endsWith(".avi", Qt::CaseInsensitive) ? file : file + ".avi").toStdString();
}

QString qs(const std::string& s) { return QString::fromStdString(s); }
QString tr_text(const char* s) { return qs(translate(s)); }

// The plug-in slot a configuration command opens.
int config_slot(int command) {
  // dispatch() uses the result as an index into chosen_plugins(), so a command added to that case
  // there needs its slot here as well.
  switch (command) {
    case CMD_VIDEO_SETTINGS: return SLOT_GFX;
    case CMD_INPUT_SETTINGS: return SLOT_INPUT;
    case CMD_AUDIO_SETTINGS: return SLOT_AUDIO;
    case CMD_RSP_SETTINGS: return SLOT_RSP;
    default: return -1;
  }
}

QIcon toolbar_icon(const QStyle* style, int command) {
  switch (command) {
    case CMD_LOAD_ROM: return style->standardIcon(QStyle::SP_DialogOpenButton);
    case CMD_START_RESUME: return style->standardIcon(QStyle::SP_MediaPlay);
    case CMD_PAUSE: return style->standardIcon(QStyle::SP_MediaPause);
    case CMD_CLOSE_ROM: return style->standardIcon(QStyle::SP_MediaStop);
    case CMD_FULL_SCREEN: return style->standardIcon(QStyle::SP_TitleBarMaxButton);
    case CMD_VIDEO_SETTINGS: return style->standardIcon(QStyle::SP_DesktopIcon);
    case CMD_AUDIO_SETTINGS: return style->standardIcon(QStyle::SP_MediaVolume);
    case CMD_INPUT_SETTINGS: return style->standardIcon(QStyle::SP_DialogYesButton);
    case CMD_RSP_SETTINGS: return style->standardIcon(QStyle::SP_DriveHDIcon);
    case CMD_SETTINGS: return style->standardIcon(QStyle::SP_FileDialogDetailedView);
    default: return {};
  }
}

// The modifiers held once this key event has taken effect: a modifier key's
// own press or release counts, whatever the platform reports with it.
KeyModifiers held_modifiers(const QKeyEvent& e, bool down) {
  const Qt::KeyboardModifiers m = e.modifiers();
  KeyModifiers held{m.testFlag(Qt::ShiftModifier), m.testFlag(Qt::ControlModifier),
                    m.testFlag(Qt::AltModifier)};
  // On a Shift press held.shift becomes true even if modifiers() does not list Shift yet, and on
  // its release it becomes false even if modifiers() still does. AltGr has no case here, so it
  // counts only as far as modifiers() reports it.
  switch (e.key()) {
    case Qt::Key_Shift: held.shift = down; break;
    case Qt::Key_Control: held.ctrl = down; break;
    case Qt::Key_Alt: held.alt = down; break;
    default: break;
  }
  return held;
}

}  // namespace

MainWindow::MainWindow(Desktop& desktop) : desktop_(desktop) {
  setWindowTitle(kTitle);
  setWindowIcon(app_icon());
  log_ = new LogWindow(this);

  stack_ = new QStackedWidget(this);
  browser_ = new RomListView(desktop_.catalogue(), stack_);
  view_ = new GameView(stack_);
  stack_->addWidget(browser_);
  stack_->addWidget(view_);
  setCentralWidget(stack_);
  QPalette dark = stack_->palette();
  dark.setColor(QPalette::Window, Qt::black);
  stack_->setPalette(dark);
  stack_->setAutoFillBackground(true);
  // The list keeps the light colours of the style (its header's free end
  // would be black otherwise).
  QPalette light = browser_->palette();
  light.setColor(QPalette::Window, QApplication::palette().color(QPalette::Window));
  browser_->setPalette(light);

  // Both pages of the stack get the same handler, so keys lead to handle_key() whether the list or
  // the game view has the focus.
  auto keys = [this](QKeyEvent* e, bool down) { return handle_key(e, down); };
  view_->set_key_handler(keys);
  // Scripts draw over the game view: the target is the view's client area,
  // the drawing is laid 1:1 over it when the frame it belongs to is shown.
  overlay_ = std::make_unique<ScriptOverlay>();
  install_gui_surface(overlay_.get());
  install_gui_library();
  overlay_->set_window([this] { return view_->client_size(); },
                       [this](int width, int height) {
                         // post() runs this at once on the window thread and queues it from any
                         // other, so the size returned below can be ahead of the view's real size.
                         // The window grows by the difference: a view of 640x480 asked for 800x600
                         // adds 160x120 to the whole window, which leaves room for the bars around
                         // the view.
                         desktop_.bridge().post([this, width, height] {
                           const QSize grow = QSize(width, height) - view_->size();
                           resize(size() + grow);
                         });
                         return QSize(width, height);
                       });
  overlay_->set_listener([this] { view_->frame_presented(desktop_.bridge()); });
  view_->set_overlay([this](QPainter& painter, const QRect&, const QSize&) {
    // The serial of the painted frame selects the drawing, so a drawing is not laid over a frame
    // it does not belong to. A null image means there is nothing to draw.
    const QImage drawing = overlay_->drawing_for(view_->painted_serial());
    if (!drawing.isNull()) painter.drawImage(QPoint(0, 0), drawing);
  });
  // The mouse over the game view, for the scripts.
  view_->setMouseTracking(true);
  // eventFilter() copies the mouse position and buttons into input_. Without the tracking set
  // above, moves would arrive only while a button is held.
  view_->installEventFilter(this);
  browser_->set_key_handler(keys);
  // Enter or a double click on a row plays it; the selection decides
  // whether "ROM Properties" can be used.
  browser_->on_play = [this](const std::string& path) {
    if (!running_) start_rom_later(path);
  };
  browser_->on_selection = [this](const RomRecord*) { update_command_states(); };

  build_menus();
  build_toolbar();
  build_accelerators();
  connect(browser_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    browser_menu_->popup(browser_->viewport()->mapToGlobal(at));
  });

  // The default opener hands the file to the desktop's own program for it. set_file_opener() can
  // replace it.
  open_file_ = [](const std::string& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(qs(path)));
  };
  statusBar()->setVisible(settings.use_statusbar.get() != 0);
  toolbar_->setVisible(settings.use_toolbar.get() != 0);
  menu_action(CMD_SHOW_STATUSBAR)->setChecked(settings.use_statusbar.get() != 0);
  menu_action(CMD_SHOW_TOOLBAR)->setChecked(settings.use_toolbar.get() != 0);
  // The first recent ROM gives the "Open ROM" dialog its starting directory until
  // load_rom_dialog() stores a newer one.
  if (!settings.recent_roms[0].empty())
    last_rom_dir_ = QFileInfo(qs(settings.recent_roms[0])).absolutePath();
  // From here on the calls need the finished menus, toolbar and pages. show_current_slot() uses
  // slot_items_, the recent list needs recent_menu_, and set_running() switches the stack and
  // updates the actions' states.
  set_status_layout(0);
  show_current_slot();
  rebuild_recent_menu();
  // The menus and actions were created without text; this fills it in, which is why it runs after
  // all the builders.
  retranslate();
  set_running(false);
  show_speed_limit();
  browser_->setFocus();
}

MainWindow::~MainWindow() {
  // The installed surface is a plain pointer to overlay_, so it has to be withdrawn before that
  // member is destroyed. A different surface installed in the meantime is left in place.
  if (gui_surface() == overlay_.get()) install_gui_surface(nullptr);
}

// ---- Building ------------------------------------------------------------------

QAction* MainWindow::add_command(QMenu* menu, const MenuLine& line, std::vector<CommandAction>& into) {
  auto* action = new QAction(this);
  action->setCheckable(line.checkable);
  const int command = line.command;
  connect(action, &QAction::triggered, this, [this, command] { dispatch(command); });
  menu->addAction(action);
  // The entry keeps a pointer to the line, not a copy, because item_text() and
  // update_command_states() read it again later. The table the line comes from therefore has to
  // outlive the window.
  into.push_back({action, &line});
  return action;
}

// Turns a flat list into nested menus, so the order of the lines matters. Depth 0 opens a new
// top-level menu, depth 2 goes into the submenu opened last, and other depths go into the current
// top-level menu. A line without text is a separator, and one with text but command 0 opens a
// submenu.
void MainWindow::build_menus() {
  QMenu* top = nullptr;
  QMenu* sub = nullptr;
  auto* slot_group = new QActionGroup(this);
  // Slot 0 has no item: while it is current no item is marked.
  slot_group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
  for (const MenuLine& line : menu_bar_lines()) {
    if (line.depth == 0) {
      top = menuBar()->addMenu(QString());
      top->setToolTipsVisible(true);
      top_menus_.push_back(top);
      // Only top-level menus are connected; their opening and closing drives the automatic pause
      // through the menus_open_ count.
      connect(top, &QMenu::aboutToShow, this, [this] { menu_opened(); });
      connect(top, &QMenu::aboutToHide, this, [this] { menu_closed(); });
      // A submenu does not carry over into the next top-level menu, so a depth 2 line needs a
      // submenu line before it under the same top-level menu.
      sub = nullptr;
      continue;
    }
    QMenu* into = line.depth == 2 ? sub : top;
    if (!line.text) {
      into->addSeparator();
    } else if (line.command == 0) {
      sub = top->addMenu(QString());
      sub->setToolTipsVisible(true);
      submenus_.push_back({sub, &line});
      // These two menus get their entries from rebuild_recent_menu() and rebuild_language_menu(),
      // which use the pointers without testing them. The menu table must therefore hold one line
      // of each kind.
      if (line.fill == MenuFill::RecentRoms) recent_menu_ = sub;
      if (line.fill == MenuFill::Languages) language_menu_ = sub;
    } else {
      QAction* a = add_command(into, line, menu_commands_);
      // The items are collected in table order, and show_current_slot() takes index i as slot i +
      // 1, so the table has to list the slots in ascending order.
      if (line.command >= CMD_SELECT_SLOT_1 && line.command < CMD_SELECT_SLOT_1 + 9) {
        slot_group->addAction(a);
        slot_items_.push_back(a);
      }
    }
  }
  browser_menu_ = new QMenu(this);
  browser_menu_->setToolTipsVisible(true);
  for (const MenuLine& line : browser_menu_lines()) {
    if (!line.text) browser_menu_->addSeparator();
    else add_command(browser_menu_, line, browser_commands_);
  }
  language_group_ = new QActionGroup(this);
}

void MainWindow::build_toolbar() {
  toolbar_ = addToolBar("Toolbar");
  toolbar_->setObjectName("toolbar");
  toolbar_->setMovable(false);
  for (const ToolbarButton& b : toolbar_buttons()) {
    QAction* a = toolbar_->addAction(toolbar_icon(style(), b.command), QString());
    a->setCheckable(b.checkable);
    const int command = b.command;
    connect(a, &QAction::triggered, this, [this, command] { dispatch(command); });
    // retranslate() and set_toolbar_pressed() look buttons up with [], which would insert a null
    // action for a missing command. They rely on the entries made here.
    toolbar_actions_[command] = a;
  }
}

void MainWindow::build_accelerators() {
  for (const Accelerator& acc : accelerators()) {
    auto* shortcut = new QShortcut(QKeySequence(acc.keys), this);
    // The shortcut works only while this window is the active one, so it does not fire while the
    // user is in the log window.
    shortcut->setContext(Qt::WindowShortcut);
    const int command = acc.command;
    connect(shortcut, &QShortcut::activated, this, [this, command] { dispatch(command); });
    // Enter starts the selected ROM only while idle; while a ROM runs it is
    // a game key.
    if (command == CMD_PLAY_GAME_ENTER) enter_shortcuts_.push_back(shortcut);
  }
}

QString MainWindow::item_text(const MenuLine& line) const {
  std::string text = translate(line.text);
  // A key text fixed in the menu table wins over the configured hotkey. The key is joined on with
  // a tab, which Qt menus show as a right-hand column: "Open" with "Ctrl+O" becomes
  // "Open\tCtrl+O". This is display only and binds no key.
  std::string key = line.key_text ? std::string(line.key_text)
                                  : hotkey_text_for_command(desktop_.hotkeys(), line.command);
  if (!key.empty()) text += "\t" + key;
  return qs(text);
}

void MainWindow::retranslate() {
  // Counts only the depth 0 lines, matching the order in which build_menus() filled top_menus_.
  size_t top = 0;
  for (const MenuLine& line : menu_bar_lines()) {
    if (line.depth != 0) continue;
    // A language names the top-level menus by their own keys; without one
    // the English text stays.
    const std::string t = translate(line.translation_key);
    top_menus_[top++]->setTitle(qs(t == line.translation_key ? line.text : t));
  }
  for (auto& [menu, line] : submenus_) menu->setTitle(tr_text(line->text));
  for (CommandAction& c : menu_commands_) c.action->setText(item_text(*c.line));
  for (CommandAction& c : browser_commands_) c.action->setText(item_text(*c.line));
  for (const ToolbarButton& b : toolbar_buttons()) toolbar_actions_[b.command]->setText(tr_text(b.tooltip));
  rebuild_language_menu();
  rebuild_recent_menu();
  browser_->retranslate();
  // Has to follow the new texts, because the tooltips are derived from the actions' text.
  update_command_states();
  // The ROM count is put together from a translated word and a number, so it is composed anew
  // after a change of language. In the other layouts part 1 holds something else.
  if (layout_ == 0 && parts_.size() > 1)
    set_status_text(1, translate("Total ROMs") + ": " + std::to_string(catalogue().records().size()));
}

RomCatalogue& MainWindow::catalogue() const { return desktop_.catalogue(); }

void MainWindow::open_catalogue() {
  scan_with_progress([this] { catalogue().open_catalogue(); });
}

void MainWindow::scan_with_progress(const std::function<void()>& scan) {
  // Set before any event is processed, so the commands are already disabled when the progress
  // callback lets the window repaint. The scan itself runs synchronously on this thread.
  scanning_ = true;
  update_command_states();
  bool shown = false;
  QElapsedTimer since_paint;
  since_paint.start();
  catalogue().set_scan_progress([&](size_t done, size_t total) {
    // The progress layout appears with the first report, so a scan that reports nothing leaves the
    // status bar as it was.
    if (!shown) {
      shown = true;
      set_status_layout(1);
    }
    // An empty scan counts as complete, which also avoids a division by zero. With 50 of 200 done
    // the text reads "25%" and the bar stands at 26 of its 101 steps.
    const int percent = total ? int(done * 100 / total) : 100;
    set_progress(percent + 1);
    set_status_text(2, std::to_string(percent) + "%");
    // Paint what changed now and then; clicks and keys are left queued, so
    // nothing can start, refresh or edit while the list is being filled.
    if (since_paint.elapsed() >= 30 || done == total) {
      since_paint.restart();
      // Timers and calls posted through the bridge still run here, in the middle of the scan. Code
      // they can reach has to respect scanning_.
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
  });
  scan();
  // The callback refers to shown and since_paint, locals of this call, so it must be removed
  // before the function returns.
  catalogue().set_scan_progress({});
  // Layout 2 needs the ROM's name again; good_name_ has kept it while the progress layout was
  // shown.
  if (shown) set_status_layout(running_ ? 2 : 0, good_name_);
  scanning_ = false;
  update_command_states();
}

void MainWindow::rebuild_recent_menu() {
  // Deleting an action also takes it out of its menu, so the fixed entries stay and only the list
  // made by the previous call goes.
  for (QAction* a : recent_items_) delete a;
  recent_items_.clear();
  for (const MenuItem& item : recent_rom_menu(settings.recent_roms)) {
    QAction* a = recent_menu_->addAction(qs(item.text));
    const int command = item.command;
    connect(a, &QAction::triggered, this, [this, command] { dispatch(command); });
    recent_items_.push_back(a);
  }
  if (QAction* freeze = menu_action(CMD_RECENT_FREEZE)) freeze->setChecked(settings.recent_freeze.get() != 0);
}

void MainWindow::rebuild_language_menu() {
  for (QAction* a : language_items_) delete a;
  language_items_.clear();
  for (const MenuItem& item : languages.menu()) {
    QAction* a = language_menu_->addAction(qs(item.text));
    a->setCheckable(true);
    a->setChecked(item.checked);
    // The group is exclusive, so marking one language clears the mark of the others.
    language_group_->addAction(a);
    const int command = item.command;
    connect(a, &QAction::triggered, this, [this, command] { dispatch(command); });
    language_items_.push_back(a);
  }
}

void MainWindow::update_command_states() {
  // A movie still waiting for its start or its snapshot counts as recording or playing already, so
  // the commands do not treat the recorder as idle during that time.
  const RecorderState movie = recorder_state();
  const RunActivity activity{running_,
                             movie == VCR_RECORD_PENDING_START || movie == VCR_RECORD_PENDING_SNAPSHOT ||
                                 movie == VCR_RECORDING,
                             movie == VCR_PLAY_PENDING_START || movie == VCR_PLAY_PENDING_SNAPSHOT ||
                                 movie == VCR_PLAYING,
                             capture_running(),
                             catalogue().selected_record() != nullptr,
                             scanning_};
  auto apply = [activity](QAction* a, int command) {
    a->setEnabled(command_enabled(command, activity));
    // Cuts the key text after the tab and the mnemonic marks: "&Open\tCtrl+O" gives the tooltip
    // "Open".
    a->setToolTip(a->text().section('\t', 0, 0).remove('&'));
  };
  for (CommandAction& c : menu_commands_) apply(c.action, c.line->command);
  for (CommandAction& c : browser_commands_) apply(c.action, c.line->command);
  for (auto& [command, a] : toolbar_actions_) {
    apply(a, command);
    // A toolbar action's text is already its tooltip, set by retranslate(), so it replaces the
    // shortened form from apply().
    a->setToolTip(a->text());
  }
  for (QShortcut* s : enter_shortcuts_) s->setEnabled(!running_);
  // A checkable item flips its own mark when clicked; this sets the mark from the recorder's real
  // state.
  if (QAction* a = menu_action(CMD_TOGGLE_READ_ONLY)) a->setChecked(read_only());
}

// ---- Parts ---------------------------------------------------------------------

QAction* MainWindow::menu_action(int command) const {
  // The result is null when the menu bar has no such command. The constructor and dispatch() use
  // the toolbar and status bar items without a test, so those two have to stay in the menu table.
  for (const CommandAction& c : menu_commands_)
    if (c.line->command == command) return c.action;
  return nullptr;
}

std::vector<QAction*> MainWindow::menu_actions() const {
  std::vector<QAction*> all;
  for (const CommandAction& c : menu_commands_) all.push_back(c.action);
  return all;
}

QAction* MainWindow::browser_menu_action(int command) const {
  for (const CommandAction& c : browser_commands_)
    if (c.line->command == command) return c.action;
  return nullptr;
}

QAction* MainWindow::toolbar_action(int command) const {
  auto it = toolbar_actions_.find(command);
  return it == toolbar_actions_.end() ? nullptr : it->second;
}

QString MainWindow::status_part(int part) const {
  // A part the current layout does not have gives an empty string.
  return part >= 0 && part < int(parts_.size()) ? parts_[size_t(part)]->text() : QString();
}

void MainWindow::set_file_opener(std::function<bool(const std::string&)> opener) {
  open_file_ = std::move(opener);
}

// ---- Run states ----------------------------------------------------------------

void MainWindow::set_running(bool running) {
  running_ = running;
  stack_->setCurrentWidget(running ? static_cast<QWidget*>(view_) : browser_);
  (running ? static_cast<QWidget*>(view_) : browser_)->setFocus();
  // A ROM that ends in full screen brings the window back to normal. Both flags are cleared,
  // because dispatch() decides the next switch from run_state.full_screen while the window code
  // reads full_screen_.
  if (!running && full_screen_) {
    run_state.full_screen.store(0);
    apply_full_screen(false);
  }
  update_command_states();
}

void MainWindow::set_status_layout(int layout, const std::string& good_name) {
  layout_ = layout;
  // Only layout 2 stores the name. The progress layout is set without one, and storing that empty
  // name would lose what scan_with_progress() needs to restore the running layout.
  if (layout == 2) good_name_ = good_name;
  // The parts are rebuilt from nothing at each change, so a label pointer must not be kept across
  // this call.
  for (QLabel* l : parts_) {
    statusBar()->removeWidget(l);
    delete l;
  }
  parts_.clear();
  if (progress_) {
    statusBar()->removeWidget(progress_);
    delete progress_;
    progress_ = nullptr;
  }
  auto add = [this](int stretch) {
    auto* l = new QLabel(statusBar());
    l->setTextFormat(Qt::PlainText);
    statusBar()->addWidget(l, stretch);
    parts_.push_back(l);
    return l;
  };
  // The last message is kept outside the labels, so it survives the change of layout.
  add(3)->setText(qs(last_message_));
  switch (layout) {
    case 0:
      add(1)->setText(qs(translate("Total ROMs") + ": " + std::to_string(catalogue().records().size())));
      break;
    case 1:
      add(2);
      progress_ = new QProgressBar(statusBar());
      progress_->setRange(0, 101);
      progress_->setValue(0);
      progress_->setTextVisible(false);
      progress_->setMaximumHeight(16);
      // The progress bar stands third in the status bar but is not in parts_. The label added
      // after it is therefore part 2, which is where scan_with_progress() writes the percentage.
      statusBar()->insertWidget(2, progress_, 2);
      add(1);
      break;
    default:
      // The numbers of the later parts depend on these settings. With both counters shown the name
      // is part 3; with only one of them shown that counter is part 1 and the name part 2.
      if (settings.show_fps.get()) add(1);
      if (settings.show_vis.get()) add(1);
      add(2)->setText(qs("        " + good_name_));
      break;
  }
}

void MainWindow::set_status_text(int part, const std::string& text) {
  const std::string shown = translate(text);
  // The message is remembered even if no label exists for it yet, and set_status_layout() shows it
  // later. A part number outside the current layout is otherwise ignored.
  if (part == 0) last_message_ = shown;
  if (part >= 0 && part < int(parts_.size())) parts_[size_t(part)]->setText(qs(shown));
}

void MainWindow::set_progress(int value) {
  if (progress_) progress_->setValue(value);
}

void MainWindow::set_toolbar_pressed(bool start, bool pause) {
  toolbar_actions_[CMD_START_RESUME]->setChecked(start);
  toolbar_actions_[CMD_PAUSE]->setChecked(pause);
}

void MainWindow::check_pause_menu(bool checked) {
  // A pause made by opening a menu leaves the item as it was.
  if (checked && menus_open_ > 0) return;
  if (QAction* a = menu_action(CMD_PAUSE)) a->setChecked(checked);
}

void MainWindow::apply_full_screen(bool on) {
  // Set first, because apply_size_policy() and moveEvent() read it while the window changes.
  full_screen_ = on;
  if (on) {
    menuBar()->hide();
    toolbar_->hide();
    statusBar()->hide();
    setCursor(Qt::BlankCursor);
    // Lifts a fixed size before the window is enlarged; otherwise its maximum size would stand
    // against full screen.
    apply_size_policy();
    showFullScreen();
  } else {
    showNormal();
    menuBar()->show();
    toolbar_->setVisible(settings.use_toolbar.get() != 0);
    statusBar()->setVisible(settings.use_statusbar.get() != 0);
    unsetCursor();
    // Comes last, so that a window that may not be resized is fixed at its size after the return
    // to normal and not at the size of the screen.
    apply_size_policy();
  }
}

void MainWindow::set_resizable(bool resizable) {
  resizable_ = resizable;
  apply_size_policy();
}

void MainWindow::apply_size_policy() {
  // Full screen overrides the fixed size. The other branch has to reset both limits, because
  // setFixedSize() sets the minimum as well as the maximum.
  if (!resizable_ && !full_screen_) {
    setFixedSize(size());
  } else {
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  }
}

void MainWindow::show_speed_limit() { set_status_text(0, speed_limit_text()); }

void MainWindow::show_current_slot() {
  const int slot = current_savestate_slot();
  // Called after each slot or savestate command, so an unchanged slot returns early.
  if (slot == shown_slot_) return;
  shown_slot_ = slot;
  // Slot 3 marks index 2. Slot 0 matches no index and clears all the marks, which the group's
  // optional exclusion permits.
  for (size_t i = 0; i < slot_items_.size(); ++i) slot_items_[i]->setChecked(int(i) + 1 == slot);
}

// ---- Menus open and activation -------------------------------------------------

void MainWindow::menu_opened() {
  // Only the first open menu pauses. The count is raised before pause_emulation() runs, so
  // check_pause_menu() can already tell that a menu is open.
  if (menus_open_++ > 0) return;
  if (emulation_running() && !run_state.emulation_paused.load()) {
    // Set only when this call makes the pause. If the user had paused before, the flag stays false
    // and closing the menu does not resume.
    paused_by_menu_ = true;
    pause_emulation(0);
  }
}

void MainWindow::menu_closed() {
  // A close without a matching open is ignored, so the count cannot go below zero. With two menus
  // open it goes from 2 to 1 and returns, and only the last close resumes.
  if (menus_open_ == 0 || --menus_open_ > 0) return;
  if (paused_by_menu_) {
    paused_by_menu_ = false;
    // The ROM may have ended while the menu was open, in which case there is nothing to resume.
    if (emulation_running()) resume_emulation(0);
  }
}

void MainWindow::changeEvent(QEvent* e) {
  if (e->type() == QEvent::ActivationChange) {
    if (isActiveWindow()) {
      // Resumes only a pause made by the branch below, not one the user made.
      if (paused_by_inactive_) {
        paused_by_inactive_ = false;
        if (emulation_running()) resume_emulation(0);
      }
    } else {
      // Activation passing to one of the program's own windows (a script
      // window, the log) is not the program losing it. Checked once the
      // change has settled: the platform may report no active window first.
      QTimer::singleShot(0, this, [this] {
        if (isActiveWindow()) return;
        // Climbs from the active window through its parents. The log window has this window as its
        // parent, so it ends the search without a pause; with no active window in the program the
        // loop does not run and the pause follows.
        for (QWidget* w = QApplication::activeWindow(); w; w = w->parentWidget())
          if (w == this) return;
        // An emulation that is already paused is left alone and the flag stays false, so returning
        // to the window does not resume it.
        if (settings.pause_when_not_active.get() && emulation_running() &&
            !run_state.emulation_paused.load()) {
          paused_by_inactive_ = true;
          pause_emulation(0);
        }
      });
    }
  }
  QMainWindow::changeEvent(e);
}

void MainWindow::moveEvent(QMoveEvent* e) {
  QMainWindow::moveEvent(e);
  if (!full_screen_) send_window_moved(*view_);
}

void MainWindow::closeEvent(QCloseEvent* e) {
  // Closing takes two passes. Until the exit is complete the close is refused and only the
  // shutdown is requested; a close that comes after completion is accepted.
  if (desktop_.exit_completed()) return e->accept();
  e->ignore();
  desktop_.request_exit();
}

// ---- Keys ----------------------------------------------------------------------

void MainWindow::keyPressEvent(QKeyEvent* e) {
  // A press that fired a hotkey ends here; others go on to the default handling.
  if (!handle_key(e, true)) QMainWindow::keyPressEvent(e);
}

void MainWindow::keyReleaseEvent(QKeyEvent* e) {
  // handle_key() returns false for a release, so there is no result to test and the base class
  // always gets the event.
  handle_key(e, false);
  QMainWindow::keyReleaseEvent(e);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* e) {
  if (watched == view_) {
    const QEvent::Type t = e->type();
    if (t == QEvent::MouseMove || t == QEvent::MouseButtonPress || t == QEvent::MouseButtonRelease) {
      const auto* m = static_cast<QMouseEvent*>(e);
      // host_input() reads the same state under this lock. The filter only observes: the event
      // goes on to the view, and buttons() holds the state after the event, so a release clears
      // its entry.
      std::lock_guard<std::mutex> l(input_lock_);
      input_.mouse_x = int(m->position().x());
      input_.mouse_y = int(m->position().y());
      // Virtual keys 1, 2 and 4: the left, right and middle buttons.
      input_.down[1] = m->buttons().testFlag(Qt::LeftButton);
      input_.down[2] = m->buttons().testFlag(Qt::RightButton);
      input_.down[4] = m->buttons().testFlag(Qt::MiddleButton);
    }
  }
  return QMainWindow::eventFilter(watched, e);
}

HostInputState MainWindow::host_input() const {
  // Returns a copy made under the lock, so the caller gets the mouse and key state of one moment
  // and can use it without locking.
  std::lock_guard<std::mutex> l(input_lock_);
  return input_;
}

LuaScriptWindow* MainWindow::open_script_window(std::function<void()> then) {
  // The window is a child of this one, so Qt deletes it along with the main window, and
  // script_windows() finds it among the children.
  auto* w = new LuaScriptWindow(this, desktop_.bridge(), std::move(then));
  w->show();
  return w;
}

std::vector<LuaScriptWindow*> MainWindow::script_windows() const {
  std::vector<LuaScriptWindow*> all;
  for (QObject* c : children())
    if (auto* w = dynamic_cast<LuaScriptWindow*>(c)) all.push_back(w);
  return all;
}

void MainWindow::close_script_windows() {
  // Runs over the copied list, because deleting a window removes it from children(), which must
  // not change while it is being walked.
  for (LuaScriptWindow* w : script_windows()) delete w;
}

bool MainWindow::handle_key(QKeyEvent* e, bool down) {
  // The key state is recorded first, then scripts are told, hotkeys matched and the input plug-in
  // served, and commands run last. The plug-in gets the key whether or not a hotkey matched.
  const int vk = virtual_key(*e);
  // 0 stands for a key without a code, and the upper limit guards the array. Auto-repeats are
  // skipped here but still reach the scripts and the plug-in.
  if (vk > 0 && vk < 256 && !e->isAutoRepeat()) {
    std::lock_guard<std::mutex> l(input_lock_);
    input_.down[vk] = down;
  }
  // The scripts' window-message callbacks see the key as WM_KEYDOWN and
  // WM_KEYUP with the key code and the key data.
  lua_post_window_message(uint64_t(reinterpret_cast<uintptr_t>(this)), down ? 0x0100 : 0x0101, vk,
                          key_data(*e));
  const KeyModifiers held = held_modifiers(*e, down);
  const HotkeyTable& table = desktop_.hotkeys();
  bool fired = false;
  std::vector<int> commands;
  if (down) {
    const HotkeyFired hit = match_key_down(table, vk, held);
    // The stored value is inverted: 0 means fast forward is on and 1 means it is off.
    if (hit.fast_forward_on) run_state.fast_forward.store(0);
    commands = hit.commands;
    fired = hit.any();
  } else if (!e->isAutoRepeat() && is_fast_forward_release(table, vk)) {
    // Auto-repeat can deliver releases while the key is still held; those must not end fast
    // forward.
    run_state.fast_forward.store(1);
  }
  send_key_to_input(*e, down);
  // Hotkeys of modifiers alone: fast forward follows them; the others fire
  // at every key press while their modifiers are held.
  const ModifierHotkeys mods = poll_modifier_hotkeys(table, held);
  // Without a value the state stays as it is. This also runs on releases, so letting go of a
  // modifier can switch fast forward off.
  if (mods.fast_forward) run_state.fast_forward.store(*mods.fast_forward ? 0 : 1);
  if (down) commands.insert(commands.end(), mods.commands.begin(), mods.commands.end());
  // Commands come last because some open modal dialogs, and dispatch() does not return until these
  // are closed. By then the key has been recorded and passed on.
  for (int command : commands) dispatch(command);
  // Only a hotkey matched by the key itself counts as handled. One made of modifiers alone leaves
  // the result false, so the key still gets its default handling.
  return fired;
}

// ---- Commands ------------------------------------------------------------------

void MainWindow::start_rom_later(const std::string& path) { desktop_.start_rom_later(path); }

bool MainWindow::start_selected() {
  const std::string path = browser_->selected_path();
  if (path.empty()) return false;
  start_rom_later(path);
  return true;
}

bool MainWindow::load_rom_dialog() {
  const QString file = QFileDialog::getOpenFileName(this, tr_text("Open ROM"), last_rom_dir_,
                                                    kRomFilter);
  if (file.isEmpty()) return false;
  last_rom_dir_ = QFileInfo(file).absolutePath();
  // A new directory joins the browser's list; its ROMs are listed now
  // while idle (a scan beside a running game waits for the next refresh).
  const std::string rom_dir = last_rom_dir_.toStdString();
  // True only for a directory that was not listed yet, so the list is written and the directory
  // scanned just once.
  if (catalogue().add_directory(rom_dir)) {
    catalogue().write_directory_list();
    if (!running_ && !rom_running() && !scanning_)
      scan_with_progress([this, &rom_dir] { catalogue().scan_directory(rom_dir, true); });
  }
  // The scan above has finished by the time the start is requested, since scan_with_progress()
  // returns only when it is done.
  start_rom_later(file.toStdString());
  return true;
}

bool MainWindow::write_rom_list() {
  // The list goes into the current directory, not the program's. The result tells whether the file
  // was written; declining to open it still counts as success.
  const std::string path = (std::filesystem::current_path() / "romlist.txt").string();
  if (!write_file_atomic(path, rom_list_text(catalogue().records()))) {
    ui().message("ROM Info", "Could not write " + path, MessageIcon::Error);
    return false;
  }
  if (ui().ask_yes_no("ROM Info", "File romlist.txt created. Do you want to open it?", true))
    open_file_(path);
  return true;
}

bool MainWindow::refresh_rom_list() {
  // Scans must not nest: an inner one would remove the outer one's progress callback and clear
  // scanning_ too early. running_ is the window's own view of the run, so rom_running() is asked
  // as well.
  if (running_ || rom_running() || scanning_) return false;
  scan_with_progress([this] { catalogue().refresh_catalogue(); });
  return true;
}

bool MainWindow::rom_properties() {
  // The index is negative when no ROM is selected. It identifies a record only while the list
  // stands still, so the dialog is refused during a scan.
  const int index = catalogue().selected_index();
  if (index < 0 || scanning_) return false;
  RomPropertiesDialog dialog(catalogue(), size_t(index), rom_running(), this);
  return dialog.exec() == QDialog::Accepted;
}

bool MainWindow::audit_roms() {
  if (scanning_) return false;
  AuditDialog dialog(catalogue(), this);
  dialog.exec();
  return true;
}

bool MainWindow::open_program_file(const char* name) {
  // The name is appended directly, so program_dir() has to end with a separator.
  const std::string path = program_dir() + name;
  // With an error code a failed lookup is reported as a missing file instead of being thrown.
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    ui().message("Error", "File not found: " + path, MessageIcon::Error);
    return false;
  }
  return open_file_(path);
}

// A savestate of the running ROM: at once while paused, else at the
// emulation thread's next interrupt. False without a running ROM.
bool MainWindow::savestate(SavestateKind kind, std::optional<std::string> path) {
  // With no path the current slot is used. True means the command was accepted for a running ROM;
  // the state itself may be written or read later.
  const bool ran = savestate_command(kind, std::move(path)) != SavestateCommand::no_rom;
  show_current_slot();
  return ran;
}

std::optional<std::string> MainWindow::state_file_dialog(bool save) {
  // The first dialog opens in the saves directory, later ones where a state was last chosen.
  // Saving and loading share this memory.
  if (last_state_dir_.isEmpty()) last_state_dir_ = qs(saves_directory(settings));
  QFileDialog dialog(this, tr_text(save ? "Save State As" : "Load State"), last_state_dir_,
                     kStateFilter);
  if (save) {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix("st");
  } else {
    dialog.setFileMode(QFileDialog::ExistingFile);
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  const QString file = dialog.selectedFiles().front();
  last_state_dir_ = QFileInfo(file).absolutePath();
  return file.toStdString();
}

bool MainWindow::start_avi() {
  if (!emulation_running() || capture_running()) return false;
  // The game waits while the file is chosen.
  const bool was_running = !run_state.emulation_paused.load();
  if (was_running) pause_emulation(0);
  if (last_avi_dir_.isEmpty()) last_avi_dir_ = QDir::currentPath();
  QFileDialog dialog(this, tr_text("Start AVI Capture"), last_avi_dir_, kAviFilter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  const QString file = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
                           ? dialog.selectedFiles().front()
                           : QString();
  // The dialogs run event loops of their own, in which the ROM can end. That is why the condition
  // below asks emulation_running() again both before and after the codec choice.
  bool started = false;
  // The codec is chosen once the file is: cancelling starts nothing.
  if (!file.isEmpty() && emulation_running() && choose_avi_codec(this) && emulation_running()) {
    last_avi_dir_ = QFileInfo(file).absolutePath();
    started = start_capture(with_avi_extension(file)) == 0;
    if (!started) ui().message("VCR", "Couldn't start capturing.", MessageIcon::Error);
  }
  // Reached on cancel and failure too, so each way out after the pause resumes the game.
  if (was_running && emulation_running()) resume_emulation(0);
  if (started) set_status_text(0, "Recording avi...");
  return started;
}

// The Record Movie or Play Movie dialog, while a ROM runs. True when its
// movie was started.
bool MainWindow::movie_dialog(bool record) {
  if (!emulation_running()) return false;
  std::unique_ptr<QDialog> dialog;
  if (record) dialog = std::make_unique<RecordMovieDialog>(this);
  else dialog = std::make_unique<PlayMovieDialog>(this);
  if (dialog->exec() != QDialog::Accepted) return false;
  // The dialog may have changed the recorder's state, so the movie commands are enabled anew.
  update_command_states();
  if (record) set_status_text(0, "Recording replay...");
  else set_status_text(0, run_state.emulation_paused.load() ? "Playback started. (Paused)" : "Playback started...");
  return true;
}

bool MainWindow::stop_avi() {
  if (!capture_running()) return false;
  if (stop_capture() != 0) {
    ui().message("VCR", "Couldn't stop capturing.", MessageIcon::Error);
    return false;
  }
  set_status_text(0, "Stopped AVI capture");
  return true;
}

void MainWindow::capture_changed(bool capturing) {
  // Acts only once the native window exists and only on a real change, because changing a window
  // flag makes Qt hide the window, which is why show() follows. The window stays on top while
  // capturing.
  if (testAttribute(Qt::WA_WState_Created) &&
      windowFlags().testFlag(Qt::WindowStaysOnTopHint) != capturing) {
    setWindowFlag(Qt::WindowStaysOnTopHint, capturing);
    show();
  }
  update_command_states();
}

bool MainWindow::dispatch(int command) {
  // The number ranges are tested before the switch. The result tells whether the command was
  // carried out or at least started.
  const bool rom = rom_running();
  if (command >= CMD_RECENT_ROM_0 && command < CMD_RECENT_ROM_0 + kRecentRomCount) {
    // The entry is the offset from CMD_RECENT_ROM_0; an unused one gives an empty path and starts
    // nothing.
    const std::string path = recent_rom_for_command(settings.recent_roms, command);
    if (path.empty()) return false;
    start_rom_later(path);
    return true;
  }
  if (command >= CMD_LANGUAGE_FIRST && command <= CMD_LANGUAGE_LAST) {
    // The texts are rebuilt only after the language was accepted.
    if (!select_language_command(command)) return false;
    retranslate();
    return true;
  }
  // Slots 1 to 9: select, select and save, select and load.
  for (int first : {CMD_SELECT_SLOT_1, CMD_SAVE_SLOT_1, CMD_LOAD_SLOT_1}) {
    if (command < first || command >= first + 9) continue;
    // CMD_SAVE_SLOT_1 + 2 selects slot 3, moves the menu mark there and then saves. The state
    // command gets no path, so it works on the slot just selected.
    select_slot(command - first + 1);
    show_current_slot();
    if (first == CMD_SELECT_SLOT_1) return true;
    return savestate(first == CMD_SAVE_SLOT_1 ? SavestateKind::save : SavestateKind::load, std::nullopt);
  }
  switch (command) {
    case CMD_LOAD_ROM:
      return load_rom_dialog();
    case CMD_CLOSE_ROM:
      if (!rom) return false;
      request_stop();
      // The stop is requested at once, and close_rom() is posted to the worker a second later, so
      // the window thread waits for neither.
      QTimer::singleShot(1000, this, [this] { desktop_.worker().post([] { close_rom(); }); });
      return true;
    case CMD_RESET_ROM:
      if (!rom) return false;
      desktop_.worker().post([] { restart_rom(); });
      return true;
    case CMD_EXIT:
      desktop_.request_exit();
      return true;
    case CMD_RECENT_RESET:
      recent_roms_clear(settings.recent_roms);
      rebuild_recent_menu();
      return true;
    case CMD_RECENT_FREEZE:
      // The rebuild also puts the check mark back in line with the setting.
      settings.recent_freeze = settings.recent_freeze.get() ? 0 : 1;
      rebuild_recent_menu();
      return true;
    case CMD_PAUSE: {
      if (!emulation_running()) return false;
      // Quietly while a movie records or plays: no log line, the sound goes on.
      const int quiet = movie_active() ? 1 : 0;
      if (run_state.emulation_paused.load()) resume_emulation(quiet);
      else pause_emulation(quiet);
      return true;
    }
    case CMD_TOGGLE_READ_ONLY:
      toggle_read_only();
      return true;
    case CMD_START_RECORDING:
    case CMD_START_PLAYBACK:
      return movie_dialog(command == CMD_START_RECORDING);
    case CMD_ABOUT:
      AboutDialog(this).exec();
      return true;
    case CMD_LANGUAGE_INFO:
      LanguageInfoDialog(this).exec();
      return true;
    case CMD_STOP_RECORDING:
    case CMD_STOP_PLAYBACK: {
      const bool recording = command == CMD_STOP_RECORDING;
      if ((recording ? stop_recording() : stop_playback()) != 0) return false;
      update_command_states();
      set_status_text(0, recording ? "Recording stopped" : "Playback stopped");
      return true;
    }
    case CMD_FRAME_ADVANCE:
      if (!emulation_running()) return false;
      frame_advance();
      return true;
    case CMD_START_RESUME:
      // One command for two jobs: without a ROM it starts the selected one, with a ROM it resumes
      // a pause. While the game is already running it changes nothing and still returns true.
      if (!rom) return start_selected();
      if (run_state.emulation_paused.load()) resume_emulation(0);
      return true;
    case CMD_SAVE_STATE:
      return savestate(SavestateKind::save, std::nullopt);
    case CMD_LOAD_STATE:
      return savestate(SavestateKind::load, std::nullopt);
    case CMD_SAVE_STATE_AS:
    case CMD_LOAD_STATE_AS: {
      if (!emulation_running()) return false;
      const bool save = command == CMD_SAVE_STATE_AS;
      const std::optional<std::string> file = state_file_dialog(save);
      // A cancelled dialog returns false. The ROM may have ended while the dialog was open;
      // savestate() then reports that with false as well.
      return file && savestate(save ? SavestateKind::save : SavestateKind::load, *file);
    }
    case CMD_GENERATE_BITMAP:
      if (!emulation_running()) return false;
      gfx_plugin.CaptureScreen(screenshots_directory(settings).c_str());
      return true;
    case CMD_FULL_SCREEN: {
      if (!emulation_running() || capture_running()) return false;
      // Both the shared state and the window are switched before the video plug-in is told to
      // change its window.
      const bool on = run_state.full_screen.load() == 0;
      run_state.full_screen.store(on ? 1 : 0);
      apply_full_screen(on);
      gfx_plugin.ChangeWindow();
      return true;
    }
    case CMD_VIDEO_SETTINGS:
    case CMD_INPUT_SETTINGS:
    case CMD_AUDIO_SETTINGS:
    case CMD_RSP_SETTINGS: {
      // The setting names a plug-in that may not be present; without a handle there is nothing to
      // configure.
      const std::string name = chosen_plugins()[size_t(config_slot(command))];
      if (!find_plugin_handle(name)) return false;
      configure_plugin(name, this);
      return true;
    }
    case CMD_SETTINGS:
      return open_settings_dialog(*this, desktop_,
                                  {&catalogue(), [this] { refresh_rom_list(); },
                                   [this] { browser_->reload_columns(); }});
    case CMD_SHOW_TOOLBAR:
      settings.use_toolbar = settings.use_toolbar.get() ? 0 : 1;
      // In full screen the bar stays hidden and only the setting changes. apply_full_screen()
      // follows the setting on the way back.
      toolbar_->setVisible(settings.use_toolbar.get() != 0 && !full_screen_);
      menu_action(CMD_SHOW_TOOLBAR)->setChecked(settings.use_toolbar.get() != 0);
      return true;
    case CMD_SHOW_STATUSBAR:
      settings.use_statusbar = settings.use_statusbar.get() ? 0 : 1;
      statusBar()->setVisible(settings.use_statusbar.get() != 0 && !full_screen_);
      menu_action(CMD_SHOW_STATUSBAR)->setChecked(settings.use_statusbar.get() != 0);
      return true;
    case CMD_PLAY_GAME:
      return start_selected();
    case CMD_PLAY_GAME_ENTER:
      // Unlike CMD_PLAY_GAME this refuses while a ROM runs, in addition to the Enter shortcuts
      // being disabled.
      return !rom && start_selected();
    case CMD_GENERATE_ROM_INFO:
      return write_rom_list();
    case CMD_REFRESH_ROM_LIST:
      return refresh_rom_list();
    case CMD_ROM_PROPERTIES:
      return rom_properties();
    case CMD_AUDIT_ROMS:
      return audit_roms();
    case CMD_SPEED_UP:
    case CMD_SLOW_DOWN:
    case CMD_SPEED_RESET:
      apply_speed_command(command, desktop_.rom_pal());
      show_speed_limit();
      return true;
    case CMD_TRACE_LOGGER:
      trace_logger_command([this](const char* default_name) {
        QFileDialog dialog(this, tr_text("Start Trace Logger"), QString(),
                           "Tracelog Files (*.log);;All Files (*.*)");
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix("log");
        dialog.selectFile(default_name);
        // An empty name tells the trace logger that the user cancelled.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::string();
        return dialog.selectedFiles().front().toStdString();
      });
      // The item's label follows the logger's state, so it is read again after the command.
      for (CommandAction& c : menu_commands_)
        if (c.line->command == CMD_TRACE_LOGGER) c.action->setText(tr_text(trace_menu_text()));
      return true;
    case CMD_START_AVI:
      return start_avi();
    case CMD_STOP_AVI:
      return stop_avi();
    case CMD_LUA_NEW_INSTANCE:
      open_script_window();
      return true;
    case CMD_LUA_CLOSE_ALL:
      // The emulation thread asks each window to close; without one the
      // windows close at once, instead of when the next ROM starts.
      if (rom) lua_post_close_all();
      else close_script_windows();
      return true;
    case CMD_LUA_RELOAD:
      lua_post_reload();
      return true;
    case CMD_SHOW_LOG_WINDOW:
      // show() alone would leave a log window that is already open behind others.
      log_->show();
      log_->raise();
      return true;
    case CMD_HELP_CONTENTS:
      return open_program_file("readme.pdf");
    case CMD_WHATS_NEW:
      return open_program_file("whatsnew.txt");
    default:
      return false;
  }
}
