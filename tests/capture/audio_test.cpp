// The capture's sound: widening, resampling to 44100 Hz, the A/V clocks and
// the padding that fills a pause.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "capture/audio_capture.h"
#include "capture/resample.h"

namespace {

TEST(Resample, LengthFollowsTheWidthAndTheRate) {
  struct Case {
    size_t count;
    int width;
    uint32_t frequency;
    int64_t length;
  };
  for (const Case& c : {
           Case{4000, 16, 44100, 4000},
           Case{128000, 16, 32000, 176400},  // a second at 32000 Hz is a second at 44100
           Case{100, 8, 44100, 200},
           Case{100, 4, 44100, 400},
           Case{100, 12, 44100, -1},
           Case{100, 16, 0, 0},  // no rate: nothing, rather than a division by zero
       }) {
    SCOPED_TRACE(testing::Message() << c.count << " bytes, " << c.width << " bits, " << c.frequency << " Hz");
    EXPECT_EQ(resampled_length(c.count, c.width, c.frequency), c.length);
  }
}

std::vector<int16_t> frames_of(const Resampler& r, size_t n) {
  std::vector<int16_t> v(n / 2);
  std::memcpy(v.data(), r.output().data(), v.size() * 2);
  return v;
}

// A ramp on each channel comes out as the ramp at the output positions:
// linear interpolation between neighbours, the last input repeated at the
// end.
TEST(Resample, InterpolatesLinearlyAt32000Hz) {
  std::vector<int16_t> in;
  for (int i = 0; i < 320; ++i) {
    in.push_back(int16_t(i * 100));
    in.push_back(int16_t(-i * 100));
  }
  Resampler r;
  const size_t n = r.run(reinterpret_cast<const uint8_t*>(in.data()), in.size() * 2, 16, 32000);
  ASSERT_EQ(n, 1764u);
  const std::vector<int16_t> out = frames_of(r, n);
  const double step = double(float(32000 / 44100.0));
  for (size_t j = 0; j < n / 4; ++j) {
    const double f = double(j) * step;
    const double expected = f < 319 ? 100 * f : 31900;
    EXPECT_NEAR(out[2 * j], std::trunc(expected), 1.0) << j;
    EXPECT_EQ(out[2 * j + 1], -out[2 * j]) << j;
  }
  EXPECT_EQ(out[2 * (n / 4 - 1)], 31900) << "past the input the last value is kept";
}

TEST(Resample, NarrowSamplesAreWidenedAndOtherWidthsDropped) {
  Resampler r;
  const uint8_t bytes8[] = {0x00, 0x40, 0x80, 0xFF};
  ASSERT_EQ(r.run(bytes8, 4, 8, 44100), 8u);
  EXPECT_EQ(frames_of(r, 8), (std::vector<int16_t>{0, 0x4040, -128, -1}));

  const uint8_t bytes4[] = {0x2F, 0x10};  // low nibble first
  ASSERT_EQ(r.run(bytes4, 2, 4, 44100), 8u);
  EXPECT_EQ(frames_of(r, 8), (std::vector<int16_t>{-1, 0x2222, 0, 0x1111}));

  testing::internal::CaptureStdout();
  EXPECT_EQ(r.run(bytes8, 4, 12, 44100), 0u);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "[VCR]: resample: Cannot convert sample size from 12 to 16 bits\n");
}

// RDRAM as the emulator keeps it: one host-order word per console word,
// the left sample in the high half.
struct Rdram {
  std::vector<uint32_t> words;
  explicit Rdram(size_t n) : words(n) {}
  const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(words.data()); }
  size_t size() const { return words.size() * 4; }
};

struct Written {
  std::vector<int16_t> pcm;  // interleaved stereo
  AudioWriter writer() {
    return [this](const uint8_t* p, size_t n) {
      EXPECT_EQ(n % 4, 0u);
      const size_t at = pcm.size();
      pcm.resize(at + n / 2);
      std::memcpy(pcm.data() + at, p, n);
      return true;
    };
  }
};

TEST(AudioCapture, LeftSampleFirstAndWrittenUnchangedAt44100Hz) {
  Rdram ram(8);
  for (uint32_t i = 0; i < 8; ++i) ram.words[i] = (0x1000u + i) << 16 | (0x2000u + i);
  AudioCapture a;
  a.reset();
  a.set_frequency(44100);
  Written w;
  testing::internal::CaptureStdout();
  ASSERT_TRUE(a.add_buffer(ram.bytes(), ram.size(), 0, 32, 60, w.writer()));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "[VCR]: Correcting for A/V desynchronization of +0.000000 frames\n");
  ASSERT_TRUE(a.flush_to_video(60, w.writer()));
  ASSERT_EQ(w.pcm.size(), 16u);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(w.pcm[size_t(2 * i)], 0x1000 + i);
    EXPECT_EQ(w.pcm[size_t(2 * i + 1)], 0x2000 + i);
  }
}

