// The movie recorder and player. It sits between the emulated controllers
// and the input plug-in: while it records, every controller read is taken
// from the plug-in and appended to the movie; while it plays, the reads are
// answered from the movie. A movie starts from power-on (the ROM is reset
// with its battery saves wiped) or from a movie snapshot, a savestate
// written beside the movie. Savestates taken during a movie carry its input
// history (movie/movie_snapshot.h), so loading one rewinds the recording
// (read-write, counting a re-record) or jumps within the playback.
//
// Threads: starts, stops and the read-only switch come from the window
// thread (or the batch runner); the input hook, the VI hook and the
// snapshot entries run on the emulation thread. Every entry holds the
// recorder's lock; what it asks of the user interface and the run (message
// boxes, status texts, menus, the pause, the ROM reset) is done after the
// lock is released, so a window thread waiting for the lock never blocks
// the emulation thread inside such a call.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "movie/movie_file.h"

enum RecorderState : int {
  VCR_IDLE = 0,
  VCR_RECORD_PENDING_START = 1,     // waiting for the ROM reset
  VCR_RECORD_PENDING_SNAPSHOT = 2,  // waiting for the movie snapshot to be written
  VCR_RECORDING = 3,
  VCR_PLAY_PENDING_START = 4,       // waiting for the ROM reset
  VCR_PLAY_PENDING_SNAPSHOT = 5,    // waiting for the movie snapshot to be loaded
  VCR_PLAYING = 6,
};

// ---- What the recorder asks of the rest of the program ---------------------
// Filled with the program's own operations; tests replace entries.
struct MovieServices {
  // The "Reset ROM" command: closes and restarts the running ROM on a thread
  // of its own and returns at once (default: restart_rom()).
  std::function<void()> reset_rom;
  // A quiet pause at the pause-at frame (default: pause_emulation(1)).
  std::function<void()> pause;
  // The movie menu items and the read-only check mark (null: none).
  std::function<void()> refresh_menus;
  // AVI capture: running, and its stop (null: no capture).
  std::function<bool()> capture_running;
  std::function<void()> stop_capture;
  // Savestate requests with an explicit path, carried out by the emulation
  // thread at its next interrupt; pending until done; the success of the
  // last one; withdrawing the request (true when it was a save that had
  // gone through, whose file the caller then removes). Null: savestates are
  // not available, and movies from snapshots are refused.
  std::function<void(const std::string& path)> request_save;
  std::function<void(const std::string& path)> request_load;
  std::function<bool()> save_pending;
  std::function<bool()> load_pending;
  std::function<bool()> savestate_succeeded;
  std::function<bool()> withdraw_savestate_request;
  // The scripts' view of every read: last input, input callbacks, an
  // override replacing the word (null: no scripting).
  std::function<void(int port, uint32_t* word)> script_input;
  // A playback reached the end of its samples or VIs (null: nothing).
  std::function<void()> on_movie_end;
  // A pending start failed: its movie snapshot was not saved or not loaded
  // (null: nothing beyond the error shown).
  std::function<void()> on_start_failed;
};
extern MovieServices movie_services;
// The reset, the pause and the savestate requests of the program; everything
// else empty.
MovieServices default_movie_services();

// Installs the recorder into the controller read (the PIF's input hook and
// its movie test), the VI handling, the run's shell hooks (input display
// refresh, the stop at the end of a run) and the savestates (the movie
// snapshot record).
void install_movie_recorder();

// ---- Starting and stopping ---------------------------------------------------
// Author and description are UTF-8 texts, or none. 0, or -1 when the file
// cannot be created (or a snapshot start finds no savestates).
int start_recording(const std::string& path, bool from_snapshot,
                    const std::optional<std::string>& author = std::nullopt,
                    const std::optional<std::string>& description = std::nullopt);
// 0 when a recording or a pending recording was ended, -1 otherwise.
int stop_recording();
// 0 when playback is pending, -1 when the file cannot be opened, its header
// cannot be read or a controller check fails.
int start_playback(const std::string& path, const std::optional<std::string>& author = std::nullopt,
                   const std::optional<std::string>& description = std::nullopt);
// 0 when a playback or a pending playback was ended, -1 otherwise.
int stop_playback();
// End of a run without a pending restart: ends any movie.
void stop_movie_at_run_end();

void toggle_read_only();
void set_read_only(bool on);
bool read_only();

// ---- State ------------------------------------------------------------------
RecorderState recorder_state();
// Recording or playing (states 3 and 6).
bool movie_active();
// A movie from power-on has asked for its ROM reset, which has not happened
// yet: the run going on now will be closed and started again.
bool movie_awaits_reset();
// VIs since the movie started; counts always (scripts read it as their
// frame count).
int32_t movie_frame_counter();
// Playback pauses when the frame counter reaches it; -1 = none.
void set_pause_at_frame(int32_t frame);
// The header of the current movie and its samples so far (copies).
MovieHeader movie_header();
std::vector<uint32_t> movie_samples();
uint32_t movie_sample_cursor();
// True once a movie file could not be written (since the start of the
// program); the message named the file.
bool movie_write_failed();

// ---- Hooks -------------------------------------------------------------------
// Each read-buttons command for a present controller, with the word zeroed.
void movie_input_hook(int port, uint32_t* word);
// Once per VI, after the screen update.
void movie_vi_tick();
// Writes the header and the samples when recording (states 1-3) into the
// open file; false when a write failed.
bool flush_movie();

// ---- Savestates ----------------------------------------------------------------
// The movie snapshot record while a movie is active; none otherwise, or when
// memory is exhausted.
std::optional<std::vector<uint8_t>> save_movie_snapshot();
// Checks and applies a record (a movie status code).
int load_movie_snapshot(const uint8_t* record, size_t length);

// ---- Display and information ------------------------------------------------------
// The input display as shown in the status bar: "%d (%d) %s" while
// recording (frame counter, sample cursor, buttons), "%d/%d (%d/%d) %s"
// while playing (with the VI count and the sample count), else the buttons.
std::string movie_input_display_text();
// Rebuilds it and shows it in the first part of the status bar.
void refresh_input_display();
// The header of the named movie (opened as for playback) after the movie
// being recorded, if any, has been flushed. A file that cannot be opened
// prints a message and gives a record that is zero except the ROM name
// "(no ROM)" and the country code 0xFFFF; one whose header cannot be read
// gives that record too. `status`, when given, receives the header's
// status code, or MOVIE_FILE_NOT_FOUND when the file could not be opened.
MovieHeader movie_header_info(const std::string& path, int* status = nullptr);
