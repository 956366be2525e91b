/*
 * Opens the settings dialog on the live settings and hotkeys and brings the main window in line
 * with what it applies. The dialog reaches the rest of the program only through the host record
 * filled here, whose applied callback leads to follow_applied_settings().
 */
#include "main/win/settings/settings_command.h"

#include <QAction>
#include <QStatusBar>
#include <QToolBar>

#include "core/emu/emu_thread.h"
#include "core/emu/run_state.h"
#include "core/ui/ui_services.h"
#include "main/win/config/commands.h"
#include "main/win/desktop.h"
#include "main/win/main_win.h"
#include "main/win/settings/settings_dialog.h"
#include "plugins/plugin_host.h"
#include "rom/rom_database.h"
#include "settings/settings.h"
#include "settings/speed.h"

void follow_applied_settings(MainWindow& window, Desktop& desktop) {
  // Full screen hides both bars whatever the settings say, while the menu marks below still show
  // the user's choice.
  const bool full_screen = run_state.full_screen.load() != 0;
  window.tool_bar()->setVisible(settings.use_toolbar.get() != 0 && !full_screen);
  window.statusBar()->setVisible(settings.use_statusbar.get() != 0 && !full_screen);
  if (QAction* a = window.menu_action(CMD_SHOW_TOOLBAR)) a->setChecked(settings.use_toolbar.get() != 0);
  if (QAction* a = window.menu_action(CMD_SHOW_STATUSBAR)) a->setChecked(settings.use_statusbar.get() != 0);
  update_frame_period(desktop.rom_pal());
  window.show_speed_limit();
  window.retranslate();
}

bool open_settings_dialog(MainWindow& window, Desktop& desktop, SettingsBrowserHooks browser) {
  // The worker is asked too, because a start may still be queued there while no run is active yet.
  // The answer is taken once and also decides what the dialog locks.
  const bool idle = run_idle() && !desktop.worker().busy();
  // The plug-in directory is read again for the lists; a starting run reads
  // the list, so only while none runs.
  if (idle) search_plugins();
  SettingsDialogHost host;
  host.settings = &settings;
  host.hotkeys = &desktop.hotkeys();
  host.catalogue = browser.catalogue;
  host.rom_directories_changed = std::move(browser.rescan);
  host.columns_changed = std::move(browser.columns_changed);
  host.rom_running = !idle;
  // These callbacks hold references, which is sound because the dialog is gone before this
  // function returns.
  host.write_settings = [&desktop] { return desktop.settings_confirmed(); };
  host.applied = [&window, &desktop] { follow_applied_settings(window, desktop); };
  SettingsDialog dialog(host, &window);
  const bool confirmed = dialog.exec() == QDialog::Accepted;
  // Written after Cancel as well. A failure is logged and does not change the result.
  if (!write_rom_database(settings.compressed_ini.get() != 0))
    log_line(LogLevel::Error, "Could not write the ROM database " + rom_database_path());
  return confirmed;
}
