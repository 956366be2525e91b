#include "main/win/desktop.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "LuaExtension/lua_host.h"
#include "capture/capture.h"
#include "core/emu/emu_thread.h"
#include "core/emu/rom_session.h"
#include "core/emu/run_state.h"
#include "core/ui/ui_services.h"
#include "main/cli/plugin_choice.h"
#include "main/win/app_icon.h"
#include "main/win/bare_window.h"
#include "main/win/config/language.h"
#include "main/win/config/recent_roms.h"
#include "main/win/game_view.h"
#include "main/win/main_win.h"
#include "main/win/qt_ui.h"
#include "main/win/std_streams.h"
#include "memory/cart/save_files.h"
#include "movie/recorder.h"
#include "platform/atomic_file.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/png_write.h"
#include "plugins/host_video.h"
#include "plugins/plugin_host.h"
#include "rom/rom_catalogue.h"
#include "rom/rom_database.h"
#include "rom/rom_image.h"
#include "savestate/savestate.h"
#include "settings/settings.h"

namespace {

constexpr int kPollMs = 20;

void log_normal(const std::string& text) { log_line(LogLevel::Normal, text); }

// The stored rectangle is the outer one (frame included); a window is placed
// by its frame and sized by its client area, so the frame's extra size is
// taken off once the window manager has framed it.
void place_window(QWidget& w) {
  w.move(settings.window_x.get(), settings.window_y.get());
  w.resize(settings.window_width.get(), settings.window_height.get());
  w.show();
  const QSize extra = w.frameGeometry().size() - w.size();
  if (extra.width() > 0 || extra.height() > 0)
    w.resize(settings.window_width.get() - extra.width(), settings.window_height.get() - extra.height());
}

}  // namespace

Desktop::Desktop(const CommandLine& cl, DesktopOptions options) : cl_(cl), options_(std::move(options)) {}

Desktop::~Desktop() { shut_down(); }

QWidget* Desktop::window() const {
  if (main_) return main_.get();
  return bare_.get();
}

void Desktop::start() {
  run_state.exit_requested.store(0);
  // 1. Standard output and error to files in the current directory.
  if (options_.redirect_streams) redirect_standard_streams();
  // 2. The program directory (the command line is matched without regard to
  // case as it is parsed; values keep their letters).
  program_dir();
  // 3. The ROM database.
  set_rom_database_path(program_dir() + "tarvane.ini");
  load_rom_database();
  // 4. The program's directories.
  ensure_program_dirs();
  // 5. The settings and the hotkeys.
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  load_settings_file(settings, settings_path(), screen.width(), screen.height());
  IniFile ini;
  ini.load(settings_path());
  hotkeys_ = load_hotkeys(ini);
  // Session values from the command line, put back before the settings are
  // written.
  stored_core_ = settings.core.get();
  stored_full_screen_ = settings.start_full_screen.get();
  if (cl_.core) settings.core = *cl_.core;

  // The plug-in list and the choices (the main window is made with them).
  plugin_settings.overwrite_plugins_settings = settings.overwrite_plugins_settings.get() != 0;
  plugin_settings.plugins_directory = cl_.plugin_dir ? *cl_.plugin_dir : plugins_directory(settings);
  if (cl_.input_script) setenv("TARVANE_INPUT_SCRIPT", cl_.input_script->c_str(), 1);
  search_plugins();

  if (cl_.no_gui) {
    // 6. The bare window; messages and the log go to the (redirected)
    // standard streams.
    bare_ = std::make_unique<BareWindow>(*this);
    place_window(*bare_);
    install_hooks();
    log_normal("Tarvane - Nintendo 64 emulator - Guiless mode");
    apply_command_line();
  } else {
    // 7. The main window, its menus translated; "Slot 1" is the current
    // savestate slot at start.
    init_languages();
    select_slot(1);
    catalogue_ = std::make_unique<RomCatalogue>();
    catalogue_->set_translator([](std::string_view text) { return translate(text); });
    main_ = std::make_unique<MainWindow>(*this);
    place_window(*main_);
    ui_ = std::make_unique<QtUi>(bridge_, *main_);
    set_ui(ui_.get());
    install_hooks();
    main_->open_catalogue();
    // 8. The log window is built in. 9. Idle menus, the command line, the
    // greeting.
    main_->set_running(false);
    apply_command_line();
    main_->set_status_text(0, "Tarvane - Nintendo 64 emulator");
  }

  poll_timer_ = new QTimer(&context_);
  QObject::connect(poll_timer_, &QTimer::timeout, &context_, [this] { poll(); });
  poll_timer_->start(kPollMs);
  if (cl_.window_shot && !cl_.rom)
    QTimer::singleShot(500, &context_, [this] { scripted_end(); });
}

