// AVI capture through the program: the capture test ROM draws a known
// picture per VI and plays a known two-tone sound with a pause; the files
// are checked with FFmpeg's own tools.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "av_pictures.h"
#include "avi_probe.h"
#include "capture/avi_file.h"
#include "paths.h"
#include "run_program.h"
#include "screen_compare.h"
#include "temp_dir.h"
#include "tests/roms/capture/av_picture.h"

namespace fs = std::filesystem;

namespace {

std::string rom(const std::string& name) { return testpaths::built_roms() + "/" + name + ".z64"; }

// Mean distance in samples between sign changes of one channel.
double half_period(const std::vector<int16_t>& stereo, size_t channel, size_t from, size_t to) {
  std::vector<size_t> changes;
  for (size_t i = from + 1; i < to; ++i)
    if ((stereo[2 * i + channel] >= 0) != (stereo[2 * (i - 1) + channel] >= 0)) changes.push_back(i);
  if (changes.size() < 2) return 0;
  return double(changes.back() - changes.front()) / double(changes.size() - 1);
}

// The longest run of identical stereo frames.
size_t longest_constant_run(const std::vector<int16_t>& stereo) {
  size_t best = 0, run = 0;
  for (size_t i = 1; i < stereo.size() / 2; ++i) {
    run = (stereo[2 * i] == stereo[2 * i - 2] && stereo[2 * i + 1] == stereo[2 * i - 1]) ? run + 1 : 0;
    best = std::max(best, run);
  }
  return best + 1;
}

// The VI the batch capture started at, from its "[VCR]: Capturing from VI"
// line; 0 when there is none.
uint32_t started_at(const std::string& out) {
  const std::string key = "[VCR]: Capturing from VI ";
  const size_t at = out.find(key);
  return at == std::string::npos ? 0 : uint32_t(std::strtoul(out.c_str() + at + key.size(), nullptr, 10));
}

class Capture : public ::testing::Test {
 protected:
  void SetUp() override { SKIP_WITHOUT_FFMPEG_TOOLS(); }
  ProgramResult run(std::vector<std::string> args) {
    return run_tarvane(args, {{"TARVANE_PROGRAM_DIR", scratch.path()}});
  }
  TempDir scratch;
};

TEST_F(Capture, RawCaptureHoldsEveryViPictureAndTheToneInStep) {
  const std::string file = scratch / "run.avi", shot = scratch / "last.png";
  const ProgramResult r = run({"--headless", "--frames", "90", "--avi", file, "--screenshot", shot, rom("capture_av")});
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_NE(r.err.find("ReadScreen is implemented by this graphics plugin."), std::string::npos);
  EXPECT_NE(r.out.find("[VCR]: Starting capture..."), std::string::npos);
  EXPECT_NE(r.out.find("[VCR]: Correcting for A/V desynchronization of +"), std::string::npos);
  EXPECT_NE(r.out.find("[VCR]: Finished AVI capture.\n[VCR]: Capture finished.\n"), std::string::npos);
  // The capture starts at the first VI that shows a picture (the ROM sets
  // the VI up after the first VI) and has a frame for every VI from there.
  const uint32_t start = started_at(r.out);
  ASSERT_GE(start, 1u);
  ASSERT_LE(start, 3u);
  const uint32_t frames = 90 - start + 1;

  const avi::Probe p = avi::probe(file);
  ASSERT_TRUE(p.ok) << p.errors;
  ASSERT_EQ(p.streams.size(), 2u);
  const avi::Stream& v = p.streams[0];
  EXPECT_EQ(v.codec_type, "video");
  EXPECT_EQ(v.codec_name, "rawvideo");
  EXPECT_EQ(v.pix_fmt, "bgr24");
  EXPECT_EQ(v.r_frame_rate, "60/1");
  EXPECT_EQ(v.nb_frames, frames) << "one frame per VI";
  EXPECT_EQ(v.nb_read_frames, frames);
  const avi::Stream& a = p.streams[1];
  EXPECT_EQ(a.codec_type, "audio");
  EXPECT_EQ(a.codec_name, "pcm_s16le");
  EXPECT_EQ(a.sample_rate, 44100);
  EXPECT_EQ(a.channels, 2);
  EXPECT_EQ(a.bits_per_sample, 16);

  // Pictures: the right way up, each VI's own, the last one the screenshot.
  const std::vector<screen::Image> pictures = avi::decode_pictures(file);
  ASSERT_EQ(pictures.size(), frames);
  avrom::check_pictures(pictures, 2);
  const auto screenshot = screen::read_png(shot);
  ASSERT_TRUE(screenshot);
  EXPECT_EQ(screen::count_differing_pixels(pictures.back(), *screenshot), 0u);

  // Sound: as long as the pictures within a frame; left the 64-frame wave,
  // right the 128-frame one, both resampled from 32006 Hz; the pause filled
  // with the last sample.
  std::string errors;
  const std::vector<int16_t> sound = avi::decode_sound(file, &errors);
  EXPECT_EQ(errors, "");
  const double seconds = double(sound.size() / 2) / 44100.0;
  EXPECT_NEAR(seconds, frames / 60.0, 1.0 / 60.0);
  const double ratio = 44100.0 / 32006.0;
  const size_t from = 44100 / 60 * 5, to = 44100 / 60 * 25;  // pictures 5 to 25, before the pause
  EXPECT_NEAR(half_period(sound, 0, from, to), 32 * ratio, 0.5);
  EXPECT_NEAR(half_period(sound, 1, from, to), 64 * ratio, 0.5);
  int16_t left_max = 0, right_max = 0;
  for (size_t i = from; i < to; ++i) {
    left_max = std::max<int16_t>(left_max, int16_t(std::abs(sound[2 * i])));
    right_max = std::max<int16_t>(right_max, int16_t(std::abs(sound[2 * i + 1])));
  }
  EXPECT_EQ(left_max, 8192);
  EXPECT_EQ(right_max, 4096);
  const size_t pause = longest_constant_run(sound);
  const size_t frame = 44100 / 60;
  EXPECT_GE(pause, (AV_SILENT_TO - AV_SILENT_FROM - 1) * frame);
  EXPECT_LE(pause, (AV_SILENT_TO - AV_SILENT_FROM + 1) * frame);
}

// The rate comes from the country code; an unknown one warns and takes 60.
TEST_F(Capture, FrameRateFollowsTheCountryCode) {
  struct Case {
    const char* rom;
    const char* rate;
    bool warned;
  };
  for (const Case& c : {Case{"capture_av", "60/1", false}, Case{"capture_av_pal", "50/1", false},
                        Case{"capture_av_unknown", "60/1", true}}) {
    SCOPED_TRACE(c.rom);
    const std::string file = scratch / (std::string(c.rom) + ".avi");
    const ProgramResult r = run({"--headless", "--frames", "12", "--avi", file, rom(c.rom)});
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    const bool warned =
        r.out.find("Warning: [VCR]: Warning - unknown country code, using 60 FPS for video.") != std::string::npos;
    EXPECT_EQ(warned, c.warned) << r.out;
    const avi::Probe p = avi::probe(file);
    ASSERT_TRUE(p.ok) << p.errors;
    ASSERT_FALSE(p.streams.empty());
    EXPECT_EQ(p.streams[0].r_frame_rate, c.rate);
    EXPECT_EQ(p.streams[0].nb_read_frames, 12 - started_at(r.out) + 1);
  }
}

TEST_F(Capture, LosslessFfv1GivesTheSamePictures) {
  const std::string file = scratch / "lossless";  // ".avi" is appended
  const ProgramResult r = run({"--headless", "--frames", "20", "--avi", file, "--avi-codec", "ffv1", rom("capture_av")});
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  const avi::Probe p = avi::probe(file + ".avi");
  ASSERT_TRUE(p.ok) << p.errors;
  ASSERT_EQ(p.streams.size(), 2u);
  EXPECT_EQ(p.streams[0].codec_name, "ffv1");
  const int64_t frames = 20 - started_at(r.out) + 1;
  EXPECT_EQ(p.streams[0].nb_read_frames, frames);
  const std::vector<screen::Image> pictures = avi::decode_pictures(file + ".avi");
  ASSERT_EQ(int64_t(pictures.size()), frames);
  avrom::check_pictures(pictures, 2);
}

TEST_F(Capture, X264WritesOnlyKeyFrames) {
  if (!avi_codec_available(AviCodec::X264)) GTEST_SKIP() << "this FFmpeg build has no x264";
  const std::string file = scratch / "h264.avi";
  const ProgramResult r = run({"--headless", "--frames", "15", "--avi", file, "--avi-codec", "x264", rom("capture_av")});
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  const avi::Probe p = avi::probe(file);
  ASSERT_TRUE(p.ok) << p.errors;
  ASSERT_EQ(p.streams.size(), 2u);
  EXPECT_EQ(p.streams[0].codec_name, "h264");
  const int64_t frames = 15 - started_at(r.out) + 1;
  EXPECT_EQ(p.streams[0].nb_read_frames, frames);
  const std::vector<std::string> types = avi::picture_types(file);
  ASSERT_EQ(int64_t(types.size()), frames);
  for (const std::string& t : types) EXPECT_EQ(t.substr(0, 3), "1,I") << t;
}

// A small split size: the capture goes on in runA.avi, runB.avi ..., each
// a file of its own that plays, the pictures going on across them.
TEST_F(Capture, SplitFilesFollowTheNameSequenceAndEachPlays) {
  const std::string base = scratch / "split.avi";
  const ProgramResult r = run({"--headless", "--frames", "40", "--avi", base, "--avi-split", "2000000", rom("capture_av")});
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  std::vector<std::string> parts;
  for (const char* name : {"split.avi", "splitA.avi", "splitB.avi", "splitC.avi", "splitD.avi", "splitE.avi"})
    if (fs::exists(scratch / name)) parts.push_back(scratch / name);
  ASSERT_GE(parts.size(), 3u) << "a 230 KB picture per VI splits 40 VIs at 2 MB";
  EXPECT_EQ(parts.size(), 5u);
  std::vector<screen::Image> all;
  for (const std::string& part : parts) {
    SCOPED_TRACE(part);
    EXPECT_LE(fs::file_size(part), 2000000u + 2 * 240u * 1024u);
    const avi::Probe p = avi::probe(part);
    ASSERT_TRUE(p.ok) << p.errors;
    ASSERT_EQ(p.streams.size(), 2u);
    EXPECT_EQ(p.streams[0].nb_frames, p.streams[0].nb_read_frames);
    const std::vector<screen::Image> pictures = avi::decode_pictures(part);
    EXPECT_EQ(int64_t(pictures.size()), p.streams[0].nb_read_frames);
    // Each part's sound ends with its pictures (the sound held at the
    // split goes into the part it belongs to).
    const double sound = double(avi::decode_sound(part).size() / 2) / 44100.0;
    EXPECT_NEAR(sound, double(pictures.size()) / 60.0, 1.0 / 60.0);
    all.insert(all.end(), pictures.begin(), pictures.end());
  }
  EXPECT_EQ(int64_t(all.size()), 40 - int64_t(started_at(r.out)) + 1);
  avrom::check_pictures(all, 2);
}

// A file size limit makes a write fail part way: the capture stops with
// the message, the run ends with status 1, and the file is valid up to its
// last complete frame.
TEST_F(Capture, FailedWriteLeavesAFileValidUpToItsLastCompleteFrame) {
  const std::string file = scratch / "full.avi";
  std::vector<std::string> args = {"-c", "ulimit -f 4096; trap '' XFSZ; exec \"$0\" \"$@\"",
                                   testpaths::bin_dir() + "/tarvane", "--headless", "--frames", "60",
                                   "--avi", file, rom("capture_av")};
  const ProgramResult r = run_program("/bin/sh", args, {{"TARVANE_PROGRAM_DIR", scratch.path()},
                                                        {"SDL_AUDIODRIVER", "dummy"}});
  EXPECT_EQ(r.exit_status, 1) << r.out << r.err;
  const bool video = r.err.find("Error: Video codec failure!\nA call to addVideoFrame() (AVIStreamWrite) failed.\n"
                                "Perhaps you ran out of memory?") != std::string::npos;
  const bool audio = r.err.find("Error: Audio output failure!\nA call to addAudioData() (AVIStreamWrite) failed.\n"
                                "Perhaps you ran out of memory?") != std::string::npos;
  EXPECT_TRUE(video || audio) << r.err;
  const avi::Probe p = avi::probe(file);
  ASSERT_TRUE(p.ok) << p.errors;
  ASSERT_EQ(p.streams.size(), 2u);
  EXPECT_GE(p.streams[0].nb_read_frames, 5);
  EXPECT_LT(p.streams[0].nb_read_frames, 60);
  EXPECT_EQ(p.streams[0].nb_frames, p.streams[0].nb_read_frames) << "the headers count what is there";
  std::string errors;
  const std::vector<screen::Image> pictures = avi::decode_pictures(file, &errors);
  EXPECT_EQ(errors, "");
  EXPECT_EQ(int64_t(pictures.size()), p.streams[0].nb_read_frames);
  avrom::check_pictures(pictures, 2);
}

// A movie encoded in batch: the capture of a recording and of its playback
// start once the movie runs (after its power-on reset) and hold the same
// pictures; the playback's last frame is its screenshot.
TEST_F(Capture, RecordingAndPlaybackOfAMovieCaptureTheSamePictures) {
  const std::string script = scratch.write("input.txt", "0 0\n5 00000080\n12 00500000\n25 00000001\n");
  const std::string movie = scratch / "run.rzq";
  const ProgramResult rec = run({"--headless", "--frames", "40", "--input-script", script, "--record", movie,
                                 "--avi", scratch / "rec.avi", rom("demo")});
  ASSERT_EQ(rec.exit_status, 0) << rec.out << rec.err;
  const std::string shot = scratch / "last.png";
  const ProgramResult play =
      run({"--headless", "--play", movie, "--avi", scratch / "play.avi", "--screenshot", shot, rom("demo")});
  ASSERT_EQ(play.exit_status, 0) << play.out << play.err;
  EXPECT_NE(play.out.find("[VCR]: Starting capture..."), std::string::npos);
  EXPECT_EQ(play.out.find("[VCR]: Finished AVI capture.\n[VCR]: Capture finished.\n"),
            play.out.rfind("[VCR]: Finished AVI capture.\n[VCR]: Capture finished.\n"))
      << "one capture, not stopped by the movie's start";

  const std::vector<screen::Image> recorded = avi::decode_pictures(scratch / "rec.avi");
  const std::vector<screen::Image> played = avi::decode_pictures(scratch / "play.avi");
  // A frame for every VI of the movie's run from the one the capture
  // started at, none from before the reset.
  const uint32_t start = started_at(rec.out);
  ASSERT_GE(start, 1u);
  ASSERT_EQ(recorded.size(), 40 - start + 1);
  ASSERT_EQ(played.size(), recorded.size());
  for (size_t i = 0; i < played.size(); ++i)
    ASSERT_EQ(screen::count_differing_pixels(played[i], recorded[i]), 0u) << "frame " << i;
  EXPECT_NE(screen::count_differing_pixels(played.front(), played.back()), 0u) << "the input moved the picture";
  const auto screenshot = screen::read_png(shot);
  ASSERT_TRUE(screenshot);
  EXPECT_EQ(screen::count_differing_pixels(played.back(), *screenshot), 0u);
}

TEST_F(Capture, ACaptureThatCannotStartEndsTheRunWithStatus1) {
  const std::string file = scratch / "missing-dir/x.avi";
  const ProgramResult r = run({"--headless", "--timeout", "60", "--avi", file, rom("capture_av")});
  EXPECT_EQ(r.exit_status, 1) << r.out << r.err;
  EXPECT_NE(r.err.find("Error: Couldn't start capturing."), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("cannot create " + file), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(file));
}

}  // namespace
