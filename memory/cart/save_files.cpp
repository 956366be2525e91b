#include "memory/cart/save_files.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "rom/rom_image.h"

std::string save_directory;

std::string save_file_path(const char* extension) {
  return join_path(save_directory, rom_file_stem() + extension);
}

long read_save_file(const char* extension, void* buf, size_t size) {
  std::FILE* f = std::fopen(save_file_path(extension).c_str(), "rb");
  if (!f) return -1;
  const size_t n = std::fread(buf, 1, size, f);
  std::fclose(f);
  return long(n);
}

bool write_save_file(const char* extension, const void* buf, size_t size) {
  const std::string path = save_file_path(extension);
  // A save directory removed while the program runs is made again rather
  // than losing the save.
  const std::filesystem::path dir = std::filesystem::path(path).parent_path();
  if (!dir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
  }
  return write_file_atomic(path, buf, size);
}
