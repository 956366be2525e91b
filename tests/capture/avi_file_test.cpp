// AVI files on their own: pictures of another size, failed writes cut back
// to a valid file, files that cannot be created.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "avi_probe.h"
#include "capture/avi_file.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

// A BGR24 picture, rows bottom first, one colour per row given as
// (r, g, b) of row index from the top.
std::vector<uint8_t> picture(int w, int h, uint8_t shade) {
  std::vector<uint8_t> p(size_t(w) * size_t(h) * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* px = &p[(size_t(h - 1 - y) * size_t(w) + size_t(x)) * 3];
      px[0] = uint8_t(x * 16);  // blue across
      px[1] = shade;            // green: the picture
      px[2] = uint8_t(y * 16);  // red down
    }
  return p;
}

TEST(AviFile, PicturesOfAnotherSizeAreScaledToTheStream) {
  SKIP_WITHOUT_FFMPEG_TOOLS();
  TempDir dir;
  const std::string path = dir / "sizes.avi";
  std::string error;
  auto file = AviFile::create(path, {8, 4, 60, AviCodec::Ffv1}, error);
  ASSERT_TRUE(file) << error;
  const auto small = picture(8, 4, 100), big = picture(16, 8, 200);
  ASSERT_TRUE(file->write_video(small.data(), 8, 4));
  ASSERT_TRUE(file->write_video(big.data(), 16, 8));
  ASSERT_TRUE(file->close(error)) << error;
  const std::vector<screen::Image> pictures = avi::decode_pictures(path);
  ASSERT_EQ(pictures.size(), 2u);
  for (const screen::Image& p : pictures) {
    EXPECT_EQ(p.width, 8u);
    EXPECT_EQ(p.height, 4u);
  }
  // The first exactly, top row first; the second scaled, its colour kept.
  EXPECT_EQ(pictures[0].pixel(3, 2)[0], 2 * 16);
  EXPECT_EQ(pictures[0].pixel(3, 2)[1], 100);
  EXPECT_EQ(pictures[0].pixel(3, 2)[2], 3 * 16);
  EXPECT_NEAR(pictures[1].pixel(3, 2)[1], 200, 2);
}

// Each codec's stream size: raw bitmap rows a multiple of 4 pixels, x264
// even sides, FFV1 any size; the top-left part of the picture is kept.
TEST(AviFile, StreamSizesFitTheCodecByCroppingTheBottomRight) {
  SKIP_WITHOUT_FFMPEG_TOOLS();
  struct Case {
    AviCodec codec;
    uint32_t width, height;
  };
  for (const Case& c : {Case{AviCodec::Raw, 8, 5}, Case{AviCodec::Ffv1, 10, 5}, Case{AviCodec::X264, 10, 4}}) {
    SCOPED_TRACE(avi_codec_option(c.codec));
    if (!avi_codec_available(c.codec)) continue;
    TempDir dir;
    const std::string path = dir / "crop.avi";
    std::string error;
    auto file = AviFile::create(path, {10, 5, 60, c.codec}, error);
    ASSERT_TRUE(file) << error;
    EXPECT_EQ(file->frame_width(), int(c.width));
    EXPECT_EQ(file->frame_height(), int(c.height));
    const auto p = picture(10, 5, 90);
    ASSERT_TRUE(file->write_video(p.data(), 10, 5));
    ASSERT_TRUE(file->close(error)) << error;
    const std::vector<screen::Image> pictures = avi::decode_pictures(path);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0].width, c.width);
    EXPECT_EQ(pictures[0].height, c.height);
    if (c.codec == AviCodec::X264) continue;  // lossy
    for (uint32_t y = 0; y < c.height; ++y)
      for (uint32_t x = 0; x < c.width; ++x) {
        EXPECT_EQ(pictures[0].pixel(x, y)[0], y * 16) << x << "," << y;
        EXPECT_EQ(pictures[0].pixel(x, y)[2], x * 16) << x << "," << y;
      }
  }
}

// Writes under a file size limit: the write that passes it fails, and the
// file that is left holds the frames before it, with headers that say so.
TEST(AviFile, AFailedWriteIsCutBackToTheLastCompleteChunk) {
  SKIP_WITHOUT_FFMPEG_TOOLS();
  struct Case {
    const char* name;
    bool fail_on_audio;
  };
  for (const Case& c : {Case{"video", false}, Case{"audio", true}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir / "limited.avi";
    std::string error;
    auto file = AviFile::create(path, {32, 16, 60, AviCodec::Raw}, error);
    ASSERT_TRUE(file) << error;
    const auto frame = picture(32, 16, 50);  // 1536 bytes a frame
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(file->write_video(frame.data(), 32, 16));
    const std::vector<uint8_t> sound(4 * 441, 7);
    ASSERT_TRUE(file->write_audio(sound.data(), sound.size()));
    const uint64_t before = file->bytes_written();

    // Room for part of one more chunk, well short of the next one.
    struct rlimit old_limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = old_limit;
    limit.rlim_cur = rlim_t(before + 600);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    bool wrote;
    if (c.fail_on_audio) {
      const std::vector<uint8_t> more(4 * 4410, 9);
      wrote = file->write_audio(more.data(), more.size());
    } else {
      wrote = file->write_video(frame.data(), 32, 16);
    }
    const bool later = file->write_video(frame.data(), 32, 16);
    const bool closed = file->close(error);
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_FALSE(wrote);
    EXPECT_FALSE(later) << "nothing is written after a failure";
    EXPECT_FALSE(closed);
    EXPECT_NE(error.find("the file ends after video frame 4"), std::string::npos) << error;
    EXPECT_EQ(fs::file_size(path), before);
    const avi::Probe p = avi::probe(path);
    ASSERT_TRUE(p.ok) << p.errors;
    ASSERT_EQ(p.streams.size(), 2u);
    EXPECT_EQ(p.streams[0].nb_frames, 4);
    EXPECT_EQ(p.streams[0].nb_read_frames, 4);
    EXPECT_EQ(p.streams[1].nb_frames, 441);
    std::string decode_errors;
    EXPECT_EQ(avi::decode_pictures(path, &decode_errors).size(), 4u);
    EXPECT_EQ(decode_errors, "");
    EXPECT_EQ(avi::decode_sound(path).size(), 2u * 441);
  }
}

TEST(AviFile, AFileThatCannotBeWrittenIsRefusedAndOnlyItsOwnFileRemoved) {
  TempDir dir;
  std::string error;
  EXPECT_FALSE(AviFile::create(dir / "no/such/dir.avi", {320, 240, 60, AviCodec::Raw}, error));
  EXPECT_NE(error.find("cannot create"), std::string::npos) << error;

  // The device takes the open but no byte: the header fails, and the
  // device, which the capture did not create, stays.
  EXPECT_FALSE(AviFile::create("/dev/full", {320, 240, 60, AviCodec::Raw}, error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(fs::exists("/dev/full"));

  EXPECT_FALSE(AviFile::create(dir / "empty.avi", {0, 0, 60, AviCodec::Raw}, error));
  EXPECT_NE(error.find("no picture"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(dir / "empty.avi"));
}

}  // namespace
