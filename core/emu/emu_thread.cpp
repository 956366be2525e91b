#include "core/emu/emu_thread.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

#include "core/emu/rom_session.h"
#include "core/emu/run_core.h"
#include "core/emu/run_state.h"
#include "core/ui/ui_services.h"
#include "main/win/config/settings.h"
#include "memory/memory.h"
#include "memory/pif/pif.h"
#include "plugins/plugin_host.h"
#include "plugins/startup_stage.h"

ShellHooks shell_hooks;
int emulation_thread_wait_polls = 400;

namespace {

constexpr const char* kTitle = "Tarvane  0.5";

const char* const kStageTexts[21] = {
    "initializing memory",          "loading plugins",
    "loading graphics plugin",      "loading input plugin",
    "loading audio plugin",         "loading RSP plugin",
    "opening graphics",             "opening input",
    "opening audio",                "setting display mode",
    "creating sound thread",        "emulating",
    "closing the input plugin",     "closing the audio plugin",
    "closing the RSP plugin",       "unloading the RSP plugin DLL",
    "unloading the input plugin DLL", "unloading the audio plugin DLL",
    "closing the graphics plugin",  "unloading the graphics plugin DLL",
    "(unknown)",
};

template <class F>
void call(const F& f) {
  if (f) f();
}

// A thread that reports when it has ended, so the waiting side can poll it
// like an exit code and detach it when it never ends.
struct Worker {
  std::thread thread;
  std::atomic<bool> finished{false};
  std::atomic<int> exit_code{0};
  // Set when the waiting side gave up on the thread: it then leaves at its
  // next check without touching anything.
  std::atomic<bool> abandoned{false};
};

// ---- Sound thread: a cooperative suspension gate ---------------------------
std::mutex g_sound_lock;
std::condition_variable g_sound_cv;
bool g_sound_suspended = false;
bool g_sound_quit = false;
std::unique_ptr<Worker> g_sound;

void sound_thread_main(Worker* self) {
  for (;;) {
    {
      std::unique_lock<std::mutex> l(g_sound_lock);
      g_sound_cv.wait(l, [] { return !g_sound_suspended || g_sound_quit; });
      if (g_sound_quit) break;
    }
    if (!run_state.emulation_running.load(std::memory_order_acquire)) break;
    audio_plugin.AiUpdate(1);
  }
  self->finished.store(true, std::memory_order_release);
}

void suspend_sound() {
  std::lock_guard<std::mutex> l(g_sound_lock);
  g_sound_suspended = true;
}
void resume_sound() {
  {
    std::lock_guard<std::mutex> l(g_sound_lock);
    g_sound_suspended = false;
  }
  g_sound_cv.notify_all();
}
// Ends the sound thread before the audio plug-in is closed.
void stop_sound_thread() {
  if (!g_sound) return;
  {
    std::lock_guard<std::mutex> l(g_sound_lock);
    g_sound_quit = true;
    g_sound_suspended = false;
  }
  g_sound_cv.notify_all();
  g_sound->thread.join();
  g_sound.reset();
}

// ---- Emulation thread ---------------------------------------------------------
// The emulation thread shares its record with the thread itself, so a
// thread that was given up on still has it when it finally returns.
std::shared_ptr<Worker> g_emu;        // owned by the window and close threads in turn
std::atomic<bool> g_have_emu{false};  // mirror of g_emu for other threads
std::atomic<bool> g_stopped_by_core{false};
std::atomic<bool> g_stop_requested_by_close{false};

void stage(int s, const char* log) {
  startup_stage.store(s);
  if (log) log_line(LogLevel::Normal, log);
}

void emulation_thread_main(std::shared_ptr<Worker> self) {
  auto abandoned = [&self] { return self->abandoned.load(std::memory_order_acquire); };
  stage(20, "Emu thread: Start");
  stage(0, "Init memory....");
  build_memory_map();
  if (abandoned()) return;
  stage(1, "Loading plugins....");
  bind_plugins();
  if (abandoned()) return;
  stage(6, "Rom open gfx....");
  gfx_plugin.RomOpen();
  if (abandoned()) return;
  stage(7, "Rom open input....");
  input_plugin.RomOpen();
  if (abandoned()) return;
  stage(8, "Rom open audio....");
  audio_plugin.RomOpen();
  if (abandoned()) return;

  core_selector = settings.core.get();
  stage(9, nullptr);
  log_line(LogLevel::Normal, std::string("Core = ") + core_name(core_selector));

  run_state.emulation_paused.store(0, std::memory_order_relaxed);
  run_state.emulation_running.store(1, std::memory_order_release);
  if (settings.start_full_screen.get()) {
    run_state.full_screen.store(1);
    call([] { if (shell_hooks.full_screen) shell_hooks.full_screen(true); });
    gfx_plugin.ChangeWindow();
  }

  stage(10, "Emu thread: Creating sound thread...");
  if (audio_plugin.AiUpdate) {
    g_sound_quit = false;
    g_sound_suspended = false;
    g_sound = std::make_unique<Worker>();
    g_sound->thread = std::thread(sound_thread_main, g_sound.get());
  }

  stage(11, "Emu thread: Emulation started....");
  g_stopped_by_core.store(false);
  run_core();
  if (!g_stop_requested_by_close.load()) g_stopped_by_core.store(true);
  if (abandoned()) return;

  log_line(LogLevel::Normal, "Emu thread: Core stopped...");
  stage(12, nullptr);
  input_plugin.RomClosed();
  log_line(LogLevel::Normal, "Emu thread: romClosed (input plugin)");
  stop_sound_thread();
  stage(13, nullptr);
  audio_plugin.RomClosed();
  log_line(LogLevel::Normal, "Emu thread: romClosed (audio plugin)");
  stage(14, nullptr);
  rsp_plugin.RomClosed();
  log_line(LogLevel::Normal, "Emu thread: romClosed (RSP plugin)");
  stage(15, nullptr);
  rsp_plugin.CloseDLL();
  log_line(LogLevel::Normal, "Emu thread: RSP plugin closed");
  stage(16, nullptr);
  input_plugin.CloseDLL();
  log_line(LogLevel::Normal, "Emu thread: input plugin closed");
  stage(17, nullptr);
  audio_plugin.CloseDLL();
  log_line(LogLevel::Normal, "Emu thread: audio plugin closed");
  stage(18, nullptr);
  gfx_plugin.RomClosed();
  log_line(LogLevel::Normal, "Emu thread: romClosed (gfx plugin)");
  stage(19, nullptr);
  gfx_plugin.CloseDLL();
  log_line(LogLevel::Normal, "Emu thread: gfx plugin closed");
  stage(20, nullptr);
  self->exit_code.store(0);
  self->finished.store(true, std::memory_order_release);
}

// Waits up to 400 x 50 ms for the emulation thread; a thread that does not
// end is reported and detached, never killed.
void wait_for_emulation_thread() {
  if (!g_emu) return;
  for (int i = 0; i < emulation_thread_wait_polls; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (g_emu->finished.load(std::memory_order_acquire)) {
      if (g_emu->exit_code.load() == 0) {
        g_emu->thread.join();
        g_emu.reset();
        g_have_emu.store(false);
        run_state.emulation_running.store(0, std::memory_order_release);
        run_state.emulation_paused.store(1, std::memory_order_relaxed);
        return;
      }
      break;
    }
  }
  if (!g_emu->finished.load(std::memory_order_acquire)) {
    log_line(LogLevel::Error, "Abnormal emu thread termination!");
    g_emu->abandoned.store(true, std::memory_order_release);
    g_emu->thread.detach();
  } else {
    g_emu->thread.join();
  }
  g_emu.reset();
  g_have_emu.store(false);
  const int s = startup_stage.load();
  const std::string problem =
      std::string("There was a problem with ") + startup_stage_text(s) + ".";
  log_line(LogLevel::Error, problem);
  ui().message("Warning",
               problem +
                   "\nYou should quit and re-open the emulator before doing anything else,\n"
                   "or you may encounter serious errors.",
               MessageIcon::Warning);
  run_state.emulation_running.store(0, std::memory_order_release);
  run_state.emulation_paused.store(1, std::memory_order_relaxed);
}

// ---- Close thread ----------------------------------------------------------------
std::mutex g_close_lock;  // one close thread at a time
std::unique_ptr<Worker> g_close;
std::atomic<int> g_busy{0};  // close threads not yet finished
std::string g_rom_path;       // current ROM path
std::array<std::string, 4> g_saved_choices;

void close_thread_main(Worker* self) {
  log_line(LogLevel::Normal, "Close Rom");
  if (g_emu) {
    if (run_state.emulation_paused.load()) resume_emulation(0);
    log_line(LogLevel::Normal, "Closing emulation thread...");
    g_stop_requested_by_close.store(true);
    request_stop();
    wait_for_emulation_thread();
    log_line(LogLevel::Normal, "Free rom and memory....");
    free_rom_session();
    log_line(LogLevel::Normal, "Init emulation menu items....");
    if (shell_hooks.set_run_menus) shell_hooks.set_run_menus(false);
    plugin_settings.chosen = g_saved_choices;
    if (shell_hooks.set_title) shell_hooks.set_title(kTitle);
    ui().status_text(1, "");
    log_line(LogLevel::Normal, "Rom closed.");
    if (run_state.exit_requested.load()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      call(shell_hooks.post_close);
    }
  }
  if (shell_hooks.status_layout) shell_hooks.status_layout(0);
  ui().status_text(0, "Rom Closed");
  if (shell_hooks.set_resizable) shell_hooks.set_resizable(true);
  if (run_state.restart_request.load()) {
    if (run_state.wipe_saves.load()) {
      call(shell_hooks.wipe_battery_saves);
      run_state.wipe_saves.store(0);
    }
    run_state.restart_request.store(0);
    run_state.restart_done.store(1);
    start_rom(g_rom_path);
  }
  run_state.restart_pending.store(0);
  self->finished.store(true, std::memory_order_release);
  g_busy.fetch_sub(1);
}

void spawn_close_thread() {
  std::lock_guard<std::mutex> l(g_close_lock);
  if (g_close && g_close->thread.joinable()) g_close->thread.join();
  g_busy.fetch_add(1);
  g_close = std::make_unique<Worker>();
  g_close->thread = std::thread(close_thread_main, g_close.get());
}

}  // namespace

