#include "capture/audio_capture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The buffer is flushed at about a quarter second, when the rule of 8
// allows it; past this it is flushed whatever the rule says, so a run of
// unlucky lengths cannot make it grow without end.
constexpr size_t kHoldLimit = 8 * 88200;

// d x frequency / fps sample frames, truncated toward zero; 0 for values
// that are not finite or not positive.
uint64_t padding_frames(float d, uint32_t frequency, int fps) {
  const double frames = double(d) * double(frequency) / double(fps);
  if (!std::isfinite(frames) || frames <= 0) return 0;
  return frames >= 1e15 ? uint64_t(1e15) : uint64_t(frames);
}

}  // namespace

void AudioCapture::reset() {
  buffer_.clear();
  fill_.clear();
  std::memset(last_sample_, 0, sizeof last_sample_);
  video_clock_ = 0;
  audio_clock_ = 0;
}

bool AudioCapture::flush_rule_allows() const {
  const int64_t n = resampled_length(buffer_.size(), width_, frequency_);
  return n >= 0 && n % 8 == 0;
}

bool AudioCapture::append(const uint8_t* bytes, size_t k, int fps, const AudioWriter& write) {
  bool ok = true;
  if (buffer_.size() + k > frequency_ && flush_rule_allows()) ok = flush(write);
  else if (buffer_.size() + k > kHoldLimit) ok = flush(write);
  buffer_.insert(buffer_.end(), bytes, bytes + k);
  if (frequency_) audio_clock_ += float(fps) * float(k / 4) / float(frequency_);
  return ok;
}

bool AudioCapture::flush(const AudioWriter& write) { return flush(write, true); }

bool AudioCapture::flush(const AudioWriter& write, bool whole_frames) {
  const size_t n = resampler_.run(buffer_.data(), buffer_.size(), width_, frequency_);
  buffer_.clear();
  if (n == 0) return true;
  if (whole_frames && n % 4 != 0) {
    std::printf("[VCR]: Warning: Possible stereo sound error detected.\n");
    std::fprintf(stderr, "[VCR]: Warning: Possible stereo sound error detected.\n");
  }
  return write(resampler_.output().data(), n / 4 * 4);
}

bool AudioCapture::flush_to_video(int fps, const AudioWriter& write) {
  const bool valid = frequency_ != 0 && !(frequency_ & 0x40000000u);
  if (!valid) {
    buffer_.clear();
    return true;
  }
  // The sound is made as long as the pictures, and all of it is written.
  bool ok = true;
  const float d = video_clock_ - audio_clock_;
  if (d > 0) ok = pad(d, fps, write);
  // Whatever the rule of 8 says: a partial last frame is simply dropped.
  return flush(write, false) && ok;
}

bool AudioCapture::pad(float d, int fps, const AudioWriter& write) {
  bool ok = true;
  const uint64_t w = uint64_t(frequency_) * 2;  // half a second of stereo bytes
  uint64_t p = 4 * padding_frames(d, frequency_, fps);
  if (p == 0) return ok;
  fill_.resize(size_t(std::min(p, w)));
  for (size_t i = 0; i + 4 <= fill_.size(); i += 4) std::memcpy(&fill_[i], last_sample_, 4);
  while (p > w) {
    ok = append(fill_.data(), size_t(w), fps, write) && ok;
    p -= w;
  }
  if (p > 0) ok = append(fill_.data(), size_t(p), fps, write) && ok;
  return ok;
}

bool AudioCapture::add_buffer(const uint8_t* rdram, size_t rdram_bytes, uint32_t offset, uint32_t len,
                              int fps, const AudioWriter& write) {
  bool ok = true;
  const uint64_t w = uint64_t(frequency_) * 2;  // half a second of stereo bytes
  const float d = video_clock_ - audio_clock_;
  if (d >= 0) {
    std::printf("[VCR]: Correcting for A/V desynchronization of %+f frames\n", double(d));
    ok = pad(d, fps, write);
  } else if (d <= -10) {
    std::printf("[VCR]: Waiting from A/V desynchronization of %+f frames\n", double(d));
  }

  // The part of the buffer inside RDRAM, as 16-bit stereo frames with the
  // console's first (left) sample first.
  if (offset >= rdram_bytes) return ok;
  const size_t length = std::min<size_t>(len, rdram_bytes - offset) / 4 * 4;
  if (length == 0) return ok;
  std::vector<uint8_t>& frames = fill_;
  frames.resize(length);
  for (size_t i = 0; i < length; i += 4) {
    uint32_t word;
    std::memcpy(&word, rdram + offset + i, 4);
    const uint16_t v[2] = {uint16_t(word >> 16), uint16_t(word)};
    std::memcpy(&frames[i], v, 4);
  }
  if (len <= w) ok = append(frames.data(), length, fps, write) && ok;
  std::memcpy(last_sample_, &frames[length - 4], 4);
  return ok;
}
