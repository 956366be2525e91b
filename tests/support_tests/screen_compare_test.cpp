// Reference PNGs, VI framebuffer conversion and screen comparison.
#include <gtest/gtest.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "paths.h"
#include "screen_compare.h"
#include "temp_dir.h"

namespace fs = std::filesystem;
using screen::Image;

namespace {

// The directory is created on the first call, shared by the tests in this program, and removed
// when the static is destroyed at exit. Names must therefore not clash between files in use at the
// same time.
fs::path temp_file(const std::string& name) {
  static TempDir dir;
  return dir / name;
}

// Writes a PNG of any layout straight through libpng, so the decoder is
// checked against files it did not write itself.
struct RawPng {
  uint32_t width, height;
  int bit_depth, colour_type, interlace = PNG_INTERLACE_NONE;
  // One entry per row, already packed as the bit depth demands: two 4-bit pixels share a byte, and
  // a 16-bit sample takes two bytes, high byte first.
  std::vector<std::vector<uint8_t>> rows;
  // When empty, no palette chunk is written.
  std::vector<png_color> palette = {};
  bool text_chunk = false;
};

bool write_raw(const fs::path& path, const RawPng& spec) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  // With null handlers libpng uses its default error function, which jumps to png_jmpbuf; that is
  // why the setjmp below must come before the writing calls.
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // Declared ahead of setjmp so that an error jump does not bypass its destructor.
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, spec.width, spec.height, spec.bit_depth, spec.colour_type, spec.interlace,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!spec.palette.empty())
    png_set_PLTE(png, info, spec.palette.data(), int(spec.palette.size()));
  png_text text{};
  // Arrays rather than literals, because png_text holds pointers to non-const char.
  char key[] = "Comment", value[] = "reference screen";
  if (spec.text_chunk) {
    text.compression = PNG_TEXT_COMPRESSION_NONE;
    text.key = key;
    text.text = value;
    // Has to precede png_write_info, which puts the text chunk ahead of the pixel data.
    png_set_text(png, info, &text, 1);
  }
  png_write_info(png, info);
  // libpng takes non-const row pointers even for writing; the rows belong to spec and must outlive
  // the write calls.
  for (const auto& r : spec.rows) rows.push_back(const_cast<png_bytep>(r.data()));
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Buffered bytes may reach the disk only on closing, so a failed fclose counts as a failed
  // write.
  return std::fclose(f) == 0;
}


void spit(const fs::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Flips a bit in the checksum of the first chunk of this type.
void corrupt_chunk_crc(const fs::path& p, const char* type) {
  auto bytes = read_bytes(p);
  // Walks the chunks from offset 8, just after the signature. A chunk is a 4-byte length, a 4-byte
  // type, the data and a 4-byte checksum.
  for (size_t i = 8; i + 8 <= bytes.size();) {
    // The length is stored big-endian and counts the data alone.
    const uint32_t len = (uint32_t(bytes[i]) << 24) | (bytes[i + 1] << 16) | (bytes[i + 2] << 8) | bytes[i + 3];
    if (std::memcmp(&bytes[i + 4], type, 4) == 0) {
      // Skips length, type and data to reach the first checksum byte. The data stays intact, so
      // only the checksum test can object.
      bytes[i + 8 + len] ^= 0x01;
      spit(p, bytes);
      return;
    }
    // 12 is the length, type and checksum together. The 13-byte IHDR at offset 8 thus leads to the
    // next chunk at 33.
    i += 12 + len;
  }
  // FAIL leaves this function only; the calling test goes on with the unchanged file.
  FAIL() << "no " << type << " chunk";
}

Image sample_image() {
  Image img(5, 3);
  for (uint32_t y = 0; y < 3; ++y)
    for (uint32_t x = 0; x < 5; ++x) {
      uint8_t* p = img.pixel(x, y);
      // Red depends on x alone and green on y alone, so swapped axes or shifted rows would show.
      // The largest values are 201, 207 and 114, so nothing wraps in a byte.
      p[0] = uint8_t(x * 50 + 1);
      p[1] = uint8_t(y * 100 + 7);
      p[2] = uint8_t(x * 13 + y * 31);
    }
  return img;
}

}  // namespace

