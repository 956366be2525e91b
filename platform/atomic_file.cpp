#include "platform/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
bool fail(std::string& error, const std::string& tmp, int fd, const char* what) {
  int err = errno;
  if (fd >= 0) close(fd);
  unlink(tmp.c_str());
  error = std::string(what) + ": " + std::strerror(err);
  return false;
}
}  // namespace

bool write_file_atomic(const std::string& path, const void* data, size_t size) {
  std::string error;
  if (write_file_atomic(path, data, size, error)) return true;
  std::fprintf(stderr, "Could not write %s (%s)\n", path.c_str(), error.c_str());
  return false;
}

bool write_file_atomic(const std::string& path, const void* data, size_t size, std::string& error) {
  const std::string tmp = path + ".tmp";
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail(error, tmp, -1, "create");
  const char* p = static_cast<const char*>(data);
  size_t left = size;
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(error, tmp, fd, "write");
    }
    p += n;
    left -= size_t(n);
  }
  if (fsync(fd) != 0) return fail(error, tmp, fd, "fsync");
  if (close(fd) != 0) return fail(error, tmp, -1, "close");
  if (rename(tmp.c_str(), path.c_str()) != 0) return fail(error, tmp, -1, "rename");
  return true;
}

bool read_file(const std::string& path, std::vector<unsigned char>& out) {
  out.clear();
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  unsigned char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}
