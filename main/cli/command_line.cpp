/*
 * Turns the program's arguments into a CommandLine record in one pass from left to right, then
 * picks the front end from that record. An option that needs a value takes the argument after it
 * and moves the loop past it, so the order of values matters while the order of options mostly
 * does not. Rules that involve two options are checked after the loop, when the whole record is
 * known. Parsing opens no file and looks up no plug-in: names are stored as text for later use.
 * The remaining functions read the finished record or the environment and change neither.
 */
#include "main/cli/command_line.h"

#include <charconv>
#include <cstdlib>
#include <string>

#include "platform/ascii.h"

namespace {

// Accepts a plain decimal number that fills the whole string. std::from_chars skips no blanks and
// takes no plus sign, nor a minus sign for an unsigned type, so " 5", "+5" and "-5" are refused.
// The value in v counts only after a true return: "12x" stores 12 and still returns false, while
// an overflow leaves v as it was.
bool parse_u32(const std::string& s, uint32_t& v) {
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Both tests are needed: ec catches text with no digits and values above 4294967295, and the end
  // pointer catches trailing characters, as in "60fps", where reading stops at the f without an
  // error.
  return ec == std::errc() && p == s.data() + s.size();
}

}  // namespace

// Returns false at the first problem with a message in error; out then holds what was read up to
// there and should not be used. On success error is not written, so the return value is the test,
// not an empty error. When a single-value option is repeated the last one wins, while savestates
// at a VI and Lua scripts collect in lists.
bool parse_command_line(const std::vector<std::string>& args, CommandLine& out, std::string& error) {
  // Starts from the defaults, so nothing from an earlier parse into the same record survives, list
  // entries included.
  out = CommandLine{};
  out.any = !args.empty();
  for (size_t i = 0; i < args.size(); ++i) {
    // Only this copy is lowered, which makes "--Frames" match "--frames". File names and messages
    // use args[i], because paths on Linux depend on letter case.
    const std::string opt = to_lower_ascii(args[i]);
    // Takes the next argument as the option's value and steps i onto it, so the loop does not read
    // it again as an option. The text is taken as it is, even when it starts with '-': "-g
    // --headless" names a ROM called "--headless". When the list ends first, i stays on the option
    // and the message can name it.
    auto value = [&](std::string& v) {
      if (i + 1 >= args.size()) {
        error = "option " + args[i] + " needs a value";
        return false;
      }
      v = args[++i];
      return true;
    };
    // A value of 1 or more, for `what` ("a positive number", ...).
    auto positive = [&](std::optional<uint32_t>& into, const char* what) {
      std::string v;
      uint32_t n;
      if (!value(v)) return false;
      // n has no starting value, so the order matters: n is compared with 0 only once parse_u32
      // has succeeded and filled it.
      if (!parse_u32(v, n) || n == 0) {
        // value() has already moved i onto the number, so the option itself is at i - 1. "--frames
        // 0" gives: --frames needs a positive number, not "0".
        error = args[i - 1] + " needs " + what + ", not \"" + v + "\"";
        return false;
      }
      into = n;
      return true;
    };
    // FILE@N: the last '@' starts the VI number, so a file name may hold '@';
    // one savestate of each kind per VI.
    const std::string name = args[i];
    // Splits v and appends the result to the given list. It runs after value() has moved i, which
    // is why its messages use the copy in name, taken while i was still on the option.
    auto file_at = [&](const std::string& v, std::vector<CommandLine::SaveStateAt>& into) {
      const size_t at = v.rfind('@');
      uint32_t n = 0;
      // A missing '@' must be tested first, since npos + 1 wraps to 0 and the whole text would
      // then be read as the number. Position 0 means an empty file name, as in "@5". For "a@b@120"
      // the last '@' is at 3, giving the file "a@b" and VI 120.
      if (at == std::string::npos || at == 0 || !parse_u32(v.substr(at + 1), n) || n == 0) {
        error = name + " needs FILE@N with a VI number N of 1 or more, not \"" + v + "\"";
        return false;
      }
      // Only the option's own list is searched, so a save and a load may share one VI, but two
      // saves may not, even into different files.
      for (const CommandLine::SaveStateAt& s : into)
        if (s.vi == n) {
          error = name + ": two savestates after VI " + std::to_string(n);
          return false;
        }
      // Entries stay in command line order, not sorted by VI; code that walks the list must not
      // expect rising numbers.
      into.push_back({v.substr(0, at), n});
      return true;
    };
    std::string v;
    // Names are compared whole, with no short forms and no "--name=value" spelling: "--frames=10"
    // matches nothing here and ends as an unknown option. A new option needs its branch before the
    // bare ROM name at the end, and its line in the help text.
    if (opt == "-g") {
      if (!value(v)) return false;
      // This replaces a ROM given earlier as a bare name. The reverse order fails, because a bare
      // name is taken only while no ROM is set.
      out.rom = v;
    } else if (opt == "-v") {
      if (!value(v)) return false;
      out.gfx_plugin = v;
    } else if (opt == "-a") {
      if (!value(v)) return false;
      out.audio_plugin = v;
    } else if (opt == "-c") {
      if (!value(v)) return false;
      out.input_plugin = v;
    } else if (opt == "-rsp") {
      if (!value(v)) return false;
      out.rsp_plugin = v;
    } else if (opt == "-f") {
      out.full_screen = true;
    } else if (opt == "-nogui") {
      out.no_gui = true;
    } else if (opt == "-save") {
      out.save_on_exit = true;
    } else if (opt == "--headless") {
      out.headless = true;
    } else if (opt == "--limit") {
      out.limit = true;
    } else if (opt == "--stop-when-done") {
      out.stop_when_done = true;
    } else if (opt == "--dump-result") {
      if (!value(v)) return false;
      out.dump_result = v;
    } else if (opt == "--state-digest") {
      if (!value(v)) return false;
      out.state_digest = v;
    } else if (opt == "--avi") {
      if (!value(v)) return false;
      // Must come before the extension is added, or an empty name would turn into a file called
      // just ".avi".
      if (v.empty()) {
        error = "--avi needs a file name";
        return false;
      }
      // A name not ending in ".avi" (in any letter case) gets it appended.
      if (v.size() < 4 || to_lower_ascii(v.substr(v.size() - 4)) != ".avi") v += ".avi";
      out.avi = v;
    } else if (opt == "--avi-codec") {
      if (!value(v)) return false;
      const std::string c = to_lower_ascii(v);
      // The numbers are those of the Codec setting listed in the help text: 0 raw, 1 ffv1, 2 x264.
      // Names are matched in any letter case, but the numbers themselves are not accepted here,
      // unlike for --core.
      if (c == "raw") out.avi_codec = 0;
      else if (c == "ffv1") out.avi_codec = 1;
      else if (c == "x264") out.avi_codec = 2;
      else {
        error = "--avi-codec takes raw, ffv1 or x264, not \"" + v + "\"";
        return false;
      }
    } else if (opt == "--avi-split") {
      if (!value(v)) return false;
      uint64_t n = 0;
      auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
      // Both ends of the range are allowed: 1 and 2073741824 pass, 0 and 2073741825 do not. The
      // upper bound equals the default split size in the help text, so the option can only make
      // the files smaller.
      if (v.empty() || ec != std::errc() || p != v.data() + v.size() || n == 0 || n > 2073741824) {
        error = "--avi-split needs a number of bytes from 1 to 2073741824, not \"" + v + "\"";
        return false;
      }
      out.avi_split = n;
    } else if (opt == "--record") {
      if (!value(v)) return false;
      out.record_movie = v;
    } else if (opt == "--from-snapshot") {
      out.from_snapshot = true;
    } else if (opt == "--play") {
      if (!value(v)) return false;
      out.play_movie = v;
    } else if (opt == "--read-only") {
      out.read_only = true;
    } else if (opt == "--save-state") {
      // The short circuit keeps the right message: with no value at all file_at is not called, and
      // the error from value() stands.
      if (!value(v) || !file_at(v, out.save_states)) return false;
    } else if (opt == "--load-state-at") {
      if (!value(v) || !file_at(v, out.load_states_at)) return false;
    } else if (opt == "--load-state") {
      if (!value(v)) return false;
      out.load_state = v;
    } else if (opt == "--trace") {
      if (!value(v)) return false;
      out.trace = v;
    } else if (opt == "--trace-binary") {
      out.trace_binary = true;
    } else if (opt == "--help" || opt == "-h") {
      out.help = true;
    } else if (opt == "--frames") {
      if (!positive(out.frames, "a positive number")) return false;
    } else if (opt == "--timeout") {
      if (!positive(out.timeout, "a positive number of seconds")) return false;
    } else if (opt == "--core") {
      if (!value(v)) return false;
      const std::string c = to_lower_ascii(v);
      // Stored as 0, 1 or 2, and the trace check after the loop relies on 1 being the recompiler.
      // The field is optional, so core 0 stays distinct from no core given.
      if (c == "pure" || c == "2") out.core = 2;
      else if (c == "interpreter" || c == "0") out.core = 0;
      else if (c == "recompiler" || c == "1") out.core = 1;
      else {
        error = "--core takes pure, interpreter or recompiler, not \"" + v + "\"";
        return false;
      }
    } else if (opt == "--screenshot") {
      if (!value(v)) return false;
      out.screenshot = v;
    } else if (opt == "--plugin-dir") {
      if (!value(v)) return false;
      out.plugin_dir = v;
    } else if (opt == "--lua") {
      if (!value(v)) return false;
      // Appended rather than replaced, since the help text promises that repeated scripts start in
      // the order given.
      out.lua_scripts.push_back(v);
    } else if (opt == "--lua-time-limit") {
      uint32_t n;
      if (!value(v)) return false;
      // Uses parse_u32 directly instead of positive(), because 0 is a valid value here and means
      // no limit.
      if (!parse_u32(v, n)) {
        error = "--lua-time-limit needs a number of milliseconds, not \"" + v + "\"";
        return false;
      }
      out.lua_time_limit_ms = n;
    } else if (opt == "--input-script") {
      if (!value(v)) return false;
      out.input_script = v;
    } else if (opt == "--console") {
      out.console = true;
    } else if (opt == "--window-shot") {
      if (!value(v)) return false;
      out.window_shot = v;
    } else if (!opt.empty() && opt[0] != '-' && !out.rom) {
      // Reached by the first argument without a leading '-' while no ROM is set. A second bare
      // name, an empty argument or a lone "-" falls through to the error below.
      out.rom = args[i];
    } else {
      error = "unknown option " + args[i];
      return false;
    }
  }
  // The checks on combinations wait until here so that order does not matter: "--from-snapshot
  // --record m" is as good as the reverse.
  if (out.record_movie && out.play_movie) {
    error = "--record and --play cannot be given together";
    return false;
  }
  if (out.trace_binary && !out.trace) {
    error = "--trace-binary needs --trace";
    return false;
  }
  // Only a core named on the command line is judged; with no --core the trace request passes this
  // point whichever core is used later.
  if (out.trace && out.core && *out.core == 1) {
    error = "--trace needs an interpreter core (--core pure or interpreter)";
    return false;
  }
  if (out.from_snapshot && !out.record_movie) {
    error = "--from-snapshot needs --record";
    return false;
  }
  // A load is carried out after its VI, which the last VI of a run never has.
  for (const CommandLine::SaveStateAt& l : out.load_states_at)
    if (out.frames && l.vi >= *out.frames) {
      // With --frames 100, a load at VI 99 is accepted and one at VI 100 is refused. Without
      // --frames there is no last VI to compare with. Saves are not held to this rule.
      error = "--load-state-at " + l.file + "@" + std::to_string(l.vi) + " comes at or after the last VI (--frames " +
              std::to_string(*out.frames) + ")";
      return false;
    }
  return true;
}

