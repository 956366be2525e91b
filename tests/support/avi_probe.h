// Looking into AVI files with FFmpeg's own tools (Debian's ffmpeg
// package): the stream layout as ffprobe reports it, and the decoded
// pictures and sound. Tests skip themselves when the tools are absent.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "screen_compare.h"

namespace avi {

// Full path of ffprobe and ffmpeg when both are installed.
bool tools_present();
#define SKIP_WITHOUT_FFMPEG_TOOLS()                                              \
  do {                                                                           \
    if (!avi::tools_present()) GTEST_SKIP() << "ffprobe/ffmpeg not installed"; \
  } while (0)

struct Stream {
  std::string codec_type, codec_name, r_frame_rate, pix_fmt;
  int width = 0, height = 0, sample_rate = 0, channels = 0, bits_per_sample = 0;
  int64_t nb_frames = -1;       // from the headers ("N/A": -1)
  int64_t nb_read_frames = -1;  // counted by decoding
};

struct Probe {
  bool ok = false;   // ffprobe exited 0 with no error output
  std::string errors;
  std::vector<Stream> streams;
};
Probe probe(const std::string& path);

// Every decoded picture as RGB, top row first.
std::vector<screen::Image> decode_pictures(const std::string& path, std::string* errors = nullptr);
// The decoded sound as interleaved 16-bit stereo at its own rate.
std::vector<int16_t> decode_sound(const std::string& path, std::string* errors = nullptr);
// Key-frame flags and picture types ("I", "P", ...) of the video frames.
std::vector<std::string> picture_types(const std::string& path);

}  // namespace avi