void Desktop::install_hooks() {
  GuiBridge& b = bridge_;
  shell_hooks.set_title = [this, &b](const std::string& title) {
    b.post([this, title] {
      if (QWidget* w = window()) w->setWindowTitle(QString::fromStdString(title));
    });
  };
  shell_hooks.toolbar = [this, &b](bool start, bool pause) {
    b.post([this, start, pause] {
      if (main_) main_->set_toolbar_pressed(start, pause);
    });
  };
  shell_hooks.check_pause_menu = [this, &b](bool checked) {
    b.post([this, checked] {
      if (main_) main_->check_pause_menu(checked);
    });
  };
  shell_hooks.full_screen = [this, &b](bool on) {
    b.post([this, on] {
      if (main_) main_->apply_full_screen(on);
      if (bare_) bare_->apply_full_screen(on);
    });
  };
  shell_hooks.add_recent_rom = [this, &b](const std::string& path) {
    b.post([this, path] {
      if (note_rom_started(settings, path) && main_) main_->rebuild_recent_menu();
    });
  };
  // Called right after the ROM image was loaded, on the thread that loads.
  shell_hooks.recompute_speed_limit = [this, &b] {
    rom_pal_.store(rom_header &&
                   video_standard(header_country_letter(rom_header)) == VideoStandard::Pal);
    b.post([this] {
      if (main_) main_->show_speed_limit();
    });
  };
  shell_hooks.post_close = [this, &b] { b.post([this] { complete_exit(); }); };
  if (catalogue_) {
    // A loaded ROM's digest names its record in the browser.
    shell_hooks.rom_identified = [this, &b](const std::string& path, const std::string& md5) {
      b.post([this, path, md5] {
        if (catalogue_) catalogue_->set_loaded_md5(path, md5);
      });
    };
    // The plug-ins chosen for a ROM in its properties are taken when it starts.
    install_rom_plugin_choices_hook(catalogue_->rom_settings_path());
  }
  shell_hooks.wipe_battery_saves = wipe_battery_saves;
  // The movie recorder in the controller reads, the VIs and the savestates;
  // its menu items follow its state.
  install_movie_recorder();
  movie_services.refresh_menus = [this, &b] {
    b.post([this] {
      if (main_) main_->update_command_states();
    });
  };
  // AVI capture: its menu items and the window kept on top follow it.
  install_capture();
  capture_services.capture_changed = [this, &b](bool capturing) {
    b.post([this, capturing] {
      if (main_) main_->capture_changed(capturing);
    });
  };
  // Scripts: their windows open from the main window, and they see its
  // keyboard and mouse.
  install_script_host();
  if (main_) {
    script_services.open_script_window = [this, &b](std::function<void()> then) {
      b.post([this, then] {
        if (main_) main_->open_script_window(then);
      });
    };
    MainWindow* w = main_.get();
    script_services.host_input = [w] { return w->host_input(); };
  }
  // Savestate alerts go through the language: a language without the key
  // gives the English text; with no language chosen the key is shown.
  savestate_alert_text = [](const std::string& key, const std::string& english) {
    if (languages.current_name().empty()) return key;
    const std::string text = translate(key);
    return text == key ? english : text;
  };
  if (main_) {
    shell_hooks.set_run_menus = [this, &b](bool running) {
      b.post([this, running] { main_->set_running(running); });
    };
    shell_hooks.status_layout = [this, &b](int layout) {
      const std::string name = layout == 2 ? rom_session_good_name() : std::string();
      b.post([this, layout, name] { main_->set_status_layout(layout, name); });
    };
    shell_hooks.set_resizable = [this, &b](bool on) {
      b.post([this, on] { main_->set_resizable(on); });
    };
  }
  if (cl_.frames) {
    const uint32_t frames = *cl_.frames;
    shell_hooks.on_vi = [this, frames, &b](uint32_t vi) {
      if (vi == frames && !frames_reached_.exchange(true)) b.post([this] { scripted_end(); });
    };
  }
  GameView* view = main_ ? main_->game_view() : bare_->game_view();
  host_video_set_listener([this, view] { view->frame_presented(bridge_); });
}