// Headless wins over everything, with or without a ROM. Without a display, a ROM turns the start
// into a batch run, and no ROM leaves nothing to run, hence NoDisplay. A ROM on a machine with a
// display opens the window.
FrontEnd choose_front_end(const CommandLine& cl, bool display) {
  if (cl.headless || (!display && cl.rom)) return FrontEnd::Batch;
  return display ? FrontEnd::Window : FrontEnd::NoDisplay;
}

// Looks only at the environment and does not try to connect, so a stale DISPLAY still counts as a
// display. QT_QPA_PLATFORM is included because Qt can run on a platform such as offscreen with no
// display server.
bool display_available() {
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* v = std::getenv(name);
    // A variable that is set but empty counts as not set, and the next name is tried.
    if (v && *v) return true;
  }
  return false;
}

// Returns the first option found in the fixed order below, not the first one typed, and an empty
// string when there is none. Options that the window also takes, such as --frames, --core,
// --plugin-dir and --input-script, are left out on purpose of this test. --trace-binary needs no
// line, as a parsed record has it only together with --trace.
std::string batch_only_option(const CommandLine& cl) {
  if (cl.screenshot) return "--screenshot";
  if (cl.dump_result) return "--dump-result";
  if (cl.state_digest) return "--state-digest";
  if (cl.timeout) return "--timeout";
  if (cl.stop_when_done) return "--stop-when-done";
  if (cl.limit) return "--limit";
  if (cl.record_movie) return "--record";
  if (cl.play_movie) return "--play";
  if (cl.from_snapshot) return "--from-snapshot";
  if (cl.read_only) return "--read-only";
  if (!cl.save_states.empty()) return "--save-state";
  if (cl.load_state) return "--load-state";
  if (!cl.load_states_at.empty()) return "--load-state-at";
  if (!cl.lua_scripts.empty()) return "--lua";
  if (cl.lua_time_limit_ms) return "--lua-time-limit";
  if (cl.avi) return "--avi";
  if (cl.avi_codec) return "--avi-codec";
  if (cl.avi_split) return "--avi-split";
  if (cl.trace) return "--trace";
  return {};
}

