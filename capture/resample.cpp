/*
 * Converts one buffer of game sound per call: samples are widened, split into two channels and
 * interpolated into the output buffer. The output length and the reading step come from the same
 * single-precision ratio, so they agree. No sample is carried into the next call; the member
 * vectors only keep their memory.
 */
#include "capture/resample.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// frequency / 44100 in single precision, as the lengths use it.
float rate_ratio(uint32_t frequency) { return float(double(frequency) / 44100.0); }

}  // namespace

int64_t resampled_length(size_t count, int width, uint32_t frequency) {
  int64_t length;
  switch (width) {
    case 16: length = int64_t(count); break;
    case 4:
    case 8: length = int64_t(count) * 16 / width; break;
    default: return -1;
  }
  if (frequency == 0) return 0;
  // In single precision, as the length and the ratio are taken.
  const float n = float(length) / rate_ratio(frequency);
  // Casting a NaN or infinite float to an integer is undefined, so those give 0. At 22050 Hz the
  // ratio is 0.5, and 400 bytes of 16-bit sound become 800.
  return std::isfinite(n) && n >= 0 ? int64_t(n) : 0;
}

size_t Resampler::run(const uint8_t* in, size_t count, int width, uint32_t frequency) {
  // 1. Widen to 16-bit values.
  switch (width) {
    case 16:
      wide_.resize(count / 2);
      if (!wide_.empty()) std::memcpy(wide_.data(), in, wide_.size() * 2);
      break;
    case 8:
      wide_.resize(count);
      for (size_t i = 0; i < count; ++i) {
        const uint8_t b = in[i];
        wide_[i] = int16_t(uint16_t(int16_t(int8_t(b))) | uint16_t(b << 8));
      }
      break;
    case 4:
      wide_.resize(count * 2);
      for (size_t i = 0; i < count; ++i) {
        for (int half = 0; half < 2; ++half) {
          // Times 17 repeats the nibble, so 0xA gives 0xAA and then 0xAAAA; the low nibble comes
          // out first.
          const uint16_t v = uint16_t(((in[i] >> (4 * half)) & 0xF) * 17);
          wide_[i * 2 + size_t(half)] = int16_t(uint16_t(v | v << 8));
        }
      }
      break;
    default:
      std::printf("[VCR]: resample: Cannot convert sample size from %d to 16 bits\n", width);
      return 0;
  }
  const int64_t length = resampled_length(count, width, frequency);
  if (length <= 0) return 0;

  // 2. Two channels from alternate values.
  first_.resize((wide_.size() + 1) / 2);
  second_.resize(wide_.size() / 2);
  for (size_t i = 0; i < wide_.size(); ++i) (i & 1 ? second_[i / 2] : first_[i / 2]) = wide_[i];

  // 3. Linear interpolation at position j x (frequency / 44100).
  const size_t n = size_t(length);
  // Only whole 4-byte frames are filled below, so with n = 10 the last 2 bytes stay 0.
  out_.assign(n, 0);
  const double step = double(rate_ratio(frequency));
  auto sample = [](const std::vector<int16_t>& x, size_t i, double fraction) -> int16_t {
    if (x.empty()) return 0;
    // Past the end of the input the last value is held.
    if (i >= x.size()) i = x.size() - 1;
    const double a = x[i];
    const double b = i + 1 < x.size() ? x[i + 1] : a;
    return int16_t(std::trunc((1.0 - fraction) * a + fraction * b));
  };
  for (size_t j = 0; j < n / 4; ++j) {
    // Computed from j each time, so rounding errors do not add up over the buffer.
    const double f = double(j) * step;
    const size_t i = size_t(f);
    const double fraction = f - double(i);
    const int16_t v[2] = {sample(first_, i, fraction), sample(second_, i, fraction)};
    std::memcpy(&out_[j * 4], v, 4);
  }
  return n;
}
