/*
 * Writes a picture as an 8-bit RGB PNG to a stdio file that the caller opened and still has to
 * close. write_png drops the alpha channel and builds row pointers, then write_rows drives libpng,
 * whose errors come back through on_error as a message and a jump.
 */
#include "png_write.h"

#include <png.h>

#include <vector>

namespace {

struct PngError {
  std::string* message;
};

// libpng requires that this handler not return, so it stores the message first and then jumps to
// the setjmp in write_rows.
void on_error(png_structp png, png_const_charp msg) {
  auto* e = static_cast<PngError*>(png_get_error_ptr(png));
  if (e && e->message) *e->message = msg ? msg : "libpng error";
  png_longjmp(png, 1);
}

// Replaces libpng's default handler, which would print warnings.
void on_warning(png_structp, png_const_charp) {}

// Everything with a destructor lives in the caller: libpng leaves this
// frame with longjmp on failure.
bool write_rows(std::FILE* file, int width, int height, png_bytep* rows, std::string& error) {
  PngError err{&error};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &err, on_error, on_warning);
  if (!png) {
    error = "out of memory";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    error = "out of memory";
    return false;
  }
  // Must be set before the calls below, any of which may fail; on_error has already filled in the
  // message.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool write_png(std::FILE* file, const Picture& picture, std::string& error) {
  if (picture.width <= 0 || picture.height <= 0) {
    error = "empty picture";
    return false;
  }
  const size_t w = size_t(picture.width), h = size_t(picture.height);
  std::vector<png_byte> rgb(w * h * 3);
  for (size_t i = 0; i < w * h; ++i) {
    rgb[i * 3] = picture.rgba[i * 4];
    rgb[i * 3 + 1] = picture.rgba[i * 4 + 1];
    rgb[i * 3 + 2] = picture.rgba[i * 4 + 2];
  }
  std::vector<png_bytep> rows(h);
  for (size_t y = 0; y < h; ++y) rows[y] = rgb.data() + y * w * 3;
  if (!write_rows(file, picture.width, picture.height, rows.data(), error)) return false;
  // Buffered data may reach the disk only now, so a full disk can first show here.
  if (std::fflush(file) != 0 || std::ferror(file)) {
    error = "write error";
    return false;
  }
  return true;
}
