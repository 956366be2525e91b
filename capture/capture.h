// AVI capture of a run: one video frame per vertical interrupt, taken from
// the graphics plug-in's ReadScreen (or from the last presented frame when
// the plug-in has none), and the game's audio buffers resampled to 16-bit
// stereo at 44100 Hz, kept in step with the pictures. Files are split
// before they reach the split size: run.avi, runA.avi ... runZ.avi,
// runZA.avi ...
//
// Threads: the hooks run on the emulation thread; starts and stops come
// from the window thread, the close thread or the emulation thread. One
// lock guards the capture; nothing it asks of the user interface is done
// while it is held.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "capture/avi_file.h"

// Installs the VI screen hook, the AI length and DAC-rate hooks, the stops
// at the close of a ROM and at the end of a run, and the movie recorder's
// view of the capture (a movie's start stops it; a start lets a run with a
// movie playing go on).
void install_capture();

// Window thread: holds a running emulation in its pause loop, opens the
// file and lets the emulation go on (unless it was paused and no movie
// playback is active or pending). 0, or -1 when the capture could not
// start; the caller then shows "Couldn't start capturing.".
int start_capture(const std::string& path);
// For a batch run: the capture starts at the next VI that shows a picture
// (the VI's pixel type is 16 or 32 bits), just before that VI's picture is
// taken, so the video takes the game's picture size rather than that of
// the blank screen before it. A start that fails shows "Couldn't start
// capturing." itself.
void start_capture_at_next_vi(const std::string& path);
// Such a start is still waiting for its VI.
bool capture_start_pending();
// Ends the capture: writes what audio is left and ends the file. 0, or -1
// when the file could not be ended completely.
int stop_capture();
bool capture_running();
// A capture could not start, stopped on a failed write or could not end
// its file since the program started.
bool capture_failed();

// The file name of the running capture's current file ("" when none).
std::string capture_file_name();

// Files are split before their size passes this many bytes.
constexpr uint64_t kCaptureSplitBytes = 2073741824;
void set_capture_split_bytes(uint64_t bytes);

// Video frames per second for the running ROM: 60 for the NTSC country
// letters, 50 for the PAL ones; 60 with the unknown-code warning otherwise.
int capture_frames_per_second(bool warn);

// What the capture asks of the rest of the program; each may be empty.
struct CaptureServices {
  // A movie playback is active or pending (a start then lets the run go on).
  std::function<bool()> playback_active;
  // The capture started or ended: menus, the window kept on top, full
  // screen allowed or not.
  std::function<void(bool capturing)> capture_changed;
  // A start at a VI (start_capture_at_next_vi) waits while this says no
  // (a batch movie that has not started yet). Emulation thread.
  std::function<bool()> may_start;
};
extern CaptureServices capture_services;

// The substitute screen reader, with the signature of the plug-in's
// ReadScreen: the last presented frame, its width and height rounded down
// to multiples of 4, as BGR24 rows bottom first in a buffer the reader
// owns. While no capture file is open only the size is returned.
void substitute_read_screen(void** image, int32_t* width, int32_t* height);
