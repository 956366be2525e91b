/*
 * Encodes bottom-first BGR24 pictures with an FFmpeg encoder, passes PCM audio through unencoded,
 * and interleaves both into an AVI file in the order the writes arrive. A picture is cropped or
 * scaled into one reused frame, encoded, muxed and flushed to a descriptor owned here, and after
 * each chunk the file offset is noted as the last good end. The first failure sets a flag that
 * makes later writes return false at once. Closing then either drains the encoder and writes the
 * trailer, or cuts the file back to that offset.
 */
#include "capture/avi_file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "capture/avi_cut.h"

namespace {

// What sets one codec apart from another: the user-visible names, the FFmpeg encoder to look up,
// the pixel format it is fed and the limits on frame size and row order.
struct CodecInfo {
  const char* title;
  const char* option;
  const char* encoder;
  AVPixelFormat pix_fmt;
  int width_step;   // the stream's size is a multiple of these
  int height_step;
  bool bottom_up;   // rows stored bottom first (raw bitmaps)
};

// Indexed by the value of AviCodec, so the rows must stay in the order of that enum.
const CodecInfo kCodecs[kAviCodecCount] = {
    // Raw bitmap rows are padded to 4 bytes: a width that is a multiple
    // of 4 needs no padding.
    {"Full Frames (Uncompressed)", "raw", "rawvideo", AV_PIX_FMT_BGR24, 4, 1, true},
    {"FFV1 (lossless)", "ffv1", "ffv1", AV_PIX_FMT_BGR0, 1, 1, false},
    {"x264 (H.264)", "x264", "libx264", AV_PIX_FMT_YUV420P, 2, 2, false},
};

// An out-of-range codec falls back to row 0, the raw one, so the table is not read past its ends.
const CodecInfo& info(AviCodec c) {
  const int i = int(c);
  return kCodecs[i >= 0 && i < kAviCodecCount ? i : 0];
}

std::string av_error(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, buf, sizeof buf);
  return buf;
}

std::string call_failed(const std::string& what, int code) { return std::string(what) + ": " + av_error(code); }

struct FormatDeleter {
  void operator()(AVFormatContext* c) const { avformat_free_context(c); }
};
// FFmpeg's free functions for contexts, frames and packets take the address of a pointer and null
// it. Here that is the deleter's own copy, which is harmless because the unique_ptr is letting go
// of it anyway.
struct CodecDeleter {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsDeleter {
  void operator()(SwsContext* s) const { sws_freeContext(s); }
};
// The buffer is freed through the context, not through the pointer first allocated, because FFmpeg
// may have replaced it meanwhile. avio_context_free leaves the buffer alone, so it has to go
// first.
struct IoDeleter {
  void operator()(AVIOContext* io) const {
    av_freep(&io->buffer);
    avio_context_free(&io);
  }
};
// Frees the options on every return path. FFmpeg's open calls swap the dictionary for one holding
// just the entries they did not recognise, which is what the counts in open() look at.
struct DictGuard {
  AVDictionary* d = nullptr;
  ~DictGuard() { av_dict_free(&d); }
};

// The file descriptor under the muxer's I/O.
struct FileSink {
  int fd = -1;
  // Set by a failed write and not reset, so settle() and close() still see an error that happened
  // inside a muxer call, and the message can name its cause.
  int last_errno = 0;
};

// Write callback of the AVIOContext: loops until the whole buffer is out, since write() may take
// just a part, as it does when the disk fills up.
int sink_write(void* opaque, uint8_t* buf, int size) {
  auto* sink = static_cast<FileSink*>(opaque);
  int done = 0;
  while (done < size) {
    const ssize_t w = ::write(sink->fd, buf + done, size_t(size - done));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      // A write that returns 0 sets no errno, so it is reported as a full disk; retrying it could
      // loop forever.
      sink->last_errno = w < 0 ? errno : ENOSPC;
      return AVERROR(sink->last_errno);
    }
    done += int(w);
  }
  return size;
}

// Seek callback, which lets the muxer go back and fill in sizes and counts in headers already
// written. AVSEEK_SIZE asks for the file's size and must not move the position.
int64_t sink_seek(void* opaque, int64_t offset, int whence) {
  auto* sink = static_cast<FileSink*>(opaque);
  if (whence == AVSEEK_SIZE) {
    struct stat st;
    return fstat(sink->fd, &st) == 0 ? int64_t(st.st_size) : AVERROR(errno);
  }
  // AVSEEK_FORCE is a hint of FFmpeg's own that lseek() does not know, so it is masked off.
  const off_t r = lseek(sink->fd, off_t(offset), whence & ~AVSEEK_FORCE);
  return r < 0 ? AVERROR(errno) : int64_t(r);
}

}  // namespace

