#include "capture/capture.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "LuaExtension/gui_surface.h"
#include "capture/audio_capture.h"
#include "capture/split_name.h"
#include "core/emu/emu_thread.h"
#include "core/emu/run_state.h"
#include "core/ui/ui_services.h"
#include "memory/ai/ai.h"
#include "memory/ai/registers.h"
#include "memory/memory.h"
#include "memory/vi/registers.h"
#include "movie/recorder.h"
#include "plugins/host_video.h"
#include "plugins/plugin_host.h"
#include "rom/rom_image.h"
#include "settings/settings.h"

// The VI event's screen hook and its question whether a capture runs
// (core/emu/vi_tick.cpp).
extern void (*capture_screen_hook)();
extern bool (*capture_active_hook)();

CaptureServices capture_services;

namespace {

constexpr const char* kVideoFailure =
    "Video codec failure!\nA call to addVideoFrame() (AVIStreamWrite) failed.\nPerhaps you ran out of memory?";
constexpr const char* kAudioFailure =
    "Audio output failure!\nA call to addAudioData() (AVIStreamWrite) failed.\nPerhaps you ran out of memory?";

using ReadScreenFn = void (*)(void**, int32_t*, int32_t*);

// The capture record.
struct Capture {
  bool capturing = false;
  std::unique_ptr<AviFile> file;  // the file open ("file open" while set)
  std::string file_name;          // of the current file, edited at each split
  int split_mode = SPLIT_NONE;
  AviCodec codec = AviCodec::Raw;  // chosen at the first file, kept for the splits
  int width = 0, height = 0;       // picture size learned at the start
  ReadScreenFn reader = nullptr;
  bool plugin_reader = false;      // the plug-in's pictures are freed after use
  AudioCapture audio;
  std::string pending_start;       // a batch start at the next VI
};

std::mutex g_lock;
Capture g_capture;  // under g_lock
std::atomic<bool> g_running{false};
std::atomic<bool> g_failed{false};
std::atomic<uint64_t> g_split_bytes{kCaptureSplitBytes};

// The substitute reader's own buffer; used under g_lock (the reader is only
// called by the capture) and kept between calls.
std::vector<uint8_t> g_substitute_picture;
std::atomic<bool> g_file_open{false};

// What to tell the user once the lock is released.
struct Notices {
  std::vector<std::pair<std::string, std::string>> errors;  // title, text
  bool unknown_country = false;
  bool changed = false;
  bool capturing = false;

  void error(const char* title, const std::string& text) { errors.emplace_back(title, text); }
  void show() {
    if (unknown_country) capture_frames_per_second(true);
    for (const auto& [title, text] : errors) ui().message(title, text, MessageIcon::Error);
    if (changed && capture_services.capture_changed) capture_services.capture_changed(capturing);
  }
};

bool write_audio_locked(const uint8_t* pcm, size_t bytes) {
  return g_capture.file && g_capture.file->write_audio(pcm, bytes);
}
const AudioWriter kAudioWriter = write_audio_locked;

// Closes the current file; false (with the reason printed) when it could
// not be ended completely.
bool close_file_locked() {
  if (!g_capture.file) return true;
  std::string error;
  const bool ok = g_capture.file->close(error);
  if (!ok) std::fprintf(stderr, "[VCR]: %s\n", error.c_str());
  g_capture.file.reset();
  g_file_open.store(false);
  return ok;
}

// The stop: the audio still held, the file, the final updates.
int stop_locked(Notices& notices) {
  if (!g_capture.capturing) return 0;
  g_capture.capturing = false;
  g_running.store(false);
  bool ok = true;
  if (g_capture.file && !g_capture.file->failed() &&
      !g_capture.audio.flush_to_video(capture_frames_per_second(false), kAudioWriter)) {
    notices.error("Error", kAudioFailure);
    ok = false;
  }
  if (!close_file_locked()) ok = false;
  if (!ok) g_failed.store(true);
  g_capture.split_mode = SPLIT_NONE;
  notices.changed = true;
  notices.capturing = false;
  std::printf("[VCR]: Finished AVI capture.\n");
  std::printf("[VCR]: Capture finished.\n");
  std::fflush(stdout);
  return ok ? 0 : -1;
}

// Picture from the capture's reader; null when there is none.
struct Picture {
  void* data = nullptr;
  int32_t width = 0, height = 0;
  bool owned = false;  // the plug-in's: freed here

