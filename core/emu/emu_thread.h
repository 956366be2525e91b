// One emulation run: starting a ROM, the emulation, sound and close
// threads, pause, resume and frame advance, and the per-VI bookkeeping.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

// ---- Window-thread operations ---------------------------------------------
// 0 on success or when a restart was scheduled, 1 when the start was refused.
int start_rom(const std::string& path);
void close_rom();
// From the emulation thread (inside a VI's handling): the core stops before
// another instruction runs, then the ROM closes as with close_rom(). The
// batch runner's frame limit ends a run here, so the same command always
// ends at the same instruction.
void stop_and_close_rom();
void restart_rom();
void pause_emulation(int quiet);
void resume_emulation(int quiet);
void frame_advance();
// After a pause: waits until the emulation thread is parked in its pause
// loop (or the run has ended), at most timeout_ms; false on timeout. Work
// the window thread does on the machine while paused waits for this.
bool wait_until_parked(uint32_t timeout_ms);

// How many 50 ms polls the close thread waits for the emulation thread
// before reporting it (400, about 20 s; tests shorten it).
extern int emulation_thread_wait_polls;

// True while an emulation thread exists (from start_rom until the close
// thread has waited for it).
bool rom_running();
// Waits until no close thread and no pending restart remain; for batch use
// and tests.
void wait_for_idle();
// No ROM runs and no close thread is pending.
bool run_idle();
// True once the close thread has given up on an emulation thread (it did
// not end within the polls and was left running, detached). The program
// should then end without running its static destructors.
bool emulation_thread_abandoned();

// ---- Emulation-thread hooks -------------------------------------------------
void vi_tick();   // per VI, after the screen hook
void fps_tick();  // per graphics task handed to the RSP
// The VI event's call-out (screen hook, vi_tick, shell_hooks.on_vi).
void vi_event();
// Call-outs of the script host, null while none is installed: per VI after
// the screen update (or its skipping in the scripts' maximum-speed mode)
// and before the capture and the movie hooks; and once per run, with the
// boot state in place, before the first instruction.
extern void (*script_vi_hook)(bool screen_updated);
extern void (*run_start_hook)();
// A new run: the VI count passed to shell_hooks.on_vi, the limiter window
// and the rate counters start again.
void reset_vi_bookkeeping();
// Inside a VI's handling: that VI's number in this run, from 1.
uint32_t current_run_vi();

// True once the emulation thread has ended on its own (the core stopped
// itself) while no close has been asked for; the shell then closes the ROM.
bool emulation_thread_finished();

// A close of the current run has been asked for (the stop request it set
// must survive the core start).
bool close_requested();

// How the last run's core ended: true when the core stopped itself (an
// instruction or address it cannot emulate) rather than at a request.
bool last_run_stopped_by_core();

// ---- What the run asks of the shell ----------------------------------------
// Each may be empty; the headless runner and tests fill what they need.
struct ShellHooks {
  std::function<void(const std::string&)> set_title;
  std::function<void(bool running)> set_run_menus;  // run menu items, browser shown/hidden
  std::function<void(int layout)> status_layout;   // 0 idle, 1 loading, 2 running
  std::function<void(bool)> set_resizable;
  std::function<void()> refresh_browser;
  std::function<void(const std::string&)> add_recent_rom;
  // The ROM of this path was loaded and has this MD5 text.
  std::function<void(const std::string& path, const std::string& md5)> rom_identified;
  std::function<void()> recompute_speed_limit;
  std::function<void(bool pressed_start, bool pressed_pause)> toolbar;
  std::function<void(bool checked)> check_pause_menu;
  std::function<void(bool on)> full_screen;
  std::function<void()> post_close;  // exit requested: finish the exit
  std::function<void()> movie_input_display;  // refresh the input display
  std::function<void()> stop_movie_and_capture;  // end of a run unless restart-pending
  std::function<void()> stop_capture;            // then, the AVI capture's stop
  std::function<void()> stop_capture_at_close;   // close thread, before the stop request
  std::function<void()> wipe_battery_saves;
  std::function<void(uint32_t vi)> on_vi;  // after every VI (batch runner counts frames)
};
extern ShellHooks shell_hooks;

// The run reads its settings from the settings record (settings/):
// Core (copied when the emulation thread starts), Start Full Screen,
// Show VIS, Show FPS, the "Limit VIs (auto)" switch and the frame period.

// Texts of the startup stages 0..20.
const char* startup_stage_text(int stage);
