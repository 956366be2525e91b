// Files the program writes at the end of a batch run: a write that fails
// keeps the old file and makes the exit status say so.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "paths.h"
#include "run_program.h"
#include "temp_dir.h"

namespace fs = std::filesystem;
extern char** environ;

namespace {

std::string demo_rom() { return testpaths::built_roms() + "/demo.z64"; }

// Runs the program with regular files limited to `max_file_bytes`, as on a
// full disk: a write past the limit fails with EFBIG (SIGXFSZ is ignored).
// Standard output and error come back together through a pipe, which the
// limit does not touch.
ProgramResult run_on_full_disk(const std::vector<std::string>& args, const std::string& program_dir,
                               rlim_t max_file_bytes) {
  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e) env_strings.emplace_back(*e);
  env_strings.push_back("SDL_AUDIODRIVER=dummy");
  env_strings.push_back("TARVANE_PROGRAM_DIR=" + program_dir);
  std::vector<char*> envp;
  for (std::string& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_strings{testpaths::bin_dir() + "/tarvane"};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  ProgramResult r;
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return r;
  const pid_t pid = fork();
  if (pid == 0) {
    const rlimit limit{max_file_bytes, max_file_bytes};
    signal(SIGXFSZ, SIG_IGN);
    dup2(pipe_fds[1], 1);
    dup2(pipe_fds[1], 2);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    if (setrlimit(RLIMIT_FSIZE, &limit) == 0) execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(pipe_fds[1]);
  char buf[4096];
  ssize_t n;
  while ((n = read(pipe_fds[0], buf, sizeof buf)) > 0) r.out.append(buf, size_t(n));
  close(pipe_fds[0]);
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
    r.exit_status = WEXITSTATUS(status);
  return r;
}

class FailedWrites : public ::testing::Test {
 protected:
  ProgramResult run(std::vector<std::string> args) {
    return run_tarvane(args, {{"TARVANE_PROGRAM_DIR", scratch.path()}});
  }
  // A file with contents of its own and the given mode.
  std::string existing(const std::string& name, const std::string& bytes, mode_t mode) {
    const std::string path = scratch.write(name, bytes);
    EXPECT_EQ(chmod(path.c_str(), mode), 0);
    return path;
  }
  TempDir scratch;
};

// A full disk makes the screenshot's write fail after the file was opened.
TEST_F(FailedWrites, ScreenshotThatCannotBeWrittenKeepsTheOldOne) {
  const std::string old_shot = "an earlier screenshot, longer than the file-size limit";
  const std::string full = existing("full.png", old_shot, 0644);
  ProgramResult r = run_on_full_disk({"--headless", "--frames", "3", "--screenshot", full, demo_rom()},
                                     scratch.path(), 16);
  EXPECT_EQ(r.exit_status, 1) << r.out;
  EXPECT_NE(r.out.find("Could not write " + full + " (write: File too large)"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Error: " + full + ": could not write the PNG"), std::string::npos) << r.out;
  EXPECT_EQ(read_text(full), old_shot);
  EXPECT_FALSE(fs::exists(full + ".tmp"));

  const std::string locked = existing("locked.png", old_shot, 0444);
  r = run({"--headless", "--frames", "3", "--screenshot", locked, demo_rom()});
  EXPECT_EQ(r.exit_status, 1) << r.out << r.err;
  EXPECT_NE(r.err.find("Could not write " + locked + " (read-only"), std::string::npos) << r.err;
  EXPECT_EQ(read_text(locked), old_shot);

  // The same run with room to write replaces the old picture.
  r = run({"--headless", "--frames", "3", "--screenshot", full, demo_rom()});
  EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_EQ(read_text(full).substr(1, 3), "PNG");
}

// -save writes the ROM database and the settings; either one failing is an
// error the exit status reports, and the file stays as it was.
TEST_F(FailedWrites, SaveOnExitReportsAFileItCouldNotWrite) {
  const struct {
    const char* file;
    const char* contents;
    const char* error;
  } cases[] = {
      {"tarvane.cfg", "[Settings]\r\nCore=2\r\n", "Error: -save could not write the settings"},
      {"tarvane.ini", "; ROM database\n[0123456789ABCDEF0123456789ABCDEF]\nGood Name=Kept\n",
       "Error: -save could not write the ROM database"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = existing(c.file, c.contents, 0444);
    ProgramResult r = run({"--headless", "--frames", "2", "-save", demo_rom()});
    EXPECT_EQ(r.exit_status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Could not write " + path + " (read-only"), std::string::npos) << r.err;
    EXPECT_EQ(read_text(path), c.contents);
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    // Writable again: -save succeeds.
    r = run({"--headless", "--frames", "2", "-save", demo_rom()});
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
    fs::remove(path);
  }
}

}  // namespace