  Picture() = default;
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;
  ~Picture() { clear(); }
  void clear() {
    if (owned) std::free(data);
    data = nullptr;
    owned = false;
  }
};

void read_picture(Picture& p) {
  g_capture.reader(&p.data, &p.width, &p.height);
  p.owned = g_capture.plugin_reader && p.data;
  // A size no picture can have is taken as no picture (its size too).
  if (p.width <= 0 || p.height <= 0 || p.width > kHostVideoMaxSide || p.height > kHostVideoMaxSide) {
    p.clear();
    p.width = p.height = 0;
  }
  // The plug-in's picture of the frame shown now, with what the scripts
  // drew over it (the substitute reader composes onto the frame itself).
  if (p.data && g_capture.plugin_reader)
    compose_script_drawing(static_cast<uint8_t*>(p.data), GuiPixels::bgr24, p.width, p.height, size_t(p.width) * 3,
                           true);
}

bool open_file_locked(const std::string& name, std::string& error) {
  AviVideoFormat format;
  format.width = g_capture.width;
  format.height = g_capture.height;
  format.fps = capture_frames_per_second(false);
  format.codec = g_capture.codec;
  g_capture.file = AviFile::create(name, format, error);
  g_file_open.store(g_capture.file != nullptr);
  return g_capture.file != nullptr;
}

bool country_rate_known() {
  return rom_header && video_standard(header_country_letter(rom_header)) != VideoStandard::Unclassified;
}

// Steps 2 to 5 of a start; the emulation thread is parked or is the caller.
int begin_locked(const std::string& path, Notices& notices) {
  if (g_capture.capturing) {
    std::fprintf(stderr, "[VCR]: a capture is running already\n");
    return -1;
  }
  if (gfx_plugin.ReadScreen) {
    log_line(LogLevel::Normal, "ReadScreen is implemented by this graphics plugin.");
    g_capture.reader = gfx_plugin.ReadScreen;
    g_capture.plugin_reader = true;
  } else {
    log_line(LogLevel::Normal, "ReadScreen not implemented by this graphics plugin - substituting...");
    g_capture.reader = substitute_read_screen;
    g_capture.plugin_reader = false;
  }
  g_capture.audio.reset();
  {
    Picture size;
    read_picture(size);
    g_capture.width = size.width;
    g_capture.height = size.height;
  }
  g_capture.codec = avi_codec_from_setting(settings.avi_codec.get());
  notices.unknown_country = !country_rate_known();
  std::string error;
  if (!open_file_locked(path, error)) {
    std::fprintf(stderr, "[VCR]: %s\n", error.c_str());
    return -1;
  }
  g_capture.capturing = true;
  g_capture.file_name = path;
  g_capture.split_mode = SPLIT_NONE;
  g_running.store(true);
  return 0;
}

// Ends the current file, its sound brought up to its pictures and all of
// it written so each part plays in step, and opens the next split file.
bool split_locked(Notices& notices) {
  bool ok = g_capture.audio.flush_to_video(capture_frames_per_second(false), kAudioWriter);
  if (!close_file_locked()) ok = false;
  next_split_name(g_capture.file_name, g_capture.split_mode);
  std::string error;
  if (!ok || !open_file_locked(g_capture.file_name, error)) {
    if (!error.empty()) std::fprintf(stderr, "[VCR]: %s\n", error.c_str());
    notices.error("Error", "Couldn't continue capturing in " + g_capture.file_name + ".");
    return false;
  }
  return true;
}

bool start_pending_locked(Notices& notices) {
  const std::string path = std::move(g_capture.pending_start);
  g_capture.pending_start.clear();
  if (begin_locked(path, notices) != 0) {
    g_failed.store(true);
    notices.error("VCR", "Couldn't start capturing.");
    return false;
  }
  std::printf("[VCR]: Starting capture...\n");
  std::printf("[VCR]: Capturing from VI %u\n", current_run_vi());
  notices.changed = true;
  notices.capturing = true;
  return true;
}

void screen_hook() {
  Notices notices;
  // Asked before the lock is taken: the question may take the movie
  // recorder's lock, which is held while a movie's start stops a capture.
  const bool may_start = !capture_services.may_start || capture_services.may_start();
  {
    std::lock_guard<std::mutex> l(g_lock);
    // A batch capture starts at the first VI that shows a picture, so the
    // stream takes the game's picture size, not the blank screen's.
    if (!g_capture.pending_start.empty() && (vi_register.vi_status & 3) >= 2 && may_start)
      start_pending_locked(notices);
    if (g_capture.capturing) {
      Picture picture;
      read_picture(picture);
      if (!picture.data) {
        std::fprintf(stderr, "[VCR]: Couldn't read screen (out of memory?)\n");
      } else if (g_capture.file->bytes_written() > g_split_bytes.load() && !split_locked(notices)) {
        g_failed.store(true);
        stop_locked(notices);
      } else if (!g_capture.file->write_video(static_cast<const uint8_t*>(picture.data),
                                              picture.width, picture.height)) {
        notices.error("Error", kVideoFailure);
        g_failed.store(true);
        stop_locked(notices);
      } else {
        g_capture.audio.video_frame_written();
      }
    }
  }
  notices.show();
}

void len_changed_hook() {
  audio_plugin.AiLenChanged();
  if (!g_running.load()) return;
  Notices notices;
  {
    std::lock_guard<std::mutex> l(g_lock);
    if (!g_capture.capturing) return;
    g_capture.audio.set_width(int(ai_register.ai_bitrate) + 1);
    // The AI plays whole 8-byte units of an 18-bit length from an 8-byte
    // aligned address.
    const uint32_t len = ai_register.ai_len & 0x3FFF8;
    if (len == 0) return;
    const uint32_t offset = ai_register.ai_dram_addr & 0x7FFFF8;
    if (!g_capture.audio.add_buffer(reinterpret_cast<const uint8_t*>(rdram), kRdramSize, offset, len,
                                    capture_frames_per_second(false), kAudioWriter)) {
      notices.error("Error", kAudioFailure);
      g_failed.store(true);
      stop_locked(notices);
    }
  }
  notices.show();
}

void dacrate_changed_hook(int system) {
  audio_plugin.AiDacrateChanged(system);
  std::lock_guard<std::mutex> l(g_lock);
  g_capture.audio.set_width(int(ai_register.ai_bitrate) + 1);
  if (const auto f = ai_dac_frequency(system)) g_capture.audio.set_frequency(*f);
}

// The close of a ROM stops a running capture before the emulation ends.
void stop_at_close() {
  if (!capture_running()) return;
  if (stop_capture() != 0) {
    ui().message("VCR", "Couldn't stop capturing", MessageIcon::Error);
    return;
  }
  ui().status_text(0, "Stopped AVI capture");
}

}  // namespace

