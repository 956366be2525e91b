// The tarvane program: the desktop program with its main window, the bare
// -nogui window, or the batch runner (--headless, or no display and a ROM
// to run).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "main/cli/command_line.h"
#include "main/headless_runner.h"
#include "main/program_signals.h"
#include "main/win/desktop.h"

// Sanitizer builds: SDL, and D-Bus under the desktop's platform plug-in,
// keep some allocations for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libSDL2-2.0.so\nleak:libdbus-1.so\n";
}

int main(int argc, char** argv) {
  const std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  start_signal_thread();
  std::vector<std::string> args(argv + 1, argv + argc);
  CommandLine cl;
  std::string error;
  if (!parse_command_line(args, cl, error)) {
    std::fprintf(stderr, "tarvane: %s\n\n%s", error.c_str(), command_line_help());
    return EXIT_USAGE;
  }
  if (cl.help) {
    std::fputs(command_line_help(), stdout);
    return 0;
  }
  switch (choose_front_end(cl, display_available())) {
    case FrontEnd::Batch:
      return run_headless(cl, started);
    case FrontEnd::NoDisplay:
      std::fprintf(stderr,
                   "Error: no display to open a window on (DISPLAY and WAYLAND_DISPLAY are not "
                   "set): give a ROM to run it headless, or --headless\n");
      return EXIT_USAGE;
    case FrontEnd::Window:
      break;
  }
  if (const std::string bad = batch_only_option(cl); !bad.empty()) {
    std::fprintf(stderr, "tarvane: %s is an option of batch runs: add --headless\n", bad.c_str());
    return EXIT_USAGE;
  }
  return run_desktop(cl, argc, argv, signal_received);
}