const char* startup_stage_text(int s) {
  return (s >= 0 && s <= 20) ? kStageTexts[s] : kStageTexts[20];
}

bool rom_running() { return g_have_emu.load(); }
bool last_run_stopped_by_core() { return g_stopped_by_core.load(); }

bool emulation_thread_finished() {
  std::lock_guard<std::mutex> l(g_close_lock);
  return g_have_emu.load() && g_busy.load() == 0 && g_emu &&
         g_emu->finished.load(std::memory_order_acquire);
}

int start_rom(const std::string& path) {
  if (g_have_emu.load()) {
    run_state.restart_request.store(1);
    g_rom_path = path;
    spawn_close_thread();
    return 0;
  }
  if (shell_hooks.set_resizable) shell_hooks.set_resizable(false);
  if (!check_plugins_chosen()) return 1;
  if (shell_hooks.status_layout) shell_hooks.status_layout(1);
  ui().status_text(0, "Loading ROM...");
  ui().status_text(1, path);
  if (load_rom_session(path) != 0) {
    run_state.emulation_running.store(0);
    call(shell_hooks.refresh_browser);
    ui().message("Error", "Failed to open rom", MessageIcon::Error);
    return 1;
  }
  g_rom_path = path;
  if (shell_hooks.add_recent_rom) shell_hooks.add_recent_rom(path);
  call(shell_hooks.recompute_speed_limit);
  if (shell_hooks.set_run_menus) shell_hooks.set_run_menus(true);
  g_saved_choices = plugin_settings.chosen;

  log_line(LogLevel::Normal, "");
  log_line(LogLevel::Emphasised, "Starting ROM: " + rom_session_good_name() + " ");
  if (shell_hooks.status_layout) shell_hooks.status_layout(2);
  log_line(LogLevel::Normal, "Creating emulation thread...");
  // The controller poll that ends a frame advance pauses quietly.
  pif_frame_advance_pause = [] { pause_emulation(1); };
  // A plug-in's dialog during a run waits until the emulation thread is
  // parked, so the two never use the plug-in at once.
  plugin_pause_hook = [](int quiet) {
    pause_emulation(quiet);
    wait_until_parked(2000);
  };
  plugin_resume_hook = resume_emulation;
  g_stop_requested_by_close.store(false);
  g_stopped_by_core.store(false);
  g_emu = std::make_shared<Worker>();
  g_have_emu.store(true);
  g_emu->thread = std::thread(emulation_thread_main, g_emu);
  if (shell_hooks.set_title)
    shell_hooks.set_title(std::string(kTitle) + " - " + rom_session_internal_name());
  if (shell_hooks.toolbar) shell_hooks.toolbar(true, false);
  ui().status_text(0, "Emulation started");
  return 0;
}