TEST(ScreenPng, RoundTrip) {
  const auto path = temp_file("round.png");
  const Image img = sample_image();
  std::string err;
  ASSERT_TRUE(screen::write_png(path.string(), img, &err)) << err;
  const auto back = screen::read_png(path.string(), &err);
  ASSERT_TRUE(back) << err;
  EXPECT_EQ(back->width, 5u);
  EXPECT_EQ(back->height, 3u);
  // PNG is lossless, so the bytes must come back exactly equal.
  EXPECT_EQ(back->rgb, img.rgb);
  fs::remove(path);
}

TEST(ScreenPng, DecodesEveryLayoutToRgb) {
  // Each case encodes the 2x2 picture red, green / blue, grey(0x80).
  const std::vector<uint8_t> expect = {255, 0, 0, 0, 255, 0, 0, 0, 255, 0x80, 0x80, 0x80};
  struct Case {
    const char* what;
    RawPng png;
  };
  // The inputs carry values that must not reach the result: varied alpha, low bytes 1 to 12 in the
  // 16-bit samples, and palette entry 0 with the colour 9, 9, 9, which would reveal an index that
  // is off by one.
  std::vector<Case> cases = {
      {"RGB 8", {2, 2, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 {{255, 0, 0, 0, 255, 0}, {0, 0, 255, 0x80, 0x80, 0x80}}}},
      {"RGBA 8 (alpha dropped)", {2, 2, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                                  {{255, 0, 0, 9, 0, 255, 0, 200}, {0, 0, 255, 0, 0x80, 0x80, 0x80, 255}}}},
      {"RGB 16 (high bytes)", {2, 2, 16, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                               {{255, 1, 0, 2, 0, 3, 0, 4, 255, 5, 0, 6},
                                {0, 7, 0, 8, 255, 9, 0x80, 10, 0x80, 11, 0x80, 12}}}},
      {"palette 4 (indices 1, 2 / 3, 4)", {2, 2, 4, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, {{0x12}, {0x34}},
                     {{9, 9, 9}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0x80, 0x80, 0x80}}}},
      {"RGB 8 interlaced", {2, 2, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_ADAM7,
                            {{255, 0, 0, 0, 255, 0}, {0, 0, 255, 0x80, 0x80, 0x80}}}},
  };
  for (const auto& c : cases) {
    const auto path = temp_file("layout.png");
    ASSERT_TRUE(write_raw(path, c.png)) << c.what;
    std::string err;
    const auto img = screen::read_png(path.string(), &err);
    ASSERT_TRUE(img) << c.what << ": " << err;
    EXPECT_EQ(img->rgb, expect) << c.what;
    fs::remove(path);
  }
  // Grey 8: each value repeated in the three components.
  const auto path = temp_file("grey.png");
  // Kept apart from the table because one grey row cannot express the coloured picture expected
  // there.
  ASSERT_TRUE(write_raw(path, {2, 1, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, {{0x10, 0xF0}}}));
  const auto grey = screen::read_png(path.string());
  ASSERT_TRUE(grey);
  EXPECT_EQ(grey->rgb, (std::vector<uint8_t>{0x10, 0x10, 0x10, 0xF0, 0xF0, 0xF0}));
  fs::remove(path);
}

TEST(ScreenPng, AncillaryChecksumIgnoredCriticalChecksumNot) {
  RawPng spec{2, 1, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, {{1, 2, 3, 4, 5, 6}}};
  spec.text_chunk = true;
  const auto path = temp_file("crc.png");
  ASSERT_TRUE(write_raw(path, spec));
  // read_png asks libpng to discard an ancillary chunk with a bad checksum, so the pixels must
  // still arrive unchanged.
  corrupt_chunk_crc(path, "tEXt");
  std::string err;
  const auto img = screen::read_png(path.string(), &err);
  ASSERT_TRUE(img) << err;
  EXPECT_EQ(img->rgb, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));

  // Written afresh, so that the damaged text chunk is gone and IDAT is the only fault.
  ASSERT_TRUE(write_raw(path, spec));
  corrupt_chunk_crc(path, "IDAT");
  EXPECT_FALSE(screen::read_png(path.string(), &err));
  // The text comes from libpng by way of on_png_error. The file name crc.png in the message is
  // lower case and does not satisfy this search.
  EXPECT_NE(err.find("CRC"), std::string::npos) << err;
  fs::remove(path);
}

