#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

bool fail_with(std::string& error, const char* what, int err) {
  error = std::string(what) + ": " + std::strerror(err);
  return false;
}

bool fail(std::string& error, const std::string& tmp, int fd, const char* what) {
  const int err = errno;
  if (fd >= 0) close(fd);
  unlink(tmp.c_str());
  return fail_with(error, what, err);
}

// An existing target the user made read-only is not replaced, although the
// rename would allow it. The mode bits are checked as well as the access
// check, because the access check passes for root whatever the mode.
bool target_read_only(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;  // absent: nothing to protect
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return true;
  return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES;
}

// The directory entry made by the rename reaches the disk only when the
// directory itself is flushed.
bool sync_directory(const std::string& path, std::string& error) {
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail_with(error, "open directory", errno);
  // EINVAL: the file system has no way to flush a directory.
  const bool ok = fsync(fd) == 0 || errno == EINVAL;
  const int err = errno;
  close(fd);
  return ok || fail_with(error, "fsync directory", err);
}

// A target that is a symbolic link is written where the link points, so the
// link stays (a save kept on another disk stays there).
std::string link_target(const std::string& path) {
  std::string p = path;
  for (int depth = 0; depth < 8; ++depth) {
    char buf[4096];
    const ssize_t n = readlink(p.c_str(), buf, sizeof buf - 1);
    if (n <= 0) break;
    std::string next(buf, size_t(n));
    const size_t slash = p.rfind('/');
    if (next[0] != '/' && slash != std::string::npos) next = p.substr(0, slash + 1) + next;
    p = next;
  }
  return p;
}

}  // namespace

bool write_file_atomic(const std::string& path, const void* data, size_t size) {
  std::string error;
  if (write_file_atomic(path, data, size, error)) return true;
  std::fprintf(stderr, "Could not write %s (%s)\n", path.c_str(), error.c_str());
  return false;
}

bool write_file_atomic(const std::string& given, const void* data, size_t size, std::string& error) {
  const std::string path = link_target(given);
  if (target_read_only(path)) return fail_with(error, "read-only", EACCES);
  // The replacement keeps the old file's permissions.
  struct stat old;
  const mode_t mode = stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
  // A left-over temporary (or anything planted under its name, a link
  // included) is removed, never followed.
  const std::string tmp = path + ".tmp";
  unlink(tmp.c_str());
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return fail(error, tmp, -1, "create");
  if (fchmod(fd, mode) != 0) return fail(error, tmp, fd, "chmod");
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
  return sync_directory(path, error);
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