const char* avi_codec_title(AviCodec c) { return info(c).title; }
const char* avi_codec_option(AviCodec c) { return info(c).option; }
bool avi_codec_available(AviCodec c) { return avcodec_find_encoder_by_name(info(c).encoder) != nullptr; }
AviCodec avi_codec_from_setting(int v) {
  return v >= 0 && v < kAviCodecCount ? AviCodec(v) : AviCodec::Raw;
}

// State of one open file. Members are destroyed in reverse order, so the muxer goes before the I/O
// context it points to, and that before the sink the context refers to.
struct AviFile::Impl {
  AviVideoFormat format;
  const CodecInfo* codec = nullptr;
  std::string path;
  bool created = false;  // the file did not exist before
  FileSink sink;
  std::unique_ptr<AVIOContext, IoDeleter> io;
  std::unique_ptr<AVFormatContext, FormatDeleter> mux;
  std::unique_ptr<AVCodecContext, CodecDeleter> encoder;
  std::unique_ptr<AVFrame, FrameDeleter> frame;
  std::unique_ptr<AVPacket, PacketDeleter> packet;
  SwsContext* sws = nullptr;  // cached for the picture size in use
  AVStream* video = nullptr;
  AVStream* audio = nullptr;
  int width = 0, height = 0;  // the stream's frame size
  // Advanced by settle() alone, so after a failed chunk or trailer it still marks the point to cut
  // back to.
  uint64_t good_end = 0;      // offset after the last complete chunk
  bool write_failed = false;
  bool closed = false;
  // Timestamps count what was submitted, while video_frames and audio_frames below count what was
  // muxed. The two differ while the encoder holds frames or after a failure.
  int64_t next_video_pts = 0;
  int64_t next_audio_pts = 0;
  uint64_t video_frames = 0;
  uint64_t audio_frames = 0;

  ~Impl() {
    sws_freeContext(sws);
    if (sink.fd >= 0) ::close(sink.fd);
  }

  // After a chunk: pushes the muxer's buffer into the file and notes the
  // new end of complete data. False when a write failed.
  bool settle() {
    avio_flush(io.get());
    // avio_flush() returns nothing, so failure has to be read from the context's error and the
    // sink's errno.
    if (io->error < 0 || sink.last_errno) {
      write_failed = true;
      return false;
    }
    good_end = uint64_t(avio_tell(io.get()));
    return true;
  }

  // Muxes one packet of a stream and settles the file.
  bool mux_packet(AVPacket* p, AVStream* st, AVRational from) {
    // The muxer may replace a stream's time base when it writes the header, so timestamps are
    // converted from the caller's units on each packet.
    av_packet_rescale_ts(p, from, st->time_base);
    p->stream_index = st->index;
    // Applied to audio too: every chunk is marked as a point where reading can start.
    p->flags |= AV_PKT_FLAG_KEY;
    const int r = av_write_frame(mux.get(), p);
    // av_write_frame() leaves the packet with the caller, so it is released here whether or not
    // the write worked, and the shared packet is ready for reuse.
    av_packet_unref(p);
    if (r < 0) {
      write_failed = true;
      return false;
    }
    return settle();
  }

  // Sends a frame (null: the end) and muxes what the encoder gives back.
  bool encode(AVFrame* f) {
    int r = avcodec_send_frame(encoder.get(), f);
    if (r < 0) {
      write_failed = true;
      return false;
    }
    for (;;) {
      r = avcodec_receive_packet(encoder.get(), packet.get());
      // EAGAIN means the encoder wants more input, EOF that it is drained. Either is success, so
      // true does not promise that this frame is in the file yet.
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) {
        write_failed = true;
        return false;
      }
      if (!mux_packet(packet.get(), video, encoder->time_base)) return false;
      ++video_frames;
    }
  }

  bool open(std::string& error);
  bool convert(const uint8_t* bgr, int w, int h);
  bool cut_back(std::string& error);
};

