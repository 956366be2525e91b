/*
 * Encodes the RGBA picture to a PNG in memory and only then hands the bytes to the atomic file
 * writer, so a failed encode never touches the disk.
 */
#include "main/png_writer.h"

#include "platform/atomic_file.h"
#include "platform/png_write.h"

bool write_png_rgb(const std::string& path, const std::vector<uint8_t>& rgba, int width, int height,
                   std::string& error) {
  // The product is taken in size_t so that a large picture cannot overflow int. A buffer longer
  // than needed passes.
  if (width <= 0 || height <= 0 || rgba.size() < size_t(width) * size_t(height) * 4) {
    error = "no picture to write";
    return false;
  }
  std::vector<uint8_t> png;
  std::string reason;
  if (!encode_png_rgb(png, rgba.data(), uint32_t(width), uint32_t(height), 4, reason)) {
    error = path + ": " + reason;
    return false;
  }
  // The whole file replaces an existing one only once it is written.
  if (!write_file_atomic(path, png.data(), png.size())) {
    error = path + ": could not write the PNG";
    return false;
  }
  return true;
}
