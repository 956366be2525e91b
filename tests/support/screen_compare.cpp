/*
 * Reads and writes screens as PNG files, converts emulated framebuffers to the same RGB Image, and
 * counts the pixels in which two images differ. read_png has libpng reduce the different PNG
 * layouts to three bytes per pixel and decodes straight into the Image. vi_framebuffer_to_rgb only
 * interprets register values and leaves the conversion to framebuffer_to_rgb. Failures come back
 * as nullopt or false, with a reason for the PNG functions.
 */
#include "screen_compare.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include "memory/memory.h"
#include "platform/png_write.h"

namespace screen {
namespace {

// Screens are at most 640x480; anything far larger is a damaged file.
constexpr png_uint_32 kMaxSide = 8192;

// libpng reports errors through a callback that must not return; the
// message is kept in plain storage so nothing needs destroying on the jump.
struct PngErrors {
  // Must be set by setjmp before a libpng call that can fail, because on_png_error jumps to it
  // unconditionally.
  std::jmp_buf jump;
  char message[256];
};

void on_png_error(png_structp png, png_const_charp msg) {
  auto* e = static_cast<PngErrors*>(png_get_error_ptr(png));
  // Copied before the jump because msg may live in a stack frame that the jump abandons; text
  // beyond 255 characters is cut.
  std::snprintf(e->message, sizeof e->message, "%s", msg);
  std::longjmp(e->jump, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

}  // namespace

std::optional<Image> read_png(const std::string& path, std::string* error) {
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    fail(error, path + ": cannot open");
    return std::nullopt;
  }
  png_byte signature[8];
  if (std::fread(signature, 1, 8, file.get()) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
    fail(error, path + ": not a PNG file");
    return std::nullopt;
  }
  PngErrors errors{};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &errors, on_png_error, on_png_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // A null info covers both failed allocations; png_destroy_read_struct accepts a null png.
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    fail(error, path + ": out of memory");
    return std::nullopt;
  }
  // Declared before setjmp so that a jump back does not skip their destructors.
  Image image;
  std::vector<png_bytep> rows;
  // setjmp returns 0 on the direct call and 1 when on_png_error jumps here, so this block is the
  // shared exit for libpng errors in the calls below.
  if (setjmp(errors.jump)) {
    png_destroy_read_struct(&png, &info, nullptr);
    fail(error, path + ": " + errors.message);
    return std::nullopt;
  }
  // A damaged ancillary chunk (some reference screens carry one) is dropped;
  // a damaged critical chunk is an error.
  png_set_crc_action(png, PNG_CRC_DEFAULT, PNG_CRC_WARN_DISCARD);
  png_init_io(png, file.get());
  // The 8 signature bytes were already consumed above, so libpng must start at the first chunk.
  png_set_sig_bytes(png, 8);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const int colour = png_get_color_type(png, info);
  // Checked before the pixels are allocated, so a damaged header cannot ask for a huge buffer.
  if (width > kMaxSide || height > kMaxSide) {
    png_destroy_read_struct(&png, &info, nullptr);
    fail(error, path + ": image too large");
    return std::nullopt;
  }
  png_set_expand(png);  // palette and low-depth grey to 8 bits, tRNS to alpha
  png_set_strip_16(png);
  png_set_strip_alpha(png);
  if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  png_set_interlace_handling(png);
  // Applies the transformations requested above to info; without it the row size below would still
  // describe the file's own layout.
  png_read_update_info(png, info);
  // Rows must be exactly as long as those of Image, or png_read_image would write past them. A
  // 640-pixel row needs 1920 bytes.
  if (png_get_rowbytes(png, info) != size_t(width) * 3) {
    png_destroy_read_struct(&png, &info, nullptr);
    fail(error, path + ": unexpected pixel layout");
    return std::nullopt;
  }
  image = Image(width, height);
  rows.resize(height);
  // Each row pointer leads into image.rgb, so no copy is needed after decoding.
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = image.pixel(0, y);
  png_read_image(png, rows.data());
  // Reads the chunks after the pixels too, so damage there can still end in the error exit.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return image;
}

bool write_png(const std::string& path, const Image& image, std::string* error) {
  // The fields of Image are public and can disagree; the encoder gets a bare pointer, so the size
  // is verified first.
  if (image.width == 0 || image.height == 0 || image.rgb.size() != size_t(image.width) * image.height * 3)
    return fail(error, path + ": empty or inconsistent image");
  File file(std::fopen(path.c_str(), "wb"));
  if (!file) return fail(error, path + ": cannot create");
  std::string reason;
  if (!encode_png_rgb(file.get(), image.rgb.data(), image.width, image.height, 3, reason))
    return fail(error, path + ": " + reason);
  return true;
}

std::optional<Image> framebuffer_to_rgb(const void* rdram, size_t rdram_bytes, uint32_t origin,
                                        uint32_t width, uint32_t height, uint32_t pixel_size) {
  if ((pixel_size != 2 && pixel_size != 4) || width == 0 || height == 0) return std::nullopt;
  origin &= 0xFFFFFF;
  // Works because the size is a power of two: for 4-byte pixels, 0x203 becomes 0x200.
  origin &= ~(pixel_size - 1);
  // Computed in 64 bits: 0x10000 x 0x10000 pixels of 4 bytes would wrap to 0 in 32 bits and pass
  // the check.
  const uint64_t end = uint64_t(origin) + uint64_t(width) * height * pixel_size;
  if (end > rdram_bytes) return std::nullopt;
  Image image(width, height);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t a = origin + (y * width + x) * pixel_size;
      uint8_t* p = image.pixel(x, y);
      if (pixel_size == 2) {
        const uint16_t v = load16(rdram, a);
        // Bit 0 is ignored. Copying the top bits into the low ones maps 0 to 0 and 31 to 255; 16
        // gives 128 | 4 = 132.
        const uint8_t r = (v >> 11) & 31, g = (v >> 6) & 31, b = (v >> 1) & 31;
        p[0] = uint8_t((r << 3) | (r >> 2));
        p[1] = uint8_t((g << 3) | (g >> 2));
        p[2] = uint8_t((b << 3) | (b >> 2));
      } else {
        const uint32_t v = load32(rdram, a);
        p[0] = uint8_t(v >> 24);
        p[1] = uint8_t(v >> 16);
        p[2] = uint8_t(v >> 8);
      }
    }
  }
  return image;
}

std::optional<Image> vi_framebuffer_to_rgb(const void* rdram, size_t rdram_bytes,
                                           uint32_t vi_status, uint32_t vi_origin,
                                           uint32_t vi_width, uint32_t height) {
  const uint32_t type = vi_status & 3;
  if (type < 2) return std::nullopt;
  return framebuffer_to_rgb(rdram, rdram_bytes, vi_origin, vi_width & 0xFFF, height,
                            type == 2 ? 2 : 4);
}

uint64_t count_differing_pixels(const Image& a, const Image& b) {
  const uint32_t w = a.width < b.width ? a.width : b.width;
  const uint32_t h = a.height < b.height ? a.height : b.height;
  const uint64_t overlap = uint64_t(w) * h;
  // Starts with the pixels outside the common part. For 5x3 against 6x2 the overlap is 10, giving
  // (15 - 10) + (12 - 10) = 7.
  uint64_t differing = uint64_t(a.width) * a.height - overlap + uint64_t(b.width) * b.height - overlap;
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      if (std::memcmp(a.pixel(x, y), b.pixel(x, y), 3) != 0) ++differing;
    }
  }
  return differing;
}

}  // namespace screen
