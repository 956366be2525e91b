// A scratch directory for a fuzz target's files, in /dev/shm when there is
// one, removed with everything in it when the process exits.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

inline const std::string& fuzz_scratch_dir(const char* name) {
  static std::string dir = [name] {
    const char* base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    std::string tmpl = std::string(base) + "/tarvane-" + name + "-XXXXXX";
    if (!mkdtemp(tmpl.data())) std::abort();
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(fuzz_scratch_dir(""), ec);
    });
    return tmpl;
  }();
  return dir;
}
