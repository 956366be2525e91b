// Runs a program with arguments and environment additions, capturing its
// standard output and error, for end-to-end tests.
#pragma once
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
