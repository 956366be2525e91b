// The sound side of a capture: the game's audio buffers gathered into an
// accumulation buffer and written resampled in blocks of about a quarter
// second, and the two clocks that keep the sound in step with the pictures.
// When the sound falls behind the pictures (the game stopped producing
// sound), the next buffer is preceded by repetitions of the last sample
// that bring the audio clock up to the video clock.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "capture/resample.h"

// Writes resampled frames (4 bytes each) to the file; false on failure.
using AudioWriter = std::function<bool(const uint8_t* pcm, size_t bytes)>;

class AudioCapture {
 public:
  // A new capture: empty buffers, a silent last sample, both clocks 0.
  void reset();

  // The game's rate; 0 until the DAC rate is set (nothing is captured).
  void set_frequency(uint32_t hz) { frequency_ = hz; }
  uint32_t frequency() const { return frequency_; }
  // Bits per sample: the bit-rate register + 1.
  void set_width(int bits) { width_ = bits; }
  int width() const { return width_; }

  // One audio buffer of `len` bytes at RDRAM offset `offset` (8-byte
  // aligned, inside the `rdram_bytes` of RDRAM; RDRAM words in host order,
  // the first sample of each word in its high half). Pads first when the
  // audio clock is behind, then appends the buffer when it holds at most
  // half a second. False when a flush could not be written.
  bool add_buffer(const uint8_t* rdram, size_t rdram_bytes, uint32_t offset, uint32_t len, int fps,
                  const AudioWriter& write);

  // Appends k bytes of 16-bit stereo frames (flushing first when the
  // buffer is full enough), advancing the audio clock.
  bool append(const uint8_t* bytes, size_t k, int fps, const AudioWriter& write);
  // Resamples and writes the buffer, which becomes empty.
  bool flush(const AudioWriter& write);
  // At the end of a file (a split or the end of the capture), when the
  // rate is valid: pads the sound up to the video clock with the last
  // sample and writes all that is held, so the file's sound is as long as
  // its pictures.
  bool flush_to_video(int fps, const AudioWriter& write);

  void video_frame_written() { video_clock_ += 1.0f; }
  float video_clock() const { return video_clock_; }
  float audio_clock() const { return audio_clock_; }
  size_t buffered() const { return buffer_.size(); }

 private:
  bool flush_rule_allows() const;
  // whole_frames: the rule of 8 held, so a length that is not whole frames
  // is reported.
  bool flush(const AudioWriter& write, bool whole_frames);
  // Appends d frames' worth of the last sample (d x frequency / fps).
  bool pad(float d, int fps, const AudioWriter& write);

  uint32_t frequency_ = 0;
  int width_ = 16;
  float video_clock_ = 0;
  float audio_clock_ = 0;
  std::vector<uint8_t> buffer_;  // accumulation buffer
  std::vector<uint8_t> fill_;    // repetitions of the last sample
  uint8_t last_sample_[4] = {};
  Resampler resampler_;
};
