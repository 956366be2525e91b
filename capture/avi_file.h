// One AVI file of a capture, written with FFmpeg's AVI muxer: a video
// stream of BGR24 pictures encoded with the chosen codec, every frame a key
// frame, and a 16-bit stereo PCM stream at 44100 Hz.
//
// Every chunk is in the file when its write returns. When a write fails
// (disk full, a file size limit, an I/O error) the file is cut back to its
// last complete chunk and its headers are made to describe what is left,
// so it stays a valid AVI file up to the last complete frame.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

enum class AviCodec : int { Raw = 0, Ffv1 = 1, X264 = 2 };
constexpr int kAviCodecCount = 3;

// What the codec choice shows: "Full Frames (Uncompressed)", ...
const char* avi_codec_title(AviCodec codec);
// Its command-line name: "raw", "ffv1", "x264".
const char* avi_codec_option(AviCodec codec);
// The FFmpeg build has the encoder.
bool avi_codec_available(AviCodec codec);
// The codec a stored setting names; values out of range give raw.
AviCodec avi_codec_from_setting(int value);

constexpr int kAviAudioRate = 44100;

struct AviVideoFormat {
  int width = 0;   // of the pictures given to write_video
  int height = 0;
  int fps = 60;
  AviCodec codec = AviCodec::Raw;
};

class AviFile {
 public:
  // Creates the file (replacing one of that name). Null with `error` set
  // when the file cannot be created, the codec is missing or the header
  // cannot be written; a file this call created is removed again.
  static std::unique_ptr<AviFile> create(const std::string& path, const AviVideoFormat& format,
                                         std::string& error);
  ~AviFile();  // closes the file when close() was not called
  AviFile(const AviFile&) = delete;
  AviFile& operator=(const AviFile&) = delete;

  // One video frame from a picture of BGR24 pixels, rows bottom first,
  // width * 3 bytes apart. A picture of another size than the stream's is
  // scaled to it. False when the frame could not be written.
  bool write_video(const uint8_t* bgr, int width, int height);
  // Audio frames of 4 bytes (left then right, 16-bit little-endian);
  // a trailing partial frame is dropped. False on a failed write.
  bool write_audio(const uint8_t* pcm, size_t bytes);

  // Bytes in the file so far.
  uint64_t bytes_written() const;
  // A write has failed; nothing more is written.
  bool failed() const;
  // Video frames and audio frames in the file.
  uint64_t video_frames() const;
  uint64_t audio_frames() const;
  // Size of the video stream's frames (the picture size, made even for
  // codecs that need it).
  int frame_width() const;
  int frame_height() const;

  // Ends the file: drains the encoder and writes the index and the final
  // headers; after a failed write, cuts the file back to its last complete
  // chunk instead. False with `error` when the file could not be ended
  // completely (what it holds up to its last complete chunk is kept).
  bool close(std::string& error);

 private:
  struct Impl;
  explicit AviFile(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};
