/*
 * Spawns a child process with its output sent to two temporary files, waits for it and returns its
 * exit status and both texts. The three public functions all end in spawn_and_wait; the tarvane
 * ones add the executable path and the audio driver setting. While signal steps remain, the wait
 * becomes a polling loop that rereads the files and sends the next signal once its condition
 * holds.
 */
#include "run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "paths.h"
#include "temp_dir.h"

extern char** environ;

namespace {

ProgramResult spawn_and_wait(const std::string& path, const std::vector<std::string>& args,
                             const std::vector<std::pair<std::string, std::string>>& env,
                             const std::vector<SignalStep>& steps) {
  ProgramResult r;
  // Files, unlike pipes, cannot fill up and block the child, and they can be read again from the
  // start at each poll. mkstemp replaces the X's in place, so these must be writable arrays.
  char out_name[] = "/tmp/tarvane_out_XXXXXX";
  char err_name[] = "/tmp/tarvane_err_XXXXXX";
  int out_fd = mkstemp(out_name);
  int err_fd = mkstemp(err_name);
  if (out_fd < 0 || err_fd < 0) return r;

  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e) env_strings.emplace_back(*e);
  for (const auto& [k, v] : env) env_strings.push_back(k + "=" + v);
  // Pointers are taken only after env_strings has stopped growing, since a reallocation would
  // leave them dangling. The same order is kept for argv below.
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);

  std::vector<std::string> argv_strings{path};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out_fd, 1);
  posix_spawn_file_actions_adddup2(&fa, err_fd, 2);
  pid_t pid;
  if (posix_spawn(&pid, path.c_str(), &fa, nullptr, argv.data(), envp.data()) == 0) {
    int status = 0;
    size_t step = 0;
    for (;;) {
      // With steps left, WNOHANG returns 0 while the child runs, so the conditions can be tested;
      // after the last step the call simply blocks.
      const pid_t done = waitpid(pid, &status, step < steps.size() ? WNOHANG : 0);
      if (done == pid) {
        // A child ended by a signal fails this test and keeps the exit status of -1.
        if (WIFEXITED(status)) r.exit_status = WEXITSTATUS(status);
        break;
      }
      if (done < 0) break;
      if (steps[step].when(read_text(out_name), read_text(err_name))) {
        kill(pid, steps[step].signal);
        ++step;
      } else {
        usleep(10000);
      }
    }
  }
  posix_spawn_file_actions_destroy(&fa);
  close(out_fd);
  close(err_fd);
  r.out = read_text(out_name);
  r.err = read_text(err_name);
  unlink(out_name);
  unlink(err_name);
  return r;
}

}  // namespace

ProgramResult run_program(const std::string& path, const std::vector<std::string>& args,
                          const std::vector<std::pair<std::string, std::string>>& env) {
  return spawn_and_wait(path, args, env, {});
}

ProgramResult run_tarvane(const std::vector<std::string>& args,
                          const std::vector<std::pair<std::string, std::string>>& env) {
  return run_tarvane_signalled(args, env, {});
}

ProgramResult run_tarvane_signalled(const std::vector<std::string>& args,
                                    const std::vector<std::pair<std::string, std::string>>& env,
                                    const std::vector<SignalStep>& steps) {
  auto full_env = env;
  full_env.emplace_back("SDL_AUDIODRIVER", "dummy");
  return spawn_and_wait(testpaths::bin_dir() + "/tarvane", args, full_env, steps);
}
