// The tarvane program. Until the main window exists every run is a batch
// run: start the ROM, run it for the requested frames, close it in order.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/emu/emu_thread.h"
#include "core/emu/run_state.h"
#include "core/emu/state_digest.h"
#include "core/ui/ui_services.h"
#include "main/cli/command_line.h"
#include "main/win/config/settings.h"
#include "main/png_writer.h"
#include "main/run_result.h"
#include "memory/cart/save_files.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "plugins/host_video.h"
#include "plugins/plugin_host.h"
#include "rom/rom_database.h"

// Sanitizer builds: SDL keeps some allocations for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libSDL2-2.0.so\n"; }

namespace {

// Picks the plug-in of each kind: the one named on the command line when it
// is listed, else the one the settings name (by file name) when listed,
// else the first of its kind.
void choose_plugins(const CommandLine& cl) {
  static const int kTypes[4] = {PLUGIN_TYPE_GFX, PLUGIN_TYPE_INPUT, PLUGIN_TYPE_AUDIO, PLUGIN_TYPE_RSP};
  const std::optional<std::string>* named[4] = {&cl.gfx_plugin, &cl.input_plugin, &cl.audio_plugin,
                                                &cl.rsp_plugin};
  const std::string files[4] = {settings.plugin_graphics.get(), settings.plugin_input.get(),
                                settings.plugin_sound.get(), settings.plugin_rsp.get()};
  for (int slot = 0; slot < 4; ++slot) {
    std::string& chosen = plugin_settings.chosen[slot];
    chosen = find_plugin_name(files[slot], kTypes[slot]).value_or("");
    if (*named[slot]) {
      log_line(LogLevel::Normal, "Command Line: Checking plugin name: " + **named[slot]);
      if (find_plugin_handle(**named[slot])) {
        chosen = **named[slot];
        log_line(LogLevel::Normal, "Command Line: Loaded Plugin : " + chosen);
      }
    }
    if (!chosen.empty() && find_plugin_handle(chosen)) continue;
    for (const PluginEntry& e : plugin_list())
      if (e.type == kTypes[slot]) {
        chosen = e.name;
        break;
      }
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  CommandLine cl;
  std::string error;
  if (!parse_command_line(args, cl, error)) {
    std::fprintf(stderr, "tarvane: %s\n\n%s", error.c_str(), command_line_help());
    return 2;
  }
  if (cl.help) {
    std::fputs(command_line_help(), stdout);
    return 0;
  }
  if (!cl.rom) {
    std::fprintf(stderr, "Command Line: Rom name not specified\n\n%s", command_line_help());
    return 2;
  }
  log_line(LogLevel::Normal, "Command Line: Rom Name :" + *cl.rom);

  // Start-up: program directories, the ROM database, the settings.
  ensure_program_dirs();
  set_rom_database_path(program_dir() + "tarvane.ini");
  load_rom_database();
  load_settings_file(settings, settings_path(), 640, 480);

  plugin_settings.program_directory = program_dir();
  plugin_settings.overwrite_plugins_settings = settings.overwrite_plugins_settings.get() != 0;
  plugin_settings.default_plugins_directory = false;
  if (cl.plugin_dir) {
    plugin_settings.plugins_directory = *cl.plugin_dir;
  } else if (settings.default_plugins_dir.get()) {
    // The bundled plug-ins sit beside the executable, also when the program
    // directory is elsewhere (a read-only install, TARVANE_PROGRAM_DIR).
    const std::string beside = executable_dir() + program_dir_name(ProgramDir::Plugin);
    plugin_settings.plugins_directory =
        std::filesystem::is_directory(beside) ? beside : program_subdir(ProgramDir::Plugin);
  } else {
    plugin_settings.plugins_directory = plugins_directory(settings);
  }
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
    // One close per run: a second one would wait on this thread.
    static bool closing = false;
    if (closing) return;
    if (digest_log) digest_log->record(vi);
    if (sample) sample_run_result(vi);
    if ((frames && vi == frames) || (stop_when_done && last_run_result().done)) {
      closing = true;
      close_rom();
    }
  };

  if (start_rom(*cl.rom) != 0) {
    log_line(LogLevel::Error, "Command Line: Rom not found");
    return 1;
  }
  // Until the close thread has run (after N frames), or the core stops by
  // itself, the emulation thread does the work.
  while (rom_running()) {
    if (emulation_thread_finished()) {
      close_rom();
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  wait_for_idle();

  int status = last_run_stopped_by_core() ? 3 : 0;
  const RunResult result = last_run_result();
  if (status == 0 && cl.stop_when_done && !result.done) {
    std::fprintf(stderr, "Error: the run ended after %u VIs without the DONE word\n", result.vis);
    status = 4;
  }
  if (cl.dump_result && !write_file_atomic(*cl.dump_result, format_run_result(result)) && status == 0)
    status = 1;
  if (cl.state_digest && !write_file_atomic(*cl.state_digest, digests.text()) && status == 0)
    status = 1;
  if (save_write_failed() && status == 0) status = 5;
  // A ROM started from the command line leaves the files alone unless
  // -save was given.
  if (cl.save_on_exit) {
    settings.core = stored.core.get();
    settings.limit_vis = stored.limit_vis.get();
    settings.start_full_screen = stored.start_full_screen.get();
    write_rom_database(settings.compressed_ini.get() != 0);
    save_settings_file(settings, settings_path(), false);
  }
  if (cl.screenshot) {
    VideoFrame frame;
    if (!host_video_last_frame(frame)) {
      std::fprintf(stderr, "Error: no frame was presented; no screenshot written\n");
      if (status == 0) status = 1;
    } else if (!write_png_rgb(*cl.screenshot, frame.rgba, frame.width, frame.height, error)) {
      std::fprintf(stderr, "Error: %s\n", error.c_str());
      if (status == 0) status = 1;
    } else {
      std::printf("Screenshot: %s\n", cl.screenshot->c_str());
    }
  }
  return status;
}
