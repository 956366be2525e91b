#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Writes an RGBA image (rows top first, no padding) as an 8-bit RGB PNG
// through the atomic writer: an existing file is kept when the write fails.
// False with a message in `error` when the file cannot be written.
bool write_png_rgb(const std::string& path, const std::vector<uint8_t>& rgba, int width, int height,
                   std::string& error);