void install_capture() {
  capture_screen_hook = screen_hook;
  capture_active_hook = capture_running;
  ai_len_changed_hook = len_changed_hook;
  ai_dacrate_changed_hook = dacrate_changed_hook;
  shell_hooks.stop_capture_at_close = stop_at_close;
  shell_hooks.stop_capture = [] {
    if (capture_running()) stop_capture();
  };
  movie_services.capture_running = capture_running;
  movie_services.stop_capture = [] { stop_capture(); };
  capture_services.playback_active = [] {
    const RecorderState s = recorder_state();
    return s >= VCR_PLAY_PENDING_START && s <= VCR_PLAYING;
  };
}

int capture_frames_per_second(bool warn) {
  if (country_rate_known())
    return video_standard(header_country_letter(rom_header)) == VideoStandard::Pal ? 50 : 60;
  if (warn)
    ui().message("Warning", "[VCR]: Warning - unknown country code, using 60 FPS for video.",
                 MessageIcon::Warning);
  return 60;
}

int start_capture(const std::string& path) {
  const bool running = run_state.emulation_running.load() != 0;
  const bool was_paused = run_state.emulation_paused.load() != 0;
  if (running && !was_paused) {
    pause_emulation(1);
    wait_until_parked(2000);
  }
  int r;
  Notices notices;
  {
    std::lock_guard<std::mutex> l(g_lock);
    r = begin_locked(path, notices);
    if (r == 0) {
      notices.changed = true;
      notices.capturing = true;
    }
  }
  const bool playback = capture_services.playback_active && capture_services.playback_active();
  if (running && (!was_paused || playback)) resume_emulation(1);
  if (r == 0) {
    std::printf("[VCR]: Starting capture...\n");
    std::fflush(stdout);
  } else {
    g_failed.store(true);
  }
  notices.show();
  return r;
}

void start_capture_at_next_vi(const std::string& path) {
  std::lock_guard<std::mutex> l(g_lock);
  g_capture.pending_start = path;
}

int stop_capture() {
  Notices notices;
  int r;
  {
    std::lock_guard<std::mutex> l(g_lock);
    g_capture.pending_start.clear();
    r = stop_locked(notices);
  }
  notices.show();
  return r;
}

bool capture_running() { return g_running.load(); }

bool capture_start_pending() {
  std::lock_guard<std::mutex> l(g_lock);
  return !g_capture.pending_start.empty();
}
bool capture_failed() { return g_failed.load(); }

std::string capture_file_name() {
  std::lock_guard<std::mutex> l(g_lock);
  return g_capture.capturing ? g_capture.file_name : std::string();
}

void set_capture_split_bytes(uint64_t bytes) { g_split_bytes.store(bytes); }

void substitute_read_screen(void** image, int32_t* width, int32_t* height) {
  *image = nullptr;
  *width = 0;
  *height = 0;
  VideoFrame frame;
  if (!host_video_last_frame(frame)) return;
  const int w = frame.width / 4 * 4;
  const int h = frame.height / 4 * 4;
  if (w <= 0 || h <= 0) return;
  *width = w;
  *height = h;
  if (!g_file_open.load()) return;
  compose_script_drawing(frame.rgba.data(), GuiPixels::rgba32, frame.width, frame.height, size_t(frame.width) * 4,
                         false, frame.serial);
  g_substitute_picture.resize(size_t(w) * size_t(h) * 3 + 1);
  // The part of the frame that ends at its bottom edge (the rounding drops
  // top rows and right columns), bottom row first.
  for (int y = 0; y < h; ++y) {
    const uint8_t* src = frame.rgba.data() + size_t(frame.height - 1 - y) * size_t(frame.width) * 4;
    uint8_t* dst = g_substitute_picture.data() + size_t(y) * size_t(w) * 3;
    for (int x = 0; x < w; ++x) {
      dst[x * 3] = src[x * 4 + 2];
      dst[x * 3 + 1] = src[x * 4 + 1];
      dst[x * 3 + 2] = src[x * 4];
    }
  }
  *image = g_substitute_picture.data();
}
