// The program's command line: the shell's options (-g, -v, -a, -c, -rsp,
// -f, -nogui, -save; matched whatever their letter case, values taken as
// typed) and the batch options of the headless runner.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct CommandLine {
  // Shell options.
  std::optional<std::string> rom;            // -g
  std::optional<std::string> gfx_plugin;     // -v (display name)
  std::optional<std::string> audio_plugin;   // -a
  std::optional<std::string> input_plugin;   // -c
  std::optional<std::string> rsp_plugin;     // -rsp
  bool full_screen = false;                  // -f
  bool no_gui = false;                       // -nogui
  bool save_on_exit = false;                 // -save
  bool any = false;                          // anything given at all

  // Batch options.
  bool headless = false;                     // --headless
  std::optional<uint32_t> frames;            // --frames N
  std::optional<int> core;                   // --core pure|interpreter|recompiler|0|1|2
  std::optional<std::string> screenshot;     // --screenshot FILE
  std::optional<std::string> plugin_dir;     // --plugin-dir DIR
  std::optional<std::string> input_script;   // --input-script FILE
  bool limit = false;                        // --limit (speed limiter in headless mode)
  bool stop_when_done = false;               // --stop-when-done (test-ROM DONE word ends the run)
  std::optional<std::string> dump_result;    // --dump-result FILE
  std::optional<uint32_t> timeout;           // --timeout SECONDS (wall time)
  std::optional<std::string> state_digest;   // --state-digest FILE (one digest per VI)
  std::optional<std::string> avi;            // --avi FILE (".avi" appended when missing)
  std::optional<int> avi_codec;              // --avi-codec raw|ffv1|x264 (AviCodec values)
  std::optional<uint64_t> avi_split;         // --avi-split BYTES
  std::optional<std::string> record_movie;   // --record FILE
  bool from_snapshot = false;                // --from-snapshot (with --record)
  std::optional<std::string> play_movie;     // --play FILE
  bool read_only = false;                    // --read-only
  struct SaveStateAt {
    std::string file;
    uint32_t vi;
  };
  std::vector<SaveStateAt> save_states;      // --save-state FILE@N (repeatable, distinct N)
  std::optional<std::string> load_state;     // --load-state FILE
  std::vector<SaveStateAt> load_states_at;   // --load-state-at FILE@N (repeatable, distinct N)
  std::vector<std::string> lua_scripts;      // --lua FILE (repeatable, started in order)
  std::optional<uint32_t> lua_time_limit_ms; // --lua-time-limit MS (0 = none)
  std::optional<std::string> trace;          // --trace FILE (trace logger from the start)
  bool trace_binary = false;                 // --trace-binary (binary records)
  bool help = false;                         // --help / -h

  // Desktop program options.
  bool console = false;                      // --console (no stdout.txt / stderr.txt)
  std::optional<std::string> window_shot;    // --window-shot FILE
};

// Parses argv[1..]. A bare first argument that is not an option is taken as
// the ROM (so `tarvane game.z64` works). Returns false with a message in
// `error` on a usage error (unknown option, missing or bad value).
bool parse_command_line(const std::vector<std::string>& args, CommandLine& out, std::string& error);

// Which front end runs: the window (the main window, or the bare window
// with -nogui), the batch runner (--headless, or no display and a ROM), or
// none (no display and nothing to run).
enum class FrontEnd { Window, Batch, NoDisplay };
FrontEnd choose_front_end(const CommandLine& cl, bool display);
// A window can be opened: QT_QPA_PLATFORM, DISPLAY or WAYLAND_DISPLAY is set.
bool display_available();
// The first option given that only the batch runner serves ("--screenshot",
// ...), "" when there is none.
std::string batch_only_option(const CommandLine& cl);

// Exit statuses of the program.
enum ExitStatus : int {
  EXIT_NORMAL = 0,
  EXIT_NOT_STARTED = 1,      // the ROM or a movie could not be started, a savestate not loaded or
                             // saved, or an output file not written
  EXIT_USAGE = 2,
  EXIT_CORE_STOPPED = 3,     // the core stopped on something it cannot emulate
  EXIT_NOT_DONE = 4,         // --stop-when-done, and the run ended without the DONE word
  EXIT_TIMEOUT = 5,          // --timeout ran out
  EXIT_SAVE_NOT_WRITTEN = 6, // a cartridge save could not be written (the game went on)
  EXIT_THREAD_HUNG = 7,      // the emulation thread did not end (a plug-in did not return)
  EXIT_SIGNAL_BASE = 128,    // + the signal number (SIGINT, SIGTERM, SIGHUP)
};

// Text printed by --help.
const char* command_line_help();
