/*
 * Encodes a picture into memory through libpng, and optionally writes the finished bytes to a
 * file. The public function checks the input and builds the row table, then encode() drives
 * libpng, whose callbacks append output to the caller's vector through a shared PngSink. A failure
 * jumps back into encode(), which frees the libpng structures and leaves the reason in the sink
 * for the caller.
 */
#include "platform/png_write.h"

#include <png.h>

#include <cstring>

namespace {

// What the libpng callbacks share with the caller, kept in plain storage:
// libpng leaves the failing frame with longjmp, so nothing there may need
// destroying.
struct PngSink {
  std::vector<uint8_t>* out;
  bool out_of_memory;
  char message[256];
};

// libpng requires that an error handler not return. The message is copied into the sink first
// because the jump abandons this frame.
void on_error(png_structp png, png_const_charp msg) {
  auto* sink = static_cast<PngSink*>(png_get_error_ptr(png));
  std::snprintf(sink->message, sizeof sink->message, "%s", msg ? msg : "libpng error");
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void on_write(png_structp png, png_bytep data, size_t length) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  // A C++ exception must not travel through libpng's C frames. The flag lets png_error() run after
  // the handler has ended, so the jump does not leave a catch block.
  try {
    sink->out->insert(sink->out->end(), data, data + length);
  } catch (...) {
    sink->out_of_memory = true;
  }
  if (sink->out_of_memory) png_error(png, "out of memory");
}

void on_flush(png_structp) {}

// Everything with a destructor lives in the caller.
bool encode(uint32_t width, uint32_t height, bool filler, png_bytep* rows, PngSink& sink) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, on_error, on_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    std::snprintf(sink.message, sizeof sink.message, "out of memory");
    return false;
  }
  // Errors in the calls below land here with a non-zero value.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &sink, on_write, on_flush);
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

bool encode_png_rgb(std::vector<uint8_t>& png, const uint8_t* pixels, uint32_t width,
                    uint32_t height, int bytes_per_pixel, std::string& error) {
  png.clear();
  if (width == 0 || height == 0 || !pixels || (bytes_per_pixel != 3 && bytes_per_pixel != 4)) {
    error = "empty picture";
    return false;
  }
  // Computed as size_t so that row offsets do not wrap at 32 bits. For 640 RGBA pixels the stride
  // is 2560, and row 2 starts at byte 5120.
  const size_t stride = size_t(width) * size_t(bytes_per_pixel);
  std::vector<png_bytep> rows(height);
  for (uint32_t y = 0; y < height; ++y) rows[y] = const_cast<png_bytep>(pixels + y * stride);
  PngSink sink{&png, false, {}};
  if (!encode(width, height, bytes_per_pixel == 4, rows.data(), sink)) {
    // Drops the partial output written before the failure.
    png.clear();
    error = sink.message;
    return false;
  }
  return true;
}

bool encode_png_rgb(std::FILE* file, const uint8_t* pixels, uint32_t width, uint32_t height,
                    int bytes_per_pixel, std::string& error) {
  // Encoding completes in memory first, so a libpng failure leaves the file untouched.
  std::vector<uint8_t> png;
  if (!encode_png_rgb(png, pixels, width, height, bytes_per_pixel, error)) return false;
  if (std::fwrite(png.data(), 1, png.size(), file) != png.size() || std::fflush(file) != 0 ||
      std::ferror(file)) {
    error = "write error";
    return false;
  }
  return true;
}