TEST(ScreenPng, BrokenFilesGiveErrors) {
  const auto path = temp_file("broken.png");
  ASSERT_TRUE(screen::write_png(path.string(), sample_image()));
  // A valid file, from which the shortened cases below are cut.
  const auto good = read_bytes(path);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"not a PNG", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}},
      {"signature only", std::vector<uint8_t>(good.begin(), good.begin() + 8)},
      {"cut in the middle", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2)},
  };
  for (const auto& c : cases) {
    // The cases fail at different stages: the empty file at reading 8 bytes, the GIF at the
    // signature comparison, the bare signature and the half file inside libpng.
    spit(path, c.bytes);
    // Fresh for each case, so a message from the previous one cannot satisfy the check that
    // follows.
    std::string err;
    EXPECT_FALSE(screen::read_png(path.string(), &err)) << c.what;
    EXPECT_FALSE(err.empty()) << c.what;
  }
  fs::remove(path);
  std::string err;
  EXPECT_FALSE(screen::read_png((fs::temp_directory_path() / "no_such_screen.png").string(), &err));
  EXPECT_NE(err.find("cannot open"), std::string::npos);
}

TEST(ScreenFramebuffer, ConvertsBothPixelSizesFromRdramStorage) {
  // Console bytes first, then stored as the emulator does: each 32-bit word
  // a host-order number.
  std::vector<uint8_t> console(0x400, 0);
  // Stores the high byte first, the console's byte order.
  auto put16 = [&](uint32_t a, uint16_t v) {
    console[a] = uint8_t(v >> 8);
    console[a + 1] = uint8_t(v);
  };
  // Packs red into bits 15-11, green into 10-6, blue into 5-1 and alpha into bit 0, the reverse of
  // the unpacking in framebuffer_to_rgb.
  auto c16 = [](uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return uint16_t((r << 11) | (g << 6) | (b << 1) | a);
  };
  // 3x2 at 0x100: components chosen to show the bit replication.
  put16(0x100, c16(31, 0, 1, 1));
  put16(0x102, c16(16, 8, 2, 0));
  put16(0x104, c16(0, 31, 0, 1));
  put16(0x106, c16(1, 2, 3, 1));
  put16(0x108, c16(30, 29, 28, 0));
  put16(0x10A, c16(0, 0, 31, 1));
  // 2x2 at 0x200, 32-bit R G B A.
  const uint8_t p32[16] = {1, 2, 3, 4, 250, 251, 252, 253, 0, 0x80, 0xFF, 0, 9, 8, 7, 6};
  std::memcpy(&console[0x200], p32, 16);
  std::vector<uint32_t> rdram(console.size() / 4);
  // Builds each word by value, so console bytes 1, 2, 3, 4 become 0x01020304 whatever the byte
  // order of the host.
  for (size_t i = 0; i < rdram.size(); ++i)
    rdram[i] = (uint32_t(console[4 * i]) << 24) | (console[4 * i + 1] << 16) |
               (console[4 * i + 2] << 8) | console[4 * i + 3];
  const size_t bytes = rdram.size() * 4;

  const auto img16 = screen::framebuffer_to_rgb(rdram.data(), bytes, 0x100, 3, 2, 2);
  ASSERT_TRUE(img16);
  // Each component is (v << 3) | (v >> 2): 29 gives 232 | 7 = 239 and 8 gives 64 | 2 = 66. The
  // alpha bits differ between pixels but leave no trace.
  EXPECT_EQ(img16->rgb, (std::vector<uint8_t>{255, 0, 8,   132, 66, 16,  0, 255, 0,
                                              8, 16, 24,   247, 239, 231, 0, 0, 255}));
  const auto img32 = screen::framebuffer_to_rgb(rdram.data(), bytes, 0x200, 2, 2, 4);
  ASSERT_TRUE(img32);
  EXPECT_EQ(img32->rgb, (std::vector<uint8_t>{1, 2, 3, 250, 251, 252, 0, 0x80, 0xFF, 9, 8, 7}));

  // From the VI registers: type bits pick the size, the origin keeps its
  // low 24 bits, the width its low 12.
  const auto vi16 = screen::vi_framebuffer_to_rgb(rdram.data(), bytes, 0x3202, 0xFF000100, 0xF003, 2);
  ASSERT_TRUE(vi16);
  EXPECT_EQ(vi16->rgb, img16->rgb);
  const auto vi32 = screen::vi_framebuffer_to_rgb(rdram.data(), bytes, 0x3203, 0x200, 2, 2);
  ASSERT_TRUE(vi32);
  EXPECT_EQ(vi32->rgb, img32->rgb);
  EXPECT_FALSE(screen::vi_framebuffer_to_rgb(rdram.data(), bytes, 0x3200, 0x200, 2, 2));  // blank
  EXPECT_FALSE(screen::vi_framebuffer_to_rgb(rdram.data(), bytes, 0x3201, 0x200, 2, 2));  // reserved

  // A buffer reaching past the end of RDRAM, or an unknown size.
  EXPECT_TRUE(screen::framebuffer_to_rgb(rdram.data(), bytes, 0x3F8, 2, 1, 4));
  EXPECT_FALSE(screen::framebuffer_to_rgb(rdram.data(), bytes, 0x3FC, 2, 1, 4));
  // Needs 2^34 bytes, a product that would wrap to 0 in 32 bits and look as if it fitted.
  EXPECT_FALSE(screen::framebuffer_to_rgb(rdram.data(), bytes, 0, 0x10000, 0x10000, 4));
  EXPECT_FALSE(screen::framebuffer_to_rgb(rdram.data(), bytes, 0, 2, 2, 3));
}

