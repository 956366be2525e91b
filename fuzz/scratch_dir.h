// A scratch directory for a fuzz target's files, in /dev/shm when there is
// one, removed with everything in it when the process exits.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

inline std::string fuzz_scratch_dir(const char* name) {
  // Plain storage: the exit handler runs after static objects are gone.
  static char path[256];
  if (path[0]) return path;
  const char* base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
  const std::string tmpl = std::string(base) + "/tarvane-" + name + "-XXXXXX";
  if (tmpl.size() >= sizeof path) std::abort();
  std::memcpy(path, tmpl.c_str(), tmpl.size() + 1);
  if (!mkdtemp(path)) std::abort();
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  });
  return path;
}
