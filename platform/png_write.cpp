#include "platform/png_write.h"

#include <png.h>

#include <cstring>
#include <vector>

namespace {

// The message of a libpng failure, kept in plain storage: libpng leaves the
// failing frame with longjmp, so nothing there may need destroying.
struct PngFailure {
  char message[256];
};

void on_error(png_structp png, png_const_charp msg) {
  auto* f = static_cast<PngFailure*>(png_get_error_ptr(png));
  std::snprintf(f->message, sizeof f->message, "%s", msg ? msg : "libpng error");
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

// Everything with a destructor lives in the caller.
bool encode(std::FILE* file, uint32_t width, uint32_t height, bool filler, png_bytep* rows,
            PngFailure& failure) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, on_error, on_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    std::snprintf(failure.message, sizeof failure.message, "out of memory");
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  if (filler) png_set_filler(png, 0, PNG_FILLER_AFTER);  // RGBA in, RGB out
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool encode_png_rgb(std::FILE* file, const uint8_t* pixels, uint32_t width, uint32_t height,
                    int bytes_per_pixel, std::string& error) {
  if (width == 0 || height == 0 || !pixels || (bytes_per_pixel != 3 && bytes_per_pixel != 4)) {
    error = "empty picture";
    return false;
  }
  const size_t stride = size_t(width) * size_t(bytes_per_pixel);
  std::vector<png_bytep> rows(height);
  for (uint32_t y = 0; y < height; ++y) rows[y] = const_cast<png_bytep>(pixels + y * stride);
  PngFailure failure{};
  if (!encode(file, width, height, bytes_per_pixel == 4, rows.data(), failure)) {
    error = failure.message;
    return false;
  }
  if (std::fflush(file) != 0 || std::ferror(file)) {
    error = "write error";
    return false;
  }
  return true;
}
