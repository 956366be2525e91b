#include "main/headless_runner.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "LuaExtension/console_window.h"
#include "LuaExtension/gui_surface.h"
#include "LuaExtension/lua_host.h"
#include "LuaExtension/trace_logger.h"
#include "capture/capture.h"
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
#include "movie/recorder.h"
#include "overlay/script_overlay.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "plugins/host_video.h"
#include "plugins/plugin_host.h"
#include "plugins/startup_stage.h"
#include "rom/rom_database.h"
#include "savestate/savestate.h"
#include "settings/settings.h"

namespace {

using Clock = std::chrono::steady_clock;

// The status a script asked for with emu.exit; -1 when none did.
std::atomic<int> g_script_exit{-1};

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
  if (status == EXIT_NORMAL && g_script_exit.load() > 0) status = g_script_exit.load();
  return status;
}

// The savestates of --save-state, --load-state and --load-state-at:
// requested on the emulation thread (inside VI N) or before the start (the
// load of --load-state), and checked after the run. A load that fails ends
// the run.
class RunSavestates {
 public:
  void expect(const CommandLine& cl) {
    saves_ = cl.save_states;
    saved_.assign(saves_.size(), false);
    loads_ = cl.load_states_at;
    loaded_.assign(loads_.size(), false);
  }
  void request_load(const std::string& file) {
    load_pending_ = true;
    post_savestate_request(SavestateKind::load, file, [this](bool ok, const std::string& path) {
      std::lock_guard<std::mutex> l(lock_);
      load_pending_ = false;
      load_done(ok, path);
    });
  }
  // Emulation thread, inside VI `vi`'s handling.
  void after_vi(uint32_t vi) {
    for (size_t i = 0; i < saves_.size(); ++i) {
      if (saves_[i].vi != vi) continue;
      post_savestate_request(SavestateKind::save, saves_[i].file,
                             [this, i, vi](bool ok, const std::string& path) {
                               std::lock_guard<std::mutex> l(lock_);
                               saved_[i] = ok;
                               if (ok) std::printf("Saved state %s after VI %u\n", path.c_str(), vi);
                             });
    }
    for (size_t i = 0; i < loads_.size(); ++i) {
      if (loads_[i].vi != vi) continue;
      post_savestate_request(SavestateKind::load, loads_[i].file, [this, i](bool ok, const std::string& path) {
        std::lock_guard<std::mutex> l(lock_);
        loaded_[i] = ok;
        load_done(ok, path);
      });
    }
  }
  // After the run: every savestate asked for was written and every load
  // went through; what was not is reported.
  bool all_done() {
    std::lock_guard<std::mutex> l(lock_);
    bool ok = !load_failed_ && !load_pending_;
    if (load_pending_) std::fprintf(stderr, "Error: the run ended before the savestate was loaded\n");
    for (size_t i = 0; i < saves_.size(); ++i) {
      if (saved_[i]) continue;
      std::fprintf(stderr, "Error: the savestate %s for VI %u was not saved\n", saves_[i].file.c_str(),
                   saves_[i].vi);
      ok = false;
    }
    for (size_t i = 0; i < loads_.size(); ++i) {
      if (loaded_[i] || load_failed_) continue;
      std::fprintf(stderr, "Error: the savestate %s for VI %u was not loaded\n", loads_[i].file.c_str(),
                   loads_[i].vi);
      ok = false;
    }
    return ok;
  }

 private:
  // Under lock_.
  void load_done(bool ok, const std::string& path) {
    if (ok) {
      std::printf("Loaded state %s\n", path.c_str());
      return;
    }
    load_failed_ = true;
    std::fprintf(stderr, "Error: the savestate %s could not be loaded; the run ends\n", path.c_str());
    stop_and_close_rom();
  }

  std::mutex lock_;
  std::vector<CommandLine::SaveStateAt> saves_, loads_;
  std::vector<bool> saved_, loaded_;
  bool load_pending_ = false;
  bool load_failed_ = false;
};