// Sets up encoder, streams and frame buffer before touching the path, so a missing encoder or bad
// size leaves an existing file unharmed. On failure it just returns: create() destroys the Impl,
// which releases whatever was built.
bool AviFile::Impl::open(std::string& error) {
  const AVCodec* enc = avcodec_find_encoder_by_name(codec->encoder);
  if (!enc) {
    error = std::string("the ") + codec->title + " encoder is not in this FFmpeg build";
    return false;
  }
  // Rounds down to the codec's steps: for raw, a width of 642 gives 642 / 4 * 4 = 640; for x264,
  // 641x481 gives 640x480. A size too small for one step becomes 0 and is refused below.
  width = format.width / codec->width_step * codec->width_step;
  height = format.height / codec->height_step * codec->height_step;
  if (width <= 0 || height <= 0 || format.fps <= 0) {
    error = "no picture to capture (" + std::to_string(format.width) + "x" +
            std::to_string(format.height) + ")";
    return false;
  }

  AVFormatContext* raw_mux = nullptr;
  int r = avformat_alloc_output_context2(&raw_mux, nullptr, "avi", path.c_str());
  if (r < 0 || !raw_mux) {
    error = call_failed("the AVI muxer", r < 0 ? r : AVERROR(ENOMEM));
    return false;
  }
  mux.reset(raw_mux);

  // Video: the encoder and its stream.
  encoder.reset(avcodec_alloc_context3(enc));
  frame.reset(av_frame_alloc());
  packet.reset(av_packet_alloc());
  if (!encoder || !frame || !packet) {
    error = "out of memory";
    return false;
  }
  encoder->width = width;
  encoder->height = height;
  encoder->pix_fmt = codec->pix_fmt;
  // One tick per frame, so timestamps are plain frame numbers: at 60 fps, frame 120 plays at 2
  // seconds.
  encoder->time_base = AVRational{1, format.fps};
  encoder->framerate = AVRational{format.fps, 1};
  encoder->gop_size = 1;  // every frame a key frame
  // Without B-frames, packets leave the encoder in the order the pictures went in.
  encoder->max_b_frames = 0;
  encoder->thread_count = 1;
  DictGuard encoder_options;
  if (format.codec == AviCodec::X264 && ((r = av_dict_set(&encoder_options.d, "preset", "veryfast", 0)) < 0 ||
                                         (r = av_dict_set(&encoder_options.d, "crf", "18", 0)) < 0)) {
    error = call_failed("the encoder options", r);
    return false;
  }
  r = avcodec_open2(encoder.get(), enc, &encoder_options.d);
  if (r < 0) {
    error = call_failed("opening the video encoder", r);
    return false;
  }
  // avcodec_open2() succeeds even when it does not know an option, so leftovers are checked, or
  // the file could be encoded with other settings than asked for.
  if (const int left = av_dict_count(encoder_options.d)) {
    error = "the " + std::string(codec->title) + " encoder did not take " + std::to_string(left) + " option(s)";
    return false;
  }
  video = avformat_new_stream(mux.get(), nullptr);
  if (!video) {
    error = "out of memory";
    return false;
  }
  video->time_base = encoder->time_base;
  video->avg_frame_rate = encoder->framerate;
  r = avcodec_parameters_from_context(video->codecpar, encoder.get());
  if (r < 0) {
    error = call_failed("the video stream", r);
    return false;
  }

  // Audio: 16-bit stereo PCM at 44100 Hz, written as it comes.
  audio = avformat_new_stream(mux.get(), nullptr);
  if (!audio) {
    error = "out of memory";
    return false;
  }
  AVCodecParameters* a = audio->codecpar;
  a->codec_type = AVMEDIA_TYPE_AUDIO;
  a->codec_id = AV_CODEC_ID_PCM_S16LE;
  a->sample_rate = kAviAudioRate;
  a->bits_per_coded_sample = 16;
  a->block_align = 4;
  a->bit_rate = int64_t(kAviAudioRate) * 4 * 8;
  a->format = AV_SAMPLE_FMT_S16;
  av_channel_layout_default(&a->ch_layout, 2);
  audio->time_base = AVRational{1, kAviAudioRate};

  frame->format = encoder->pix_fmt;
  frame->width = width;
  frame->height = height;
  r = av_frame_get_buffer(frame.get(), 0);
  if (r < 0) {
    error = call_failed("the frame buffer", r);
    return false;
  }

  // The file itself, under our own I/O so that every failed write is seen.
  struct stat before;
  // Must come before the open, which creates the file. It decides whether create() may delete the
  // file after a failure; one that was already there is truncated but not removed.
  created = ::stat(path.c_str(), &before) != 0;
  sink.fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (sink.fd < 0) {
    error = "cannot create " + path + ": " + std::strerror(errno);
    // Nothing was created, so create() has nothing to remove.
    created = false;
    return false;
  }
  constexpr int kIoBuffer = 1 << 16;
  auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBuffer));
  if (!buffer) {
    error = "out of memory";
    return false;
  }
  io.reset(avio_alloc_context(buffer, kIoBuffer, 1, &sink, nullptr, sink_write, sink_seek));
  if (!io) {
    // Until the context exists, nothing else owns the buffer.
    av_free(buffer);
    error = "out of memory";
    return false;
  }
  mux->pb = io.get();
  // CUSTOM_IO tells FFmpeg that the I/O context belongs to the caller. FLUSH_PACKETS pushes data
  // out after each packet.
  mux->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_FLUSH_PACKETS;

  DictGuard mux_options;
  // Raw bitmaps bottom up, as bitmap headers with a positive height say;
  // a plain wave format record for the stereo stream.
  if ((r = av_dict_set(&mux_options.d, "flipped_raw_rgb", "1", 0)) < 0 ||
      (r = av_dict_set(&mux_options.d, "write_channel_mask", "0", 0)) < 0) {
    error = call_failed("the AVI muxer's options", r);
    return false;
  }
  r = avformat_write_header(mux.get(), &mux_options.d);
  if (r < 0) {
    error = call_failed("writing the header of " + path, r);
    return false;
  }
  // An option the muxer did not take would leave the bitmaps upside down
  // or the wave format extended.
  if (av_dict_count(mux_options.d) != 0) {
    error = "this FFmpeg's AVI muxer cannot write bottom-up bitmaps with a plain wave format";
    return false;
  }
  // Puts the header on disk and sets the first good end, so a failure on the very first chunk
  // still has a place to cut back to.
  if (!settle()) {
    error = "cannot write " + path + ": " + std::strerror(sink.last_errno ? sink.last_errno : EIO);
    return false;
  }
  return true;
}

