#include "main/headless_runner.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "core/emu/emu_thread.h"
#include "core/emu/run_state.h"
#include "core/emu/state_digest.h"
#include "core/ui/ui_services.h"
#include "main/cli/command_line.h"
#include "main/cli/plugin_choice.h"
#include "main/png_writer.h"
#include "main/program_signals.h"
#include "main/run_result.h"
#include "memory/cart/save_files.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "plugins/host_video.h"
#include "plugins/plugin_host.h"
#include "plugins/startup_stage.h"
#include "rom/rom_database.h"
#include "settings/settings.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs until the ROM is closed: by the frame limit or the DONE word (on the
// emulation thread), by the core stopping itself, a signal or the timeout.
// Returns the exit status these leave (EXIT_NORMAL when none applies).
int run_until_closed(const CommandLine& cl, Clock::time_point started) {
  using std::chrono::seconds;
  bool closing = false;
  int status = EXIT_NORMAL;
  Clock::time_point close_deadline = Clock::time_point::max();
  // Without --timeout a run may go on for ever, but its start may not: a
  // plug-in that does not return from its RomOpen is closed after the same
  // wait the close thread gives the emulation thread, which then reports it.
  const auto startup_limit = std::chrono::milliseconds(50) * emulation_thread_wait_polls;
  auto close_once = [&closing] {
    if (closing) return;
    closing = true;
    close_rom();
  };
  while (!run_idle()) {
    const Clock::time_point now = Clock::now();
    if (const int sig = signal_received()) {
      if (status == EXIT_NORMAL) status = EXIT_SIGNAL_BASE + sig;
      close_once();
    }
    if (cl.timeout && !closing && now - started >= seconds(*cl.timeout)) {
      std::fprintf(stderr, "Error: the run did not end within %u seconds; closing the ROM\n",
                   *cl.timeout);
      status = EXIT_TIMEOUT;
      close_deadline = now + seconds(*cl.timeout);
      close_once();
    }
    if (!closing && !run_state.emulation_running.load() && rom_running() &&
        now - started >= startup_limit) {
      std::fprintf(stderr, "Error: the ROM did not start (%s did not end)\n",
                   startup_stage_text(startup_stage.load()));
      close_once();
    }
    if (emulation_thread_finished()) close_once();
    if (now >= close_deadline) {
      std::fprintf(stderr, "Error: the close did not end: there was a problem with %s\n",
                   startup_stage_text(startup_stage.load()));
      std::fflush(nullptr);
      std::_Exit(status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  wait_for_idle();
  return status;
}

}  // namespace

int run_headless(const CommandLine& cl, Clock::time_point started) {
  std::string error;
  if (!cl.rom) {
    std::fprintf(stderr, "Command Line: Rom name not specified\n\n%s", command_line_help());
    return EXIT_USAGE;
  }
  log_line(LogLevel::Normal, "Command Line: Rom Name :" + *cl.rom);

  // Start-up: program directories, the ROM database, the settings.
  ensure_program_dirs();
  set_rom_database_path(program_dir() + "tarvane.ini");
  load_rom_database();
  load_settings_file(settings, settings_path(), 640, 480);

  plugin_settings.overwrite_plugins_settings = settings.overwrite_plugins_settings.get() != 0;
  plugin_settings.plugins_directory = cl.plugin_dir ? *cl.plugin_dir : plugins_directory(settings);
  if (cl.input_script) setenv("TARVANE_INPUT_SCRIPT", cl.input_script->c_str(), 1);
  search_plugins();
  choose_plugins(cl);

  // Batch runs go as fast as they can unless asked otherwise; the stored
  // values are put back before the settings are saved.
  const Settings stored = settings;
  if (cl.core) settings.core = *cl.core;
  settings.limit_vis = cl.limit ? 1 : 0;
  if (cl.full_screen) {
    settings.start_full_screen = 1;
    log_line(LogLevel::Normal, "Command Line: Fullscreen mode on");
  }
  if (cl.save_on_exit) log_line(LogLevel::Normal, "Command Line: Save mode on");

  const uint32_t frames = cl.frames.value_or(0);
  const bool sample = cl.stop_when_done || cl.dump_result;
  const bool stop_when_done = cl.stop_when_done;
  shell_hooks.wipe_battery_saves = wipe_battery_saves;
  // Static: the emulation thread writes it until the run has ended.
  static StateDigestLog digests;
  StateDigestLog* const digest_log = cl.state_digest ? &digests : nullptr;
  shell_hooks.on_vi = [frames, sample, stop_when_done, digest_log](uint32_t vi) {
    // Emulation thread, inside the VI's handling: the stop takes effect
    // before the next instruction, so every run ends at the same one.
    static bool closing = false;
    if (closing) return;
    if (digest_log) digest_log->record(vi);
    if (sample) sample_run_result(vi);
    if ((frames && vi == frames) || (stop_when_done && last_run_result().done)) {
      closing = true;
      stop_and_close_rom();
    }
  };

  if (start_rom(*cl.rom) != 0) {
    log_line(LogLevel::Error, "Command Line: Rom not found");
    return EXIT_NOT_STARTED;
  }
  int status = run_until_closed(cl, started);
  if (emulation_thread_abandoned()) {
    // The stuck thread still runs inside a plug-in: leave without tearing
    // down what it may touch.
    std::fflush(nullptr);
    std::_Exit(status == EXIT_NORMAL ? EXIT_THREAD_HUNG : status);
  }
  if (status == EXIT_NORMAL && last_run_stopped_by_core()) status = EXIT_CORE_STOPPED;
  const RunResult result = last_run_result();
  if (status == EXIT_NORMAL && cl.stop_when_done && !result.done) {
    std::fprintf(stderr, "Error: the run ended after %u VIs without the DONE word\n", result.vis);
    status = EXIT_NOT_DONE;
  }
  // Host time is reported here, never in the result file: the same command
  // gives the same file.
  if (cl.dump_result) std::printf("VI window: %llu us\n", (unsigned long long)result.vi_window_us);
  if (cl.dump_result && !write_file_atomic(*cl.dump_result, format_run_result(result)) &&
      status == EXIT_NORMAL)
    status = EXIT_NOT_STARTED;
  if (cl.state_digest && !write_file_atomic(*cl.state_digest, digests.text()) &&
      status == EXIT_NORMAL)
    status = EXIT_NOT_STARTED;
  if (save_write_failed() && status == EXIT_NORMAL) status = EXIT_SAVE_NOT_WRITTEN;
  // A ROM started from the command line leaves the files alone unless
  // -save was given.
  if (cl.save_on_exit) {
    settings.core = stored.core.get();
    settings.limit_vis = stored.limit_vis.get();
    settings.start_full_screen = stored.start_full_screen.get();
    const bool database_written = write_rom_database(settings.compressed_ini.get() != 0);
    const bool settings_written = save_settings_file(settings, settings_path(), false);
    if (!database_written) std::fprintf(stderr, "Error: -save could not write the ROM database\n");
    if (!settings_written) std::fprintf(stderr, "Error: -save could not write the settings\n");
    if ((!database_written || !settings_written) && status == 0) status = 1;
  }
  if (cl.screenshot) {
    VideoFrame frame;
    if (!host_video_last_frame(frame)) {
      std::fprintf(stderr, "Error: no frame was presented; no screenshot written\n");
      if (status == EXIT_NORMAL) status = EXIT_NOT_STARTED;
    } else if (!write_png_rgb(*cl.screenshot, frame.rgba, frame.width, frame.height, error)) {
      std::fprintf(stderr, "Error: %s\n", error.c_str());
      if (status == EXIT_NORMAL) status = EXIT_NOT_STARTED;
    } else {
      std::printf("Screenshot: %s\n", cl.screenshot->c_str());
    }
  }
  return status;
}