void close_rom() { spawn_close_thread(); }

void restart_rom() {
  if (!g_have_emu.load()) return;
  log_line(LogLevel::Normal, "Restart Rom");
  run_state.restart_request.store(1);
  spawn_close_thread();
}

void pause_emulation(int quiet) {
  const bool running = run_state.emulation_running.load() != 0;
  if (running) call(shell_hooks.movie_input_display);
  if (!quiet) log_line(LogLevel::Normal, "Pause emulation");
  const uint32_t was = run_state.emulation_paused.exchange(1);
  if (!quiet) {
    suspend_sound();
    ui().status_text(0, "Emulation paused");
  }
  if (shell_hooks.toolbar) shell_hooks.toolbar(false, true);
  if (!was && !quiet && shell_hooks.check_pause_menu) shell_hooks.check_pause_menu(true);
}

void resume_emulation(int quiet) {
  const bool running = run_state.emulation_running.load() != 0;
  if (running && !quiet) log_line(LogLevel::Normal, "Resume emulation");
  const uint32_t was = run_state.emulation_paused.exchange(0);
  resume_sound();
  if (!quiet) ui().status_text(0, "Emulation started");
  if (shell_hooks.toolbar) shell_hooks.toolbar(true, false);
  if (was && !quiet && shell_hooks.check_pause_menu) shell_hooks.check_pause_menu(false);
}

bool wait_until_parked(uint32_t timeout_ms) {
  for (uint32_t waited = 0; waited < timeout_ms; waited += 5) {
    if (!run_state.emulation_running.load(std::memory_order_acquire)) return true;
    if (run_state.parked.load(std::memory_order_acquire)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

void frame_advance() {
  run_state.frame_advance.store(1);
  if (run_state.emulation_running.load()) {
    run_state.emulation_paused.store(0);
    resume_sound();
    if (shell_hooks.toolbar) shell_hooks.toolbar(true, false);
  }
}

void wait_for_idle() {
  for (;;) {
    {
      std::lock_guard<std::mutex> l(g_close_lock);
      if (g_busy.load() == 0) {
        if (g_close && g_close->thread.joinable()) g_close->thread.join();
        return;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}
