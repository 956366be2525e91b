// Runs a program with arguments and environment additions, capturing its
// standard output and error, for end-to-end tests.
#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct ProgramResult {
  int exit_status = -1;  // -1 when it did not exit normally
  std::string out;
  std::string err;
};

ProgramResult run_program(const std::string& path, const std::vector<std::string>& args,
                          const std::vector<std::pair<std::string, std::string>>& env = {});

// The tarvane executable of this build, run with SDL's dummy audio driver.
ProgramResult run_tarvane(const std::vector<std::string>& args,
                          const std::vector<std::pair<std::string, std::string>>& env = {});

// A signal sent to the running program once `when` holds for its output so
// far (polled every 10 ms); steps are taken in order.
struct SignalStep {
  int signal;
  std::function<bool(const std::string& out, const std::string& err)> when;
};
ProgramResult run_tarvane_signalled(const std::vector<std::string>& args,
                                    const std::vector<std::pair<std::string, std::string>>& env,
                                    const std::vector<SignalStep>& steps);
