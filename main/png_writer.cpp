#include "main/png_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/png_write.h"

bool write_png_rgb(const std::string& path, const std::vector<uint8_t>& rgba, int width, int height,
                   std::string& error) {
  if (width <= 0 || height <= 0 || rgba.size() < size_t(width) * size_t(height) * 4) {
    error = "no picture to write";
    return false;
  }
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  std::string reason;
  bool ok = encode_png_rgb(f, rgba.data(), uint32_t(width), uint32_t(height), 4, reason);
  if (std::fclose(f) != 0) ok = false;
  if (!ok) {
    error = path + ": could not write the PNG";
    std::remove(path.c_str());
  }
  return ok;
}
