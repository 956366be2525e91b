#include "core/emu/emu_thread.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/emu/rom_session.h"
#include "core/emu/run_core.h"
#include "core/emu/run_state.h"
#include "rom/rom_image.h"
#include "core/ui/ui_services.h"
#include "settings/settings.h"
#include "memory/memory.h"
#include "memory/pif/pif.h"
#include "plugins/plugin_host.h"
#include "plugins/startup_stage.h"
#include "savestate/savestate.h"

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
// The gate (suspended) belongs to the pause state and outlives the threads;
// each sound thread has its own quit flag, so one that was given up on never
// mixes with the next run's.
struct SoundThread {
  std::thread thread;
  bool quit = false;  // under g_sound_lock
  std::atomic<bool> finished{false};
};
std::mutex g_sound_lock;
std::condition_variable g_sound_cv;
bool g_sound_suspended = false;        // under g_sound_lock
std::shared_ptr<SoundThread> g_sound;  // under g_sound_lock

void sound_thread_main(std::shared_ptr<SoundThread> self) {
  for (;;) {
    {
      std::unique_lock<std::mutex> l(g_sound_lock);
      g_sound_cv.wait(l, [&self] { return !g_sound_suspended || self->quit; });
      if (self->quit) break;
    }
    if (!run_state.emulation_running.load(std::memory_order_acquire)) break;
    audio_plugin.AiUpdate(1);
  }
  self->finished.store(true, std::memory_order_release);
}

void set_sound_suspended(bool on) {
  {
    std::lock_guard<std::mutex> l(g_sound_lock);
    g_sound_suspended = on;
  }
  g_sound_cv.notify_all();
}
void suspend_sound() { set_sound_suspended(true); }
void resume_sound() { set_sound_suspended(false); }

void start_sound_thread() {
  std::lock_guard<std::mutex> l(g_sound_lock);
  g_sound = std::make_shared<SoundThread>();
  g_sound->thread = std::thread(sound_thread_main, g_sound);
}