// Returns one string literal joined from the pieces below; it lives as long as the program and
// must not be freed. The text contains "%u %016llx", so print it as data, never as a printf
// format. Limits and defaults such as 2073741824 are written out here as well as in the parser,
// and both places must change together.
const char* command_line_help() {
  return "Usage: tarvane [options] [ROM]\n"
         "\n"
         "  -g ROM               ROM file to start\n"
         "  -v NAME              graphics plug-in by its displayed name\n"
         "  -a NAME              audio plug-in by its displayed name\n"
         "  -c NAME              input plug-in by its displayed name\n"
         "  -rsp NAME            RSP plug-in by its displayed name\n"
         "  -f                   start in full screen\n"
         "  -nogui               a bare window without menus (Tab fast forward,\n"
         "                       Escape exits)\n"
         "  -save                save settings and the ROM database on exit\n"
         "\n"
         "The main window opens unless --headless is given or there is no display\n"
         "(then a ROM given runs as a batch run). Its standard output and error go\n"
         "to stdout.txt and stderr.txt in the current directory.\n"
         "  --console            keep standard output and error on the terminal\n"
         "  --frames N           close the ROM at VI N and exit\n"
         "  --core, --plugin-dir, --input-script  as for batch runs (below); --core\n"
         "                       is not written to the settings\n"
         "  --window-shot FILE   write a PNG of the window as the screen shows it,\n"
         "                       then exit: at VI N with --frames, else once the\n"
         "                       window is shown\n"
         "\n"
         "Batch use:\n"
         "  --headless           no window at all; messages go to the terminal\n"
         "  --frames N           stop the core inside the Nth vertical interrupt (no\n"
         "                       instruction runs after it), close the ROM and exit 0\n"
         "  --core CORE          pure, interpreter or recompiler (or 2, 0, 1)\n"
         "  --screenshot FILE    after the last frame, write the last frame as PNG\n"
         "  --plugin-dir DIR     where plug-ins are found\n"
         "  --input-script FILE  scripted controller input (lines: VI HEXWORD...)\n"
         "  --limit              keep the speed limiter on in headless mode\n"
         "  --stop-when-done     close the ROM at the first VI after a test ROM wrote\n"
         "                       its DONE word (RDRAM 0x00300000)\n"
         "  --dump-result FILE   after the run, write the DONE flag, VIs, Count total,\n"
         "                       and result words 0-15 as text (host time goes to stdout)\n"
         "  --state-digest FILE  after the run, write one line per VI from VI 1 on:\n"
         "                       the VI number, a blank and a 64-bit XXH3 digest in\n"
         "                       16 hex digits (\"%u %016llx\"), taken after each VI's\n"
         "                       screen update over the machine state: GPRs, HI, LO,\n"
         "                       LL bit, COP0 registers, FPU registers, FCR0, FCR31,\n"
         "                       the address of the next instruction, the TLB, the\n"
         "                       next-interrupt and next-VI counts, the interlace\n"
         "                       field, the count-wrap flag, the event queue (kinds\n"
         "                       and due counts), RDRAM, SP memories, PIF RAM, every\n"
         "                       RCP register block, the FlashRAM state, the ROM write\n"
         "                       latch and the save memories the run has read (EEPROM,\n"
         "                       controller paks, SRAM, FlashRAM); never host state,\n"
         "                       plug-in state or time\n"
         "  --record FILE        record a movie (FILE, \".rzq\" added when it has no\n"
         "                       extension) from power-on: the ROM is reset with its\n"
         "                       battery saves (.sra, .eep, .mpk) wiped, and every\n"
         "                       controller read the game makes from then on is\n"
         "                       taken from the input plug-in (--input-script) and\n"
         "                       stored; the recording ends with the run (--frames)\n"
         "  --from-snapshot      with --record: start from a savestate taken at the\n"
         "                       start instead, written beside the movie (FILE with\n"
         "                       its extensions replaced by \".st\"); a snapshot that\n"
         "                       cannot be written ends the run (exit 1, no movie)\n"
         "  --play FILE          play a movie back from its start (power-on or its\n"
         "                       snapshot), answering every controller read from it;\n"
         "                       the run ends at --frames, or else where the movie\n"
         "                       ends (exit 0)\n"
         "  --read-only          a savestate loaded during the movie switches to\n"
         "                       playback; without it, it continues the recording\n"
         "                       from there and counts a re-record\n"
         "                       (VIs, for --frames, --state-digest and the savestate\n"
         "                       options, count from the movie's start: its power-on\n"
         "                       or the first controller read after its snapshot)\n"
         "  --save-state FILE@N  save a savestate into FILE after VI N (at the first\n"
         "                       interrupt the processor takes from VI N on; N counts\n"
         "                       the VIs of this run, or with --record or --play those\n"
         "                       of the movie); may be given once per N\n"
         "  --load-state FILE    load the savestate FILE before the first VI; a file\n"
         "                       that cannot be loaded (missing, damaged, another\n"
         "                       ROM's) ends the run there with exit status 1\n"
         "  --avi FILE           capture the run from the first VI that shows a picture\n"
         "                       to its end into an AVI file (\".avi\" appended when\n"
         "                       missing): a video frame per VI at the size of that\n"
         "                       first picture, 60 frames per second (50 for PAL\n"
         "                       ROMs) and the game's sound as 16-bit stereo PCM at\n"
         "                       44100 Hz; files split before 2073741824 bytes as\n"
         "                       FILE.avi, FILEA.avi ... FILEZ.avi, FILEZA.avi ...\n"
         "  --avi-codec CODEC    raw (full frames, uncompressed BGR24), ffv1 (lossless)\n"
         "                       or x264 (when FFmpeg has it); default: the settings'\n"
         "                       [Avi] Codec, 0 raw, 1 ffv1, 2 x264\n"
         "  --avi-split BYTES    split the AVI files before this size instead\n"
         "  --load-state-at FILE@N  load the savestate FILE after VI N (at the next\n"
         "                       interrupt check; VIs go on counting from N); may be\n"
         "                       given once per N. During a movie it rewinds the\n"
         "                       recording (a re-record) or, with --read-only, jumps\n"
         "                       within the playback\n"
         "  --lua FILE           run the Lua script FILE (may be repeated: each runs as\n"
         "                       its own instance, started in order before the first\n"
         "                       instruction); a script's console is standard output.\n"
         "                       emu.exit([code]) closes the ROM the normal way and\n"
         "                       exits with that status (0-255, default 0)\n"
         "  --lua-time-limit MS  stop a script whose main chunk or one callback runs\n"
         "                       longer than MS milliseconds (default 10000, 0 = none)\n"
         "  --trace FILE         write every instruction the core runs into FILE (replaced),\n"
         "                       one text line each: address, word, disassembly and the\n"
         "                       register values it uses before it runs; interpreter\n"
         "                       cores only (--core pure or interpreter)\n"
         "  --trace-binary       with --trace: binary records instead (the address, the\n"
         "                       word and the values, 32-bit little-endian words)\n"
         "  --timeout SECONDS    close the ROM after that much wall time and exit 5;\n"
         "                       when the close itself does not end within as many\n"
         "                       seconds again, report the stage and exit 5 anyway\n"
         "  --help               this text\n"
         "\n"
         "SIGINT, SIGTERM and SIGHUP close the ROM the normal way (saves written,\n"
         "files closed) and exit with 128 + the signal number; a second one during\n"
         "the close exits at once.\n"
         "\n"
         "Exit status: 0 after a normal close, 1 when the ROM or the movie cannot be\n"
         "started, a savestate cannot be loaded or was not saved, a capture cannot be\n"
         "started or written, or an output file (--screenshot, --dump-result,\n"
         "--state-digest, --avi, --trace, the movie) cannot be written, 2 for a usage\n"
         "error, 3 when the core stopped on something it cannot emulate, 4 when\n"
         "--stop-when-done was given and the run ended without the DONE word, 5 when\n"
         "--timeout ran out, 6 when a save file could not be written (the game went on\n"
         "with the save in memory; the error lines name the files), 7 when the\n"
         "emulation thread did not end (a plug-in did not return; the stage is\n"
         "reported), 128 + N after signal N; after a normal close that a script\n"
         "asked for with emu.exit(code), that code.\n";
}