// Fills the encoder's frame from the picture.
bool AviFile::Impl::convert(const uint8_t* bgr, int w, int h) {
  const int stride = w * 3;
  // A picture of the capture's own size is cropped to the stream's size
  // (at most a few rows and columns for the codec's steps), any other is
  // scaled to it.
  const bool own_size = w / codec->width_step * codec->width_step == width &&
                        h / codec->height_step * codec->height_step == height;
  const int src_w = own_size ? width : w;
  const int src_h = own_size ? height : h;
  // The source view: top rows first for the encoders, bottom rows first
  // for raw bitmaps. Cropping keeps the top-left part.
  const uint8_t* src;
  int src_stride;
  if (codec->bottom_up) {
    // Rows are stored bottom first, so skipping the first h - src_h of them drops rows from the
    // bottom edge of the picture.
    src = bgr + size_t(h - src_h) * size_t(stride);
    src_stride = stride;
  } else {
    // Starts at the last stored row, the top of the picture, and walks backwards through memory.
    // With h = 481 and src_h = 480 it reads rows 480 down to 1, and the bottom row 0 is left out.
    src = bgr + size_t(h - 1) * size_t(stride);
    src_stride = -stride;
  }
  // Reuses the scaler while the sizes stay the same and replaces it when they change. The old
  // pointer may be freed by the call, so the result must be stored back even when it is null.
  sws = sws_getCachedContext(sws, src_w, src_h, AV_PIX_FMT_BGR24, width, height, encoder->pix_fmt,
                             SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr,
                             nullptr);
  if (!sws) return false;
  // The encoder may still hold a reference to the previous picture's buffer; this gives the frame
  // a new one in that case instead of overwriting it.
  if (av_frame_make_writable(frame.get()) < 0) return false;
  const uint8_t* planes[4] = {src, nullptr, nullptr, nullptr};
  const int strides[4] = {src_stride, 0, 0, 0};
  // sws_scale() returns the number of rows it produced; fewer than the full height counts as a
  // failure.
  return sws_scale(sws, planes, strides, 0, src_h, frame->data, frame->linesize) == height;
}

// Returns false on both paths, because a file that was cut was not ended completely. The error
// text tells the two apart and, after a cut, gives the count of video frames kept.
bool AviFile::Impl::cut_back(std::string& error) {
  AviCutResult kept;
  std::string why;
  if (!cut_avi_file(sink.fd, good_end, kept, why)) {
    error = "cannot end " + path + " after a failed write: " + why;
    return false;
  }
  error = "a write to " + path + " failed (" +
          std::string(std::strerror(sink.last_errno ? sink.last_errno : EIO)) +
          "); the file ends after video frame " + std::to_string(kept.video_frames);
  return false;
}