// Ends the current sound thread: joined before the audio plug-in is closed.
// When the run was given up on, the sound thread is joined if it leaves
// within a second and detached otherwise (it is stuck in the plug-in).
void end_sound_thread(bool wait) {
  std::shared_ptr<SoundThread> s;
  {
    std::lock_guard<std::mutex> l(g_sound_lock);
    s = std::move(g_sound);
    if (!s) return;
    s->quit = true;
  }
  g_sound_cv.notify_all();
  for (int i = 0; !wait && i < 200 && !s->finished.load(std::memory_order_acquire); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (wait || s->finished.load(std::memory_order_acquire))
    s->thread.join();
  else
    s->thread.detach();
}

// ---- Emulation thread ---------------------------------------------------------
// The emulation thread shares its record with the thread itself, so a
// thread that was given up on still has it when it finally returns.
std::mutex g_run_lock;                // g_emu, g_rom_path, g_saved_choices, g_busy's meaning
std::shared_ptr<Worker> g_emu;        // the run's emulation thread
std::atomic<bool> g_have_emu{false};  // mirror of g_emu for other threads
std::atomic<bool> g_stopped_by_core{false};
std::atomic<bool> g_stop_requested_by_close{false};
std::atomic<bool> g_abandoned{false};
std::string g_rom_path;  // current ROM path
std::array<std::string, 4> g_saved_choices;

void stage(int s, const char* log) {
  startup_stage.store(s);
  if (log) log_line(LogLevel::Normal, log);
}

// The close-down after the core has stopped, in the fixed order. Each step
// sets its stage, calls the plug-in and logs.
struct CloseStep {
  int stage;
  void (*call)();
  const char* log;
};
const CloseStep kCloseSteps[] = {
    {12, [] { input_plugin.RomClosed(); }, "Emu thread: romClosed (input plugin)"},
    {13, [] { end_sound_thread(true); audio_plugin.RomClosed(); }, "Emu thread: romClosed (audio plugin)"},
    {14, [] { rsp_plugin.RomClosed(); }, "Emu thread: romClosed (RSP plugin)"},
    {15, [] { rsp_plugin.CloseDLL(); }, "Emu thread: RSP plugin closed"},
    {16, [] { input_plugin.CloseDLL(); }, "Emu thread: input plugin closed"},
    {17, [] { audio_plugin.CloseDLL(); }, "Emu thread: audio plugin closed"},
    {18, [] { gfx_plugin.RomClosed(); }, "Emu thread: romClosed (gfx plugin)"},
    {19, [] { gfx_plugin.CloseDLL(); }, "Emu thread: gfx plugin closed"},
};

void emulation_thread_main(std::shared_ptr<Worker> self) {
  // Once given up on, the thread leaves at the next step: the program may
  // already run another ROM with the same plug-ins and memory.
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

  // A pause asked for before this point is dropped with the paused flag; one
  // asked for from here on also holds the sound thread.
  resume_sound();
  run_state.emulation_paused.store(0, std::memory_order_relaxed);
  run_state.emulation_running.store(1, std::memory_order_release);
  if (settings.start_full_screen.get()) {
    run_state.full_screen.store(1);
    call([] { if (shell_hooks.full_screen) shell_hooks.full_screen(true); });
    gfx_plugin.ChangeWindow();
  }

  stage(10, "Emu thread: Creating sound thread...");
  if (audio_plugin.AiUpdate) start_sound_thread();

  stage(11, "Emu thread: Emulation started....");
  run_core();
  // Savestate requests this run did not serve are not carried into another.
  drop_savestate_requests();
  if (!g_stop_requested_by_close.load()) g_stopped_by_core.store(true);
  if (abandoned()) return;

  log_line(LogLevel::Normal, "Emu thread: Core stopped...");
  for (const CloseStep& step : kCloseSteps) {
    stage(step.stage, nullptr);
    step.call();
    if (abandoned()) return;
    log_line(LogLevel::Normal, step.log);
  }
  stage(20, nullptr);
  self->exit_code.store(0);
  self->finished.store(true, std::memory_order_release);
}

// Waits up to the polls (400 x 50 ms) for the emulation thread; a thread
// that does not end is reported and detached, never killed, and its sound
// thread is let go with it so nothing joinable is left behind.
void wait_for_emulation_thread(const std::shared_ptr<Worker>& emu) {
  for (int i = 0; i < emulation_thread_wait_polls; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (emu->finished.load(std::memory_order_acquire)) {
      emu->thread.join();
      if (emu->exit_code.load() == 0) {
        run_state.emulation_running.store(0, std::memory_order_release);
        run_state.emulation_paused.store(1, std::memory_order_relaxed);
        return;
      }
      break;
    }
  }
  if (emu->thread.joinable()) {
    log_line(LogLevel::Error, "Abnormal emu thread termination!");
    emu->abandoned.store(true, std::memory_order_release);
    emu->thread.detach();
    g_abandoned.store(true);
    end_sound_thread(false);
  }
  const std::string problem =
      std::string("There was a problem with ") + startup_stage_text(startup_stage.load()) + ".";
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
// Close threads run one at a time (g_close_serial). While one is pending, a
// start asks it for the restart instead of making another: the close
// thread takes the request and the path under g_run_lock in the same step
// that ends its work, so a request is never lost and never served twice.
std::mutex g_close_serial;
std::mutex g_close_list_lock;
std::vector<std::unique_ptr<Worker>> g_close_threads;  // under g_close_list_lock
int g_busy = 0;                                        // close threads not done; under g_run_lock
std::atomic<int> g_busy_mirror{0};

int start_rom_now(const std::string& path);

void close_running_rom() {
  std::shared_ptr<Worker> emu;
  {
    std::lock_guard<std::mutex> l(g_run_lock);
    emu = g_emu;
  }
  if (!emu) return;
  if (run_state.emulation_paused.load()) resume_emulation(0);
  call(shell_hooks.stop_capture_at_close);
  log_line(LogLevel::Normal, "Closing emulation thread...");
  g_stop_requested_by_close.store(true);
  request_stop();
  wait_for_emulation_thread(emu);
  std::array<std::string, 4> saved;
  {
    std::lock_guard<std::mutex> l(g_run_lock);
    g_emu.reset();
    g_have_emu.store(false);
    saved = g_saved_choices;
  }
  log_line(LogLevel::Normal, "Free rom and memory....");
  free_rom_session();
  log_line(LogLevel::Normal, "Init emulation menu items....");
  if (shell_hooks.set_run_menus) shell_hooks.set_run_menus(false);
  set_chosen_plugins(saved);
  if (shell_hooks.set_title) shell_hooks.set_title(kTitle);
  ui().status_text(1, "");
  log_line(LogLevel::Normal, "Rom closed.");
  if (run_state.exit_requested.load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    call(shell_hooks.post_close);
  }
}

// Takes a pending restart (its path) or, when there is none, ends this
// close thread's work, in one step under g_run_lock.
bool take_restart(std::string& path) {
  std::lock_guard<std::mutex> l(g_run_lock);
  if (run_state.restart_request.exchange(0)) {
    path = g_rom_path;
    return true;
  }
  run_state.restart_pending.store(0);
  --g_busy;
  g_busy_mirror.store(g_busy);
  return false;
}

void close_thread_main(Worker* self) {
  std::lock_guard<std::mutex> serial(g_close_serial);
  log_line(LogLevel::Normal, "Close Rom");
  for (;;) {
    close_running_rom();
    if (shell_hooks.status_layout) shell_hooks.status_layout(0);
    ui().status_text(0, "Rom Closed");
    if (shell_hooks.set_resizable) shell_hooks.set_resizable(true);
    std::string path;
    if (!take_restart(path)) break;
    if (run_state.wipe_saves.exchange(0)) call(shell_hooks.wipe_battery_saves);
    run_state.restart_done.store(1);
    start_rom_now(path);
    // A start that came while this one ran asks for another close and start.
    if (!take_restart(path)) break;
    run_state.restart_request.store(1);
  }
  self->finished.store(true, std::memory_order_release);
}

// Called with g_run_lock held.
void spawn_close_thread_locked() {
  ++g_busy;
  g_busy_mirror.store(g_busy);
  std::lock_guard<std::mutex> l(g_close_list_lock);
  // Threads that have finished have only their return left: join them.
  std::erase_if(g_close_threads, [](std::unique_ptr<Worker>& w) {
    if (!w->finished.load(std::memory_order_acquire)) return false;
    w->thread.join();
    return true;
  });
  g_close_threads.push_back(std::make_unique<Worker>());
  Worker* w = g_close_threads.back().get();
  w->thread = std::thread(close_thread_main, w);
}

// The start itself; the caller has made sure no ROM runs.
int start_rom_now(const std::string& path) {
  std::lock_guard<std::mutex> l(g_run_lock);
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
  if (shell_hooks.rom_identified) shell_hooks.rom_identified(path, std::string(rom_identity.md5));
  call(shell_hooks.recompute_speed_limit);
  if (shell_hooks.set_run_menus) shell_hooks.set_run_menus(true);
  g_saved_choices = chosen_plugins();

  log_line(LogLevel::Normal, "");
  log_line(LogLevel::Emphasised, "Starting ROM: " + rom_session_good_name() + " ");
  if (shell_hooks.status_layout) shell_hooks.status_layout(2);
  log_line(LogLevel::Normal, "Creating emulation thread...");
  // The controller poll that ends a frame advance pauses quietly.
  pif_frame_advance_pause = [] { pause_emulation(1); };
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

// A plug-in's dialog during a run waits until the emulation thread is
// parked, so the two never use the plug-in at once.
const PluginRunControl kRunControl = {
    [] { return run_state.emulation_running.load(std::memory_order_acquire) != 0; },
    [] {
      if (run_state.emulation_paused.load(std::memory_order_acquire)) return false;
      pause_emulation(0);
      wait_until_parked(2000);
      return true;
    },
    [] { resume_emulation(0); },
};
const bool kRunControlInstalled = (plugin_run_control = kRunControl, true);

}  // namespace

const char* startup_stage_text(int s) {
  return (s >= 0 && s <= 20) ? kStageTexts[s] : kStageTexts[20];
}

bool rom_running() { return g_have_emu.load(); }
bool last_run_stopped_by_core() { return g_stopped_by_core.load(); }
bool emulation_thread_abandoned() { return g_abandoned.load(); }
bool close_requested() { return g_stop_requested_by_close.load(); }
bool run_idle() { return !g_have_emu.load() && g_busy_mirror.load() == 0; }

bool emulation_thread_finished() {
  std::lock_guard<std::mutex> l(g_run_lock);
  return g_emu && g_busy == 0 && g_emu->finished.load(std::memory_order_acquire);
}

int start_rom(const std::string& path) {
  {
    std::lock_guard<std::mutex> l(g_run_lock);
    if (g_emu || g_busy > 0) {
      // The pending or a new close thread starts this path when the running
      // ROM is closed.
      run_state.restart_request.store(1);
      g_rom_path = path;
      if (g_busy == 0) spawn_close_thread_locked();
      return 0;
    }
  }
  return start_rom_now(path);
}

void close_rom() {
  std::lock_guard<std::mutex> l(g_run_lock);
  spawn_close_thread_locked();
}

void stop_and_close_rom() {
  g_stop_requested_by_close.store(true);
  request_stop();
  close_rom();
}

void restart_rom() {
  std::lock_guard<std::mutex> l(g_run_lock);
  if (!g_emu) return;
  log_line(LogLevel::Normal, "Restart Rom");
  run_state.restart_request.store(1);
  if (g_busy == 0) spawn_close_thread_locked();
}

void pause_emulation(int quiet) {
  const bool running = run_state.emulation_running.load() != 0;
  if (running) call(shell_hooks.movie_input_display);
  if (!quiet) log_line(LogLevel::Normal, "Pause emulation");
  run_state.pause_serial.fetch_add(1, std::memory_order_acq_rel);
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
  // The pause loop stores the number of the pause it serves, so a value
  // left from an earlier pause is never taken for this one.
  const uint32_t serial = run_state.pause_serial.load(std::memory_order_acquire);
  for (uint32_t waited = 0; waited < timeout_ms; waited += 5) {
    if (!run_state.emulation_running.load(std::memory_order_acquire)) return true;
    if (serial && run_state.parked.load(std::memory_order_acquire) == serial) return true;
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
      std::lock_guard<std::mutex> l(g_close_list_lock);
      std::erase_if(g_close_threads, [](std::unique_ptr<Worker>& w) {
        if (!w->finished.load(std::memory_order_acquire)) return false;
        w->thread.join();
        return true;
      });
      if (g_close_threads.empty() && g_busy_mirror.load() == 0) return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}