// ---- Movies ------------------------------------------------------------------
// --record and --play start at the first VI of the first run, once the ROM
// and the controllers are there. A movie from power-on then has the ROM
// reset at the game's next controller read: the rest of the run before the
// reset counts for nothing (no frames, no digests), and the VIs are counted
// again from the new power-on. A movie from a snapshot starts at the first
// controller read after its snapshot was saved or loaded: the VIs are
// counted again from there, so that a recording and its playback number
// the same moments alike.
struct BatchMovie {
  const CommandLine* cl = nullptr;
  bool started = false;
  std::atomic<bool> failed{false};
  std::atomic<bool> ran{false};  // it recorded or played at some point
  RecorderState seen = VCR_IDLE;  // at the last VI
  uint32_t vis_before = 0;        // VIs of this run before the movie's snapshot start

  // The VI number that counts: from the run's start, or from the movie's
  // start from a snapshot. Emulation thread, at every VI.
  uint32_t count(uint32_t vi) {
    if (vi == 1) vis_before = 0;
    const RecorderState now = recorder_state();
    const bool was_pending = seen == VCR_RECORD_PENDING_SNAPSHOT || seen == VCR_PLAY_PENDING_SNAPSHOT;
    if (was_pending && (now == VCR_RECORDING || now == VCR_PLAYING)) vis_before = vi - 1;
    seen = now;
    return vi - vis_before;
  }
  static bool pending(RecorderState s) {
    return s == VCR_RECORD_PENDING_START || s == VCR_RECORD_PENDING_SNAPSHOT || s == VCR_PLAY_PENDING_START ||
           s == VCR_PLAY_PENDING_SNAPSHOT;
  }