AviFile::AviFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Ends the file when the owner did not, but with no way to report a failure; call close() to learn
// of one.
AviFile::~AviFile() {
  std::string ignored;
  if (impl_ && !impl_->closed) close(ignored);
}

std::unique_ptr<AviFile> AviFile::create(const std::string& path, const AviVideoFormat& format,
                                         std::string& error) {
  auto impl = std::make_unique<Impl>();
  impl->format = format;
  impl->codec = &info(format.codec);
  impl->path = path;
  if (!impl->open(error)) {
    // Copied out first because the reset destroys the Impl that holds it.
    const bool remove = impl->created;
    impl.reset();  // closes the descriptor
    if (remove) ::unlink(path.c_str());
    return nullptr;
  }
  return std::unique_ptr<AviFile>(new AviFile(std::move(impl)));
}

// A null picture, a bad size or a failed conversion ends the recording just as a disk error does:
// the failed flag is set and later writes are refused.
bool AviFile::write_video(const uint8_t* bgr, int w, int h) {
  Impl& m = *impl_;
  if (m.write_failed || m.closed) return false;
  if (!bgr || w <= 0 || h <= 0 || !m.convert(bgr, w, h)) {
    m.write_failed = true;
    return false;
  }
  m.frame->pts = m.next_video_pts++;
  return m.encode(m.frame.get());
}

bool AviFile::write_audio(const uint8_t* pcm, size_t bytes) {
  Impl& m = *impl_;
  if (m.write_failed || m.closed) return false;
  // Four bytes are one stereo frame: 10 bytes give 2 frames, and the last 2 bytes are dropped.
  // Fewer than 4 bytes write nothing and still succeed.
  const size_t frames = bytes / 4;
  if (frames == 0) return true;
  // av_new_packet() takes its size as an int, so a larger block would overflow the cast.
  if (frames * 4 > size_t(INT32_MAX)) {
    m.write_failed = true;
    return false;
  }
  if (av_new_packet(m.packet.get(), int(frames * 4)) < 0) {
    m.write_failed = true;
    return false;
  }
  std::memcpy(m.packet->data, pcm, frames * 4);
  // PCM needs no reordering, so both timestamps are the count of audio frames submitted before
  // this block.
  m.packet->pts = m.packet->dts = m.next_audio_pts;
  m.packet->duration = int64_t(frames);
  m.next_audio_pts += int64_t(frames);
  if (!m.mux_packet(m.packet.get(), m.audio, AVRational{1, kAviAudioRate})) return false;
  m.audio_frames += frames;
  return true;
}

// The end of the last complete chunk, not the size on disk: bytes of a failed chunk and the index
// added by close() are not in it.
uint64_t AviFile::bytes_written() const { return impl_->good_end; }
bool AviFile::failed() const { return impl_->write_failed; }
uint64_t AviFile::video_frames() const { return impl_->video_frames; }
uint64_t AviFile::audio_frames() const { return impl_->audio_frames; }
int AviFile::frame_width() const { return impl_->width; }
int AviFile::frame_height() const { return impl_->height; }

bool AviFile::close(std::string& error) {
  Impl& m = *impl_;
  if (m.closed) return true;
  // Set before any work, so later writes are refused and the destructor does not end the file a
  // second time.
  m.closed = true;
  error.clear();
  // After a failure the encoder is not drained, since its packets would land behind a broken
  // chunk. Otherwise the null frame makes it hand over the pictures it still holds, which must be
  // muxed before the trailer.
  bool ok = !m.write_failed && m.encode(nullptr);
  if (ok) {
    const int r = av_write_trailer(m.mux.get());
    avio_flush(m.io.get());
    // The trailer does not go through settle(), so a failure here leaves the good end at the last
    // chunk, and the cut removes a half-written index.
    if (r < 0 || m.io->error < 0 || m.sink.last_errno) {
      m.write_failed = true;
      ok = false;
    }
  }
  if (!ok) m.cut_back(error);
  // Some file systems report a write error just at close, so the result counts; an earlier error
  // message is kept in preference to this one.
  if (::close(m.sink.fd) != 0 && ok) {
    ok = false;
    error = "cannot close " + m.path + ": " + std::strerror(errno);
  }
  // Keeps the Impl's destructor from closing the descriptor number again, which by then could
  // belong to another file.
  m.sink.fd = -1;
  return ok;
}
