// PNG encoding of a picture as 8-bit RGB. The program's screenshots, the
// bundled video plug-in (which compiles this file into itself) and the
// test helpers all write their files through it.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Encodes width x height pixels, rows top first and packed, into `png`
// (replacing what it held): 3 bytes a pixel (RGB), or 4 (RGBA, the fourth
// byte dropped). False with the reason in `error` when the picture is empty
// or libpng fails.
bool encode_png_rgb(std::vector<uint8_t>& png, const uint8_t* pixels, uint32_t width,
                    uint32_t height, int bytes_per_pixel, std::string& error);

// The same picture written to an open file, which is flushed, not closed.
// False with the reason in `error` also when the file cannot be written.
bool encode_png_rgb(std::FILE* file, const uint8_t* pixels, uint32_t width, uint32_t height,
                    int bytes_per_pixel, std::string& error);
