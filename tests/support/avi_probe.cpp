/*
 * Runs ffprobe and ffmpeg on a file and turns their output into values that tests can compare.
 * probe() parses the text report into streams, and decode_pictures() relies on it for the picture
 * size, because raw video carries none. Decoded data goes through a scratch file and is read back
 * whole. Without the tools the functions return empty results.
 */
#include "avi_probe.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <sstream>

#include "run_program.h"
#include "temp_dir.h"

namespace avi {

namespace {

// Searches PATH the way a shell does: an empty entry means the current directory. With PATH unset,
// /usr/bin and /bin are tried.
std::optional<std::string> find_tool(const char* name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const std::string p = (dir.empty() ? std::string(".") : dir) + "/" + name;
    if (access(p.c_str(), X_OK) == 0) return p;
  }
  return std::nullopt;
}

// The search runs once, on first use, so a later change of PATH has no effect.
const std::optional<std::string>& ffprobe() {
  static const std::optional<std::string> p = find_tool("ffprobe");
  return p;
}
const std::optional<std::string>& ffmpeg() {
  static const std::optional<std::string> p = find_tool("ffmpeg");
  return p;
}

// Gives -1 unless the whole text is a decimal number, so both "N/A" and an empty value count as
// unknown.
int64_t number(const std::string& v) {
  char* end = nullptr;
  const long long n = std::strtoll(v.c_str(), &end, 10);
  return end && *end == 0 && !v.empty() ? int64_t(n) : -1;
}

}  // namespace

bool tools_present() { return ffprobe() && ffmpeg(); }

Probe probe(const std::string& path) {
  Probe p;
  if (!ffprobe()) return p;
  // -count_frames makes ffprobe go through the whole stream, which nb_read_frames needs, and -v
  // error keeps everything but errors off standard error.
  const ProgramResult r = run_program(
      *ffprobe(), {"-v", "error", "-count_frames", "-show_entries",
                   "stream=codec_type,codec_name,width,height,pix_fmt,r_frame_rate,sample_rate,"
                   "channels,bits_per_sample,nb_frames,nb_read_frames",
                   "-of", "default=noprint_wrappers=0", path});
  p.errors = r.err;
  // Damage can be reported with exit status 0, so the error text has to be empty as well.
  p.ok = r.exit_status == 0 && r.err.empty();
  std::stringstream lines(r.out);
  std::string line;
  while (std::getline(lines, line)) {
    // Each stream's lines stand between [STREAM] and [/STREAM], and the opening one starts a new
    // record for the values that follow.
    if (line == "[STREAM]") {
      p.streams.emplace_back();
      continue;
    }
    const size_t eq = line.find('=');
    // This skips the closing line, which has no '=', and makes sure that back() below has a record
    // to return.
    if (eq == std::string::npos || p.streams.empty()) continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    Stream& s = p.streams.back();
    if (key == "codec_type") s.codec_type = value;
    else if (key == "codec_name") s.codec_name = value;
    else if (key == "r_frame_rate") s.r_frame_rate = value;
    else if (key == "pix_fmt") s.pix_fmt = value;
    else if (key == "width") s.width = int(number(value));
    else if (key == "height") s.height = int(number(value));
    else if (key == "sample_rate") s.sample_rate = int(number(value));
    else if (key == "channels") s.channels = int(number(value));
    else if (key == "bits_per_sample") s.bits_per_sample = int(number(value));
    else if (key == "nb_frames") s.nb_frames = number(value);
    else if (key == "nb_read_frames") s.nb_read_frames = number(value);
  }
  return p;
}

std::vector<screen::Image> decode_pictures(const std::string& path, std::string* errors) {
  std::vector<screen::Image> pictures;
  const Probe p = probe(path);
  // Only stream 0 is looked at, so a file with its sound first yields no pictures.
  if (p.streams.empty() || p.streams[0].codec_type != "video" || !ffmpeg()) return pictures;
  const uint32_t w = uint32_t(p.streams[0].width), h = uint32_t(p.streams[0].height);
  TempDir scratch;
  const std::string raw = scratch / "pictures.rgb";
  const ProgramResult r = run_program(
      *ffmpeg(), {"-v", "error", "-i", path, "-map", "0:v:0", "-f", "rawvideo", "-pix_fmt", "rgb24", raw});
  if (errors) *errors = r.err;
  const std::vector<uint8_t> bytes = read_bytes(raw);
  const size_t size = size_t(w) * h * 3;
  // A picture takes width * height * 3 bytes, 921600 for 640x480. An incomplete one at the end is
  // dropped, and a size of 0 skips the loop, which would otherwise never advance.
  for (size_t at = 0; size && at + size <= bytes.size(); at += size) {
    screen::Image image(w, h);
    std::memcpy(image.rgb.data(), bytes.data() + at, size);
    pictures.push_back(std::move(image));
  }
  return pictures;
}

std::vector<int16_t> decode_sound(const std::string& path, std::string* errors) {
  std::vector<int16_t> samples;
  if (!ffmpeg()) return samples;
  TempDir scratch;
  const std::string raw = scratch / "sound.pcm";
  // No sample rate or channel count is asked for, so both stay as they are in the file.
  const ProgramResult r = run_program(
      *ffmpeg(), {"-v", "error", "-i", path, "-map", "0:a:0", "-f", "s16le", "-acodec", "pcm_s16le", raw});
  if (errors) *errors = r.err;
  const std::vector<uint8_t> bytes = read_bytes(raw);
  // An odd last byte is dropped. The copy below keeps the byte order, so the samples come out
  // right on a little-endian machine.
  samples.resize(bytes.size() / 2);
  if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

std::vector<std::string> picture_types(const std::string& path) {
  std::vector<std::string> types;
  if (!ffprobe()) return types;
  // csv=p=0 leaves out the section name, so a line holds just the two fields, such as "1,I" for a
  // key frame.
  const ProgramResult r =
      run_program(*ffprobe(), {"-v", "error", "-select_streams", "v:0", "-show_entries",
                               "frame=key_frame,pict_type", "-of", "csv=p=0", path});
  std::stringstream lines(r.out);
  std::string line;
  while (std::getline(lines, line))
    if (!line.empty()) types.push_back(line);
  return types;
}

}  // namespace avi
