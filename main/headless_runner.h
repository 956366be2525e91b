// The batch runner: start the ROM, run it for the requested frames, close it
// in order, write the requested files, exit with a status. No window; the
// messages go to the terminal.
#pragma once
#include <chrono>

struct CommandLine;

// The exit status of the run.
int run_headless(const CommandLine& cl, std::chrono::steady_clock::time_point started);