// A game at 32000 Hz making 1600 frames every three pictures: the clocks
// stay within a frame of each other, no wait is reported, and the sound
// written is as long as the pictures.
TEST(AudioCapture, StaysInStepWithTheVideoAt32000Hz) {
  Rdram ram(600);
  for (size_t i = 0; i < ram.words.size(); ++i) ram.words[i] = uint32_t(i * 7) << 16 | uint32_t(i * 3);
  AudioCapture a;
  a.reset();
  a.set_frequency(32000);
  Written w;
  const uint32_t frames[3] = {532, 534, 534};
  testing::internal::CaptureStdout();
  for (int v = 0; v < 120; ++v) {
    a.video_frame_written();
    ASSERT_TRUE(a.add_buffer(ram.bytes(), ram.size(), 0, frames[v % 3] * 4, 60, w.writer()));
    const float d = a.video_clock() - a.audio_clock();
    EXPECT_GE(d, -1.01f) << v;
    EXPECT_LE(d, 0.0f) << v;
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find("Waiting"), std::string::npos);
  ASSERT_TRUE(a.flush_to_video(60, w.writer()));
  // 120 pictures plus the one frame of padding before the first buffer.
  EXPECT_NEAR(double(w.pcm.size() / 2), 121 * 44100.0 / 60, 44100.0 / 60 * 0.01);
}

// A pause in the sound: the next buffer comes after the last sample
// repeated for as long as the pictures ran ahead.
TEST(AudioCapture, APauseIsFilledWithTheLastSample) {
  Rdram ram(400);
  for (size_t i = 0; i < ram.words.size(); ++i) ram.words[i] = uint32_t(i) << 16 | uint32_t(i + 1000);
  ram.words.back() = 0x01234567;
  AudioCapture a;
  a.reset();
  a.set_frequency(48000);  // 800 frames a picture
  Written w;
  testing::internal::CaptureStdout();
  ASSERT_TRUE(a.add_buffer(ram.bytes(), ram.size(), 0, 400 * 4, 60, w.writer()));
  EXPECT_FLOAT_EQ(a.audio_clock(), 0.5f);
  for (int v = 0; v < 15; ++v) a.video_frame_written();
  ASSERT_TRUE(a.add_buffer(ram.bytes(), ram.size(), 0, 8 * 4, 60, w.writer()));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("[VCR]: Correcting for A/V desynchronization of +14.500000 frames\n"), std::string::npos);
  // 14.5 pictures' worth (11600 frames) of padding, then the 8 frames.
  EXPECT_FLOAT_EQ(a.audio_clock(), 0.5f + 14.5f + 0.01f);
  ASSERT_TRUE(a.flush_to_video(60, w.writer()));
  size_t run = 0, best = 0, best_end = 0;
  for (size_t i = 0; i < w.pcm.size() / 2; ++i) {
    run = (w.pcm[2 * i] == 0x0123 && w.pcm[2 * i + 1] == 0x4567) ? run + 1 : 0;
    if (run > best) best = run, best_end = i;
  }
  const double ratio = 44100.0 / 48000.0;
  EXPECT_NEAR(double(best), 11600 * ratio, 3);
  EXPECT_NEAR(double(best_end - best + 1), 400 * ratio, 3) << "the padding follows the first buffer";
}

// Sound running ahead of the pictures is reported and kept, never dropped.
TEST(AudioCapture, SoundAheadOfThePicturesIsKept) {
  Rdram ram(800);
  AudioCapture a;
  a.reset();
  a.set_frequency(48000);
  Written w;
  testing::internal::CaptureStdout();
  for (int i = 0; i < 12; ++i) ASSERT_TRUE(a.add_buffer(ram.bytes(), ram.size(), 0, 800 * 4, 60, w.writer()));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("[VCR]: Waiting from A/V desynchronization of -10.000000 frames\n"), std::string::npos);
  EXPECT_EQ(out.find("-9.000000"), std::string::npos) << "no wait reported before -10";
  EXPECT_FLOAT_EQ(a.audio_clock(), 12.0f);
}

// A buffer that runs past the end of RDRAM is taken up to the end; one
// longer than half a second is not captured, but its last sample is kept
// for the padding.
TEST(AudioCapture, BuffersAreClippedToRdramAndLongOnesSkipped) {
  Rdram ram(16);
  for (uint32_t i = 0; i < 16; ++i) ram.words[i] = i << 16 | i;
  AudioCapture a;
  a.reset();
  a.set_frequency(44100);
  Written w;
  testing::internal::CaptureStdout();
  ASSERT_TRUE(a.add_buffer(ram.bytes(), ram.size(), 48, 64, 60, w.writer()));
  EXPECT_EQ(a.buffered(), 16u);
  ASSERT_TRUE(a.add_buffer(ram.bytes(), ram.size(), ram.size(), 64, 60, w.writer()));
  EXPECT_EQ(a.buffered(), 16u) << "a buffer wholly outside RDRAM adds nothing";

  Rdram big(30000);
  big.words.back() = 0x7777AAAA;
  a.set_frequency(8000);  // half a second is 16000 bytes
  ASSERT_TRUE(a.add_buffer(big.bytes(), big.size(), 0, 120000, 60, w.writer()));
  EXPECT_EQ(a.buffered(), 16u) << "too long to capture";
  a.set_frequency(44100);
  for (int v = 0; v < 2; ++v) a.video_frame_written();
  ASSERT_TRUE(a.flush_to_video(60, w.writer()));
  testing::internal::GetCapturedStdout();
  ASSERT_GE(w.pcm.size(), 8u);
  EXPECT_EQ(w.pcm[0], 12);
  EXPECT_EQ(w.pcm[6], 15);
  EXPECT_EQ(w.pcm.back(), int16_t(0xAAAA)) << "the padding repeats the skipped buffer's last sample";
  EXPECT_EQ(w.pcm[w.pcm.size() - 2], 0x7777);
}

}  // namespace
