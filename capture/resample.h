// The game's sound converted to the capture's 16-bit stereo at 44100 Hz:
// samples of 4, 8 or 16 bits widened to 16, the two channels taken from
// alternate values, and linear interpolation between neighbouring input
// frames.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Output bytes for `count` input bytes of `width`-bit samples at
// `frequency` Hz: the input's length in 16-bit bytes (count, or count x 16
// / width for 4 and 8 bits) divided by frequency / 44100 in single
// precision, truncated. -1 for any other width; 0 for a frequency of 0.
int64_t resampled_length(size_t count, int width, uint32_t frequency);

class Resampler {
 public:
  // Resamples `count` bytes into output(); returns the output length in
  // bytes (resampled_length), 0 when the width is not 4, 8 or 16 (with the
  // "[VCR]: resample: ..." message) or nothing comes out. Output frames
  // hold the first channel's value first.
  size_t run(const uint8_t* in, size_t count, int width, uint32_t frequency);
  const std::vector<uint8_t>& output() const { return out_; }

 private:
  // Kept between calls and grown as needed.
  std::vector<int16_t> wide_, first_, second_;
  std::vector<uint8_t> out_;
};
