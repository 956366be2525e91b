#include "main/win/std_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/paths.h"

namespace {

// Points descriptor `fd` at a new, empty file; the stream's buffer is
// flushed first so nothing written before lands in the file.
bool point_at(int fd, std::FILE* stream, const std::string& path) {
  const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (file < 0) {
    std::fprintf(stderr, "Error: cannot create %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  std::fflush(stream);
  const bool ok = ::dup2(file, fd) >= 0;
  ::close(file);
  return ok;
}

}  // namespace

bool redirect_standard_streams(const std::string& dir) {
  const bool out = point_at(STDOUT_FILENO, stdout, join_path(dir, "stdout.txt"));
  const bool err = point_at(STDERR_FILENO, stderr, join_path(dir, "stderr.txt"));
  // Line by line, as on a terminal: a crash loses nothing already printed.
  if (out) std::setvbuf(stdout, nullptr, _IOLBF, 0);
  return out && err;
}