  bool wanted() const { return cl->record_movie || cl->play_movie; }
  // On the emulation thread, at a VI. False when the movie cannot start.
  bool start() {
    started = true;
    const int r = cl->record_movie ? start_recording(*cl->record_movie, cl->from_snapshot)
                                   : start_playback(*cl->play_movie);
    if (cl->read_only) set_read_only(true);
    if (r != 0) failed.store(true);
    return r == 0;
  }
};
BatchMovie g_movie;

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
  if (cl.avi_codec) settings.avi_codec = *cl.avi_codec;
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
  install_movie_recorder();
  g_movie.cl = &cl;
  movie_services.on_movie_end = [frames = cl.frames] {
    g_movie.ran.store(true);
    // A movie played to its end ends the run, unless --frames says where.
    if (!frames) stop_and_close_rom();
  };
  // Its movie snapshot could not be saved or loaded: the error is shown and
  // the run ends.
  movie_services.on_start_failed = [] {
    g_movie.failed.store(true);
    stop_and_close_rom();
  };
  shell_hooks.stop_movie_and_capture = [] {
    if (movie_active()) g_movie.ran.store(true);
    stop_movie_at_run_end();
  };
  // Static: the emulation thread writes it until the run has ended; each
  // run that counts starts it again.
  static std::optional<StateDigestLog> digests;
  static RunSavestates run_states;
  run_states.expect(cl);
  const bool digest_wanted = cl.state_digest.has_value();
  install_capture();
  if (cl.avi_split) set_capture_split_bytes(*cl.avi_split);
  // The capture starts at the first VI that shows a picture; with a movie,
  // once the movie runs (after its reset or its snapshot), so the file
  // holds the movie's own VIs.
  if (cl.avi) start_capture_at_next_vi(*cl.avi);
  capture_services.may_start = [] {
    return !g_movie.wanted() ||
           (g_movie.started && !movie_awaits_reset() && recorder_state() != VCR_RECORD_PENDING_SNAPSHOT &&
            recorder_state() != VCR_PLAY_PENDING_SNAPSHOT);
  };
  const bool avi = cl.avi.has_value();
  shell_hooks.on_vi = [frames, sample, stop_when_done, digest_wanted, avi](uint32_t run_vi) {
    // Emulation thread, inside the VI's handling: the stop takes effect
    // before the next instruction, so every run ends at the same one.
    static bool closing = false;
    if (closing) return;
    // A capture that could not start or write ends the batch run: its
    // output cannot be had.
    if (avi && capture_failed()) {
      closing = true;
      stop_and_close_rom();
      return;
    }
    if (g_movie.wanted() && !g_movie.started && !g_movie.start()) {
      closing = true;
      stop_and_close_rom();
      return;
    }
    if (movie_awaits_reset()) return;
    const uint32_t vi = g_movie.count(run_vi);
    if (digest_wanted) {
      if (vi == 1 || !digests) digests.emplace();
      digests->record(vi);
    }
    if (sample) sample_run_result(vi);
    // No savestates are taken or loaded before a movie has started: its
    // VIs count from its start, and its own snapshot request is pending.
    if (!BatchMovie::pending(recorder_state())) run_states.after_vi(vi);
    if ((frames && vi == frames) || (stop_when_done && last_run_result().done)) {
      closing = true;
      stop_and_close_rom();
    }
  };

  // Asked for before the run starts, so the load always comes before the
  // first VI, however the threads are scheduled.
  if (cl.load_state) run_states.request_load(*cl.load_state);
  // Scripts: each in its own instance, started when the run starts.
  install_script_host();
  if (cl.lua_time_limit_ms) lua_set_time_limit_ms(*cl.lua_time_limit_ms);
  script_services.exit = [](int code) {
    int none = -1;
    // After the run (a stop callback) only the status is left to set.
    if (g_script_exit.compare_exchange_strong(none, code) && rom_running()) stop_and_close_rom();
  };
  // Scripts draw over the game picture; the screenshot shows it.
  std::optional<HeadlessDrawing> drawing;
  if (!cl.lua_scripts.empty()) drawing.emplace();
  for (const std::string& script : cl.lua_scripts) start_batch_script(script);
  if (cl.trace) {
    // The settings file may name the recompiler too.
    std::string error = kTraceCoreRefusal;
    trace_set_binary(cl.trace_binary);
    if (settings.core.get() == CORE_RECOMPILER || !trace_start(*cl.trace, false, &error)) {
      std::fprintf(stderr, "Error: %s\n", error.c_str());
      return settings.core.get() == CORE_RECOMPILER ? EXIT_USAGE : EXIT_NOT_STARTED;
    }
  }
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
  // The scripts stop (their stop callbacks run) once the run is over.
  lua_host_shutdown();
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
  if (cl.state_digest && !write_file_atomic(*cl.state_digest, digests ? digests->text() : "") &&
      status == EXIT_NORMAL)
    status = EXIT_NOT_STARTED;
  if (cl.avi && capture_start_pending()) {
    std::fprintf(stderr, "Error: the capture never started: no VI showed a picture\n");
    if (status == EXIT_NORMAL) status = EXIT_NOT_STARTED;
  }
  if (cl.avi && capture_failed() && status == EXIT_NORMAL) status = EXIT_NOT_STARTED;
  if (g_movie.started && !g_movie.failed.load() && !g_movie.ran.load()) {
    std::fprintf(stderr, "Error: the movie never started: the game read no controller after its start\n");
    g_movie.failed.store(true);
  }
  if ((g_movie.failed.load() || movie_write_failed()) && status == EXIT_NORMAL) status = EXIT_NOT_STARTED;
  if (!run_states.all_done() && status == EXIT_NORMAL) status = EXIT_NOT_STARTED;
  trace_stop();
  if (cl.trace && trace_write_failed() && status == EXIT_NORMAL) status = EXIT_NOT_STARTED;
  if (save_write_failed() && status == EXIT_NORMAL) status = EXIT_SAVE_NOT_WRITTEN;
  // A ROM started from the command line leaves the files alone unless
  // -save was given.
  if (cl.save_on_exit) {
    settings.core = stored.core.get();
    settings.avi_codec = stored.avi_codec.get();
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
    } else {
      // With what the scripts drew over that frame.
      compose_script_drawing(frame.rgba.data(), GuiPixels::rgba32, frame.width, frame.height,
                             size_t(frame.width) * 4, false, frame.serial);
      if (!write_png_rgb(*cl.screenshot, frame.rgba, frame.width, frame.height, error)) {
        std::fprintf(stderr, "Error: %s\n", error.c_str());
        if (status == EXIT_NORMAL) status = EXIT_NOT_STARTED;
      } else {
        std::printf("Screenshot: %s\n", cl.screenshot->c_str());
      }
    }
  }
  if (status == EXIT_NORMAL && g_script_exit.load() > 0) status = g_script_exit.load();
  return status;
}