TEST(ScreenCompare, CountsDifferingPixels) {
  const Image a = sample_image();
  Image b = a;
  EXPECT_EQ(screen::count_differing_pixels(a, b), 0u);
  // One component changed by a single bit is enough: there is no tolerance, and a pixel counts
  // once however many components differ.
  b.pixel(4, 2)[2] ^= 1;
  b.pixel(0, 0)[0] ^= 0x80;
  EXPECT_EQ(screen::count_differing_pixels(a, b), 2u);
  // Different sizes: pixels outside the common part count as differing.
  Image wide(6, 2);
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t x = 0; x < 5; ++x) std::memcpy(wide.pixel(x, y), a.pixel(x, y), 3);
  EXPECT_EQ(screen::count_differing_pixels(a, wide), 5u + 2u);  // a's row 2, wide's column 5
}

TEST(ScreenPng, ReadsEveryThirdPartyReferenceScreen) {
  const fs::path dir = testpaths::third_party();
  if (!fs::is_directory(dir)) GTEST_SKIP() << "third-party test ROMs not found at " << dir;
  int count = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (e.path().extension() != ".png") continue;
    std::string err;
    const auto img = screen::read_png(e.path().string(), &err);
    // ASSERT ends the test at the first unreadable file; err begins with the path and so names it.
    ASSERT_TRUE(img) << err;
    EXPECT_GT(img->width, 0u);
    ++count;
  }
  // Fails when the directory exists but holds no .png file, in which case the loop has checked
  // nothing.
  EXPECT_GT(count, 0);
  // The reference screens of a 32-bit 640x480 framebuffer.
  const auto divu = screen::read_png((dir / "krom/CPUTest/CPU/DIVU/CPUDIVU.png").string());
  ASSERT_TRUE(divu);
  EXPECT_EQ(divu->width, 640u);
  EXPECT_EQ(divu->height, 480u);
}