void Desktop::apply_command_line() {
  if (!cl_.any) log_normal("No command line params specified");
  choose_plugins(cl_);
  if (cl_.full_screen) {
    settings.start_full_screen = 1;
    log_normal("Command Line: Fullscreen mode on");
  }
  if (cl_.save_on_exit) log_normal("Command Line: Save mode on");
  if (!cl_.rom) {
    if (cl_.any) log_normal("Command Line: Rom name not specified");
    return;
  }
  log_normal("Command Line: Rom Name :" + *cl_.rom);
  rom_from_command_line_ = true;
  const std::string path = *cl_.rom;
  const bool scripted = cl_.frames || cl_.window_shot;
  worker_.post([this, path, scripted] {
    if (start_rom(path) == 0) return;
    log_line(LogLevel::Error, "Command Line: Rom not found");
    // A run that was to end by itself cannot: end the program instead.
    if (scripted)
      bridge_.post([this] {
        exit_status_ = EXIT_NOT_STARTED;
        request_exit();
      });
  });
}

void Desktop::start_rom_later(const std::string& path) {
  worker_.post([path] { start_rom(path); });
}

void Desktop::poll() {
  if (options_.pending_signal && !exit_asked_)
    if (const int sig = options_.pending_signal()) {
      exit_status_ = EXIT_SIGNAL_BASE + sig;
      request_exit();
    }
  if (exit_asked_ && !exit_completed_ && run_idle() && !worker_.busy()) complete_exit();
  // Auto-increment moves the slot on the emulation thread.
  if (main_) main_->show_current_slot();
}

void Desktop::request_exit() {
  if (exit_completed_) return;
  if (!exit_asked_) {
    exit_asked_ = true;
    if (!run_idle() || worker_.busy()) {
      run_state.exit_requested.store(1);
      worker_.post([] {
        if (rom_running()) close_rom();
      });
    }
  }
  if (run_idle() && !worker_.busy()) complete_exit();
}

void Desktop::complete_exit() {
  if (exit_completed_) return;
  exit_completed_ = true;
  // A ROM started from the command line leaves the files alone unless -save
  // was given.
  if (!(rom_from_command_line_ && !cl_.save_on_exit) && !save_files() && exit_status_ == 0)
    exit_status_ = EXIT_NOT_STARTED;
  if (QWidget* w = window()) w->hide();
  if (options_.quit) options_.quit(exit_status_);
}

void Desktop::take_window_rect() {
  QWidget* w = window();
  if (!w || (w->windowState() & (Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized))) return;
  const QRect outer = w->frameGeometry();
  settings.window_x = outer.x();
  settings.window_y = outer.y();
  settings.window_width = outer.width();
  settings.window_height = outer.height();
}

bool Desktop::save_files() {
  settings.core = stored_core_;
  settings.start_full_screen = stored_full_screen_;
  take_window_rect();
  const bool database = write_rom_database(settings.compressed_ini.get() != 0);
  if (catalogue_ && catalogue_->changed()) catalogue_->write_cache();
  const bool stored = write_settings();
  if (!database) log_line(LogLevel::Error, "Could not write the ROM database " + rom_database_path());
  return database && stored;
}

bool Desktop::write_settings() {
  const bool stored = save_settings_file(settings, settings_path(), !cl_.no_gui,
                                         [this](IniFile& ini) { store_hotkeys(ini, hotkeys_); });
  if (!stored) log_line(LogLevel::Error, "Could not write the settings " + settings_path());
  return stored;
}

bool Desktop::settings_confirmed() {
  stored_core_ = settings.core.get();
  stored_full_screen_ = settings.start_full_screen.get();
  take_window_rect();
  const bool plugins = save_plugin_choices_file(settings, settings_path());
  if (!plugins) log_line(LogLevel::Error, "Could not write the settings " + settings_path());
  return write_settings() && plugins;
}

void Desktop::scripted_end() {
  if (!cl_.window_shot) return request_exit();
  // Let the picture and the window reach the screen before it is read.
  if (QWidget* w = window()) w->repaint();
  QTimer::singleShot(300, &context_, [this] {
    if (!write_window_shot(*cl_.window_shot)) exit_status_ = EXIT_NOT_STARTED;
    request_exit();
  });
}

bool Desktop::write_window_shot(const std::string& path) {
  QWidget* w = window();
  if (!w) return false;
  const QRect outer = w->frameGeometry();
  const QImage shot = w->screen()
                          ->grabWindow(0, outer.x(), outer.y(), outer.width(), outer.height())
                          .toImage()
                          .convertToFormat(QImage::Format_RGB888);
  if (shot.isNull()) {
    std::fprintf(stderr, "Error: the window could not be read from the screen\n");
    return false;
  }
  std::vector<uint8_t> pixels(size_t(shot.width()) * size_t(shot.height()) * 3);
  for (int y = 0; y < shot.height(); ++y)
    std::copy_n(shot.constScanLine(y), size_t(shot.width()) * 3, pixels.data() + size_t(y) * size_t(shot.width()) * 3);
  std::vector<uint8_t> png;
  std::string error;
  if (!encode_png_rgb(png, pixels.data(), uint32_t(shot.width()), uint32_t(shot.height()), 3, error)) {
    std::fprintf(stderr, "Error: %s\n", error.c_str());
    return false;
  }
  if (!write_file_atomic(path, png.data(), png.size())) return false;
  std::printf("Window shot: %s\n", path.c_str());
  return true;
}

void Desktop::shut_down() {
  if (shut_down_) return;
  shut_down_ = true;
  if (poll_timer_) poll_timer_->stop();
  // Nothing more reaches the window; a thread waiting for an answer gets its
  // default.
  bridge_.close();
  worker_.finish();
  for (;;) {
    wait_for_idle();
    if (!rom_running() || emulation_thread_abandoned()) break;
    close_rom();
  }
  if (emulation_thread_abandoned()) return;
  // The script windows go, and with them their instances.
  if (main_) main_->close_script_windows();
  lua_host_shutdown();
  script_services.open_script_window = {};
  script_services.host_input = {};
  capture_services.capture_changed = {};
  host_video_set_listener({});
  shell_hooks = ShellHooks{};
  if (catalogue_) rom_plugin_choices_hook = nullptr;
  savestate_alert_text = {};
  movie_services.refresh_menus = {};
  free_rom_database();
  if (ui_ && &ui() == ui_.get()) set_ui(nullptr);
}

int run_desktop(const CommandLine& cl, int argc, char** argv, int (*pending_signal)()) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Tarvane");
  QApplication::setDesktopFileName("tarvane");
  QApplication::setWindowIcon(app_icon());
  QApplication::setQuitOnLastWindowClosed(false);
  DesktopOptions options;
  options.redirect_streams = !cl.console;
  options.pending_signal = pending_signal;
  options.quit = [](int status) { QCoreApplication::exit(status); };
  Desktop desktop(cl, options);
  desktop.start();
  const int loop_status = QApplication::exec();
  desktop.shut_down();
  const int status = desktop.exit_completed() ? desktop.exit_status() : loop_status;
  std::fflush(nullptr);
  // A stuck emulation thread still runs inside a plug-in: leave without
  // tearing down what it may touch.
  if (emulation_thread_abandoned()) std::_Exit(status == 0 ? EXIT_THREAD_HUNG : status);
  return status;
}
