/*
 * Records controller words into a movie file or feeds them back, driven by controller reads
 * through movie_input_hook() and by VIs through movie_vi_tick(). Starting a movie sets a pending
 * state; recording or playing normally begins at a later controller read, once the ROM reset or
 * the snapshot is done. The samples stay in memory in g_rec, and a recording is written out whole
 * at intervals. A recursive lock guards g_rec, and callbacks are queued until it is released.
 * Loading a savestate moves the cursor and can turn playback into recording.
 */
#include "movie/recorder.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <new>

#include "core/emu/emu_thread.h"
#include "core/emu/run_state.h"
#include "core/ui/ui_services.h"
#include "memory/pif/pif.h"
#include "movie/input_display.h"
#include "movie/movie_snapshot.h"
#include "movie/snapshot_requests.h"
#include "platform/ascii.h"
#include "plugins/plugin_host.h"
#include "rom/rom_image.h"
#include "savestate/savestate_file.h"

// The VI handling's call-out to the recorder (core/emu/vi_tick.cpp).
extern void (*movie_vi_hook)();

// Services not set here stay empty, and their users test for that before calling. The savestate
// services are tested together by savestates_available() before a movie that needs a snapshot may
// start.
MovieServices default_movie_services() {
  MovieServices s;
  s.reset_rom = [] { restart_rom(); };
  s.pause = [] { pause_emulation(1); };
  s.request_save = request_movie_snapshot_save;
  s.request_load = request_movie_snapshot_load;
  s.save_pending = movie_snapshot_save_pending;
  s.load_pending = movie_snapshot_load_pending;
  s.savestate_succeeded = movie_snapshot_request_succeeded;
  s.withdraw_savestate_request = withdraw_movie_snapshot_request;
  return s;
}
MovieServices movie_services = default_movie_services();

namespace {

using namespace movie_field;

// Samples per flush: 150 reads of each present controller.
constexpr uint32_t kFlushReads = 150;
// The sample buffer grows in steps of 4096 bytes.
constexpr size_t kGrowWords = 1024;

// ---- The recorder record ---------------------------------------------------
struct Recorder {
  // Decides what loading a savestate does to the movie: when set, it is played on from that point;
  // when clear, recording goes on from there.
  bool read_only = false;
  FilePtr file;
  std::string path;       // as passed (playback: with ".rzq"/".st" cut off)
  std::string file_name;  // the file a recording writes
  std::string snapshot;   // the movie snapshot of the current movie
  MovieHeader header;
  // Samples, then at least one further word (always zero after the last
  // sample); empty when released.
  std::vector<uint32_t> samples;
  // Index of the next sample to store or deliver. During a recording it equals the header's sample
  // count; append() raises both together.
  uint32_t cursor = 0;
  // Frame at which playback pauses once; negative means no pause is asked for.
  int32_t pause_at = -1;
  uint32_t last_input = 0;  // last word delivered for controller 1
  bool write_failed_reported = false;
};

// To be touched only while a Locked object is held.
Recorder g_rec;
// Atomic because the state queries read it without the lock; changes are made with the lock held.
std::atomic<int> g_state{VCR_IDLE};
std::atomic<uint32_t> g_frame_counter{0};
// Set at the first write failure and not cleared again, unlike write_failed_reported, which each
// new movie resets.
std::atomic<bool> g_write_failed{false};

// ---- The lock and the work done after it ------------------------------------
std::recursive_mutex g_lock;
// Number of Locked objects this thread holds at the moment; the queue of later() is run when it
// returns to 0.
thread_local int t_depth = 0;
thread_local std::vector<std::function<void()>> t_after;

// Scoped hold on g_lock that also runs the queued work. Public functions may call one another with
// it held, as start_recording() does with stop_recording(); only the outermost release runs the
// queue, so callbacks never run under the lock through an inner release.
class Locked {
 public:
  Locked() {
    g_lock.lock();
    ++t_depth;
  }
  ~Locked() {
    if (--t_depth > 0) {
      g_lock.unlock();
      return;
    }
    std::vector<std::function<void()>> after;
    // The queue is emptied into a local vector first, so a callback that takes the lock and queues
    // more work gets a fresh queue and does not disturb the loop below.
    after.swap(t_after);
    g_lock.unlock();
    for (const auto& f : after) f();
  }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
};

// Runs f once the outermost lock of this thread is released.
void later(std::function<void()> f) { t_after.push_back(std::move(f)); }

void later_status(const std::string& text) {
  // The text is captured by value, since the caller's string may be gone when the queue runs.
  later([text] { ui().status_text(0, text); });
}
void later_message(const char* title, const std::string& text, MessageIcon icon) {
  later([title, text, icon] { ui().message(title, text, icon); });
}
void later_refresh_menus() {
  if (movie_services.refresh_menus) later(movie_services.refresh_menus);
}

RecorderState state() { return RecorderState(g_state.load(std::memory_order_acquire)); }
void set_state(RecorderState s) { g_state.store(s, std::memory_order_release); }

uint32_t sample_count() { return g_rec.header.sample_count(); }
void set_sample_count(uint32_t n) { g_rec.header.set_u32(kSampleCount, n); }

// Makes room for `words` words, growing to the next multiple of 4096 bytes
// above that size; new words are zero.
void reserve_samples(uint64_t words) {
  if (g_rec.samples.size() >= words) return;
  // A request for 1023 words gives 1024, and one for 1024 gives 2048. The buffer never shrinks
  // here.
  g_rec.samples.resize(size_t((words / kGrowWords + 1) * kGrowWords), 0);
}

// Swapping with an empty vector gives the memory back, which clear() would not.
void release_samples() { std::vector<uint32_t>().swap(g_rec.samples); }

bool present_locally(int n) { return controllers[n].present != 0; }

// ---- The header's identity fields ------------------------------------------------
// The ROM name as movies store it: up to 32 bytes from the header's
// internal name, stopping at a zero byte.
std::string rom_name_of_header() {
  // Needs a non-null rom_header; its callers test that first.
  const char* p = reinterpret_cast<const char*>(rom_header + 0x20);
  return std::string(p, strnlen(p, kRomNameWidth));
}

// Describes the present setup in the header: video rate, controllers, ROM and plug-ins. It runs
// when a recording starts, when it stops, and when playback turns into recording, so the file
// names the setup that was last used to record.
void fill_identity(MovieHeader& h) {
  const bool pal = rom_header && video_standard(header_country_letter(rom_header)) == VideoStandard::Pal;
  h.set_u8(kVisPerSecond, pal ? 50 : 60);
  uint32_t flags = 0;
  int count = 0;
  for (int n = 0; n < 4; ++n) {
    if (!present_locally(n)) continue;
    ++count;
    // Controllers 1 and 2 present with a memory pak in the first give 0x13: bits 0 and 1 for
    // presence, bit 4 for the pak.
    flags |= controller_present_bit(n);
    if (controllers[n].pak == PAK_MEMPAK) flags |= controller_mempak_bit(n);
    if (controllers[n].pak == PAK_RUMBLE) flags |= controller_rumble_bit(n);
  }
  h.set_u8(kControllers, uint8_t(count));
  h.set_u32(kControllerFlags, flags);
  if (rom_header) {
    h.set_text(kRomName, kRomNameWidth, rom_name_of_header());
    // The bytes are copied as they stand, without a byte swap; check_rom() loads both sides the
    // same way, so the comparison holds.
    std::memcpy(h.bytes.data() + kRomCrc, rom_header + 0x10, 4);
    h.set_u16(kRomCountry, header_country_code(rom_header));
  } else {
    h.set_text(kRomName, kRomNameWidth, "(Unknown)");
    h.set_u32(kRomCrc, 0);
    h.set_u16(kRomCountry, 0xFFFF);
  }
  const std::array<std::string, 4> chosen = chosen_plugins();
  h.set_text(kVideoPlugin, kPluginWidth, chosen[SLOT_GFX]);
  h.set_text(kSoundPlugin, kPluginWidth, chosen[SLOT_AUDIO]);
  h.set_text(kInputPlugin, kPluginWidth, chosen[SLOT_INPUT]);
  h.set_text(kRspPlugin, kPluginWidth, chosen[SLOT_RSP]);
}

// At most `max` bytes of a UTF-8 text, never ending inside a character.
std::string utf8_prefix(const std::string& s, size_t max) {
  if (s.size() <= max) return s;
  // s[n] is the first byte left out. For the bytes 61 C3 A9 and a maximum of 2 it is A9, so n
  // steps back to the lead byte C3 and only 61 is kept.
  size_t n = max;
  // Back off continuation bytes, then the lead byte of the cut character.
  while (n > 0 && (uint8_t(s[n]) & 0xC0) == 0x80) --n;
  return s.substr(0, n);
}

// Author and description, when given; the last byte of each field stays 0.
void set_texts(const std::optional<std::string>& author, const std::optional<std::string>& description) {
  // A text that was not given leaves the field alone: zero in a new recording, the file's own text
  // in playback.
  if (author) g_rec.header.set_text(kAuthor, kAuthorWidth, utf8_prefix(*author, kAuthorWidth - 1));
  if (description)
    g_rec.header.set_text(kDescription, kDescriptionWidth, utf8_prefix(*description, kDescriptionWidth - 1));
}

// ---- Writing -----------------------------------------------------------------------
void report_write_failure() {
  // Taken before anything else, as later calls may change errno.
  const int err = errno;
  g_write_failed.store(true);
  // Periodic flushes would otherwise repeat the same message; one per movie is printed.
  if (g_rec.write_failed_reported) return;
  g_rec.write_failed_reported = true;
  std::fprintf(stderr, "[VCR]: Could not write the movie file '%s': %s\n", g_rec.path.c_str(),
               std::strerror(err));
}

bool write_now() {
  // write_movie() reads one word past the last sample, so that word must exist.
  reserve_samples(uint64_t(sample_count()) + 1);
  if (write_movie(g_rec.file.get(), g_rec.header, g_rec.samples.data(), sample_count())) return true;
  report_write_failure();
  return false;
}

void remove_file(const std::string& name, const char* failure) {
  std::error_code ec;
  // A file that is not there is no error: remove() then returns false with ec clear, and nothing
  // is printed.
  if (!std::filesystem::remove(name, ec) && ec)
    std::fprintf(stderr, failure, ec.message().c_str());
}

// Ends the recording that has not started yet: the new movie file goes, and
// the movie snapshot when this recording has written one (a file of that
// name that it did not write is left alone).
void discard_pending_recording(bool remove_snapshot) {
  set_state(VCR_IDLE);
  // The file is closed before it is removed.
  g_rec.file.reset();
  std::printf("[VCR]: Removing files (nothing recorded)\n");
  if (remove_snapshot) remove_file(g_rec.snapshot, "[VCR]: Couldn't remove save state: %s\n");
  remove_file(g_rec.file_name, "[VCR]: Couldn't remove recorded file: %s\n");
  release_samples();
}

void end_any_movie() {
  // The range tests rely on the order of the states: the pending states of recording, then
  // recording itself, and the same for playback.
  const RecorderState s = state();
  if (s >= VCR_RECORD_PENDING_START && s <= VCR_RECORDING) stop_recording();
  else if (s >= VCR_PLAY_PENDING_START && s <= VCR_PLAYING) stop_playback();
  if (movie_services.capture_running && movie_services.capture_running() && movie_services.stop_capture)
    movie_services.stop_capture();
}

bool savestates_available() {
  // The withdraw service is left out because the stop functions can do without it.
  const MovieServices& s = movie_services;
  return s.request_save && s.request_load && s.save_pending && s.load_pending && s.savestate_succeeded;
}
bool save_pending() { return movie_services.save_pending && movie_services.save_pending(); }
bool load_pending() { return movie_services.load_pending && movie_services.load_pending(); }
bool savestate_succeeded() {
  return movie_services.savestate_succeeded && movie_services.savestate_succeeded();
}

// ---- The input hook's steps ------------------------------------------------------
void append(uint32_t w) {
  const uint32_t n = sample_count();
  // Room is needed for the new sample and for the zero word after it.
  reserve_samples(uint64_t(n > g_rec.cursor ? n : g_rec.cursor) + 2);
  g_rec.samples[g_rec.cursor] = w;
  ++g_rec.cursor;
  set_sample_count(n + 1);
  g_rec.samples[n + 1] = 0;
  const uint32_t controllers_in_header = g_rec.header.u8(kControllers);
  // With two controllers a flush comes every 300 samples, which is still 150 reads of each. A
  // header that counts no controllers is treated as having one, so the remainder below is never
  // taken by zero.
  const uint32_t period = kFlushReads * (controllers_in_header ? controllers_in_header : 1);
  if ((n + 1) % period == 0) flush_movie();
}

void deliver(int port, uint32_t* w) {
  // Playback ends at whichever comes first, the last sample or the header's VI count. Samples
  // carry no controller number; they are handed out in the order of the reads, so playback must
  // read the controllers in the same order as the recording did.
  if (g_rec.cursor < sample_count() && g_frame_counter.load() < g_rec.header.vi_count()) {
    // A controller that the movie lacks reads as zero and uses up no sample, because none was
    // recorded for it.
    if (g_rec.header.controller_flags() & controller_present_bit(port)) {
      *w = g_rec.cursor < g_rec.samples.size() ? g_rec.samples[g_rec.cursor] : 0;
      ++g_rec.cursor;
    } else {
      *w = 0;
    }
    if (port == 0) g_rec.last_input = *w;
    return;
  }
  stop_playback();
  if (movie_services.on_movie_end) later(movie_services.on_movie_end);
}

void request_reset() {
  // Both flags are set before the queued reset runs. restart_pending also keeps power_on_reached()
  // from asking again at the next controller read.
  run_state.wipe_saves.store(1);
  run_state.restart_pending.store(1);
  if (movie_services.reset_rom) later(movie_services.reset_rom);
}

// A movie from power-on at a controller read: true once its ROM reset has
// completed (the flag is consumed); before that the reset is asked for,
// once, with `starting` printed.
bool power_on_reached(const char* starting) {
  if (run_state.restart_pending.load()) return false;
  // The exchange clears the flag as it reads it, so one completed reset starts only one movie.
  if (run_state.restart_done.exchange(0) != 0) return true;
  std::fputs(starting, stdout);
  request_reset();
  return false;
}

void start_recording_now(uint32_t* w) {
  // Reads and VIs that passed while the start was pending do not count for the movie.
  g_rec.cursor = 0;
  g_frame_counter.store(0);
  // The first sample is forced to zero for both the game and the movie, whatever is held on the
  // controller.
  set_state(VCR_RECORDING);
  *w = 0;
  append(*w);
}

// Advances the movie by one controller read. On entry w holds the live input for the idle and
// recording states; in the playback states the plug-in was not asked, and deliver() fills it in
// from the movie.
void state_step(int port, uint32_t* w) {
  switch (state()) {
    case VCR_IDLE: break;
    case VCR_RECORD_PENDING_START:
      if (power_on_reached("[VCR]: Starting recording...\n")) start_recording_now(w);
      break;
    case VCR_RECORD_PENDING_SNAPSHOT:
      // Until the snapshot is written the game keeps getting live input, which is not recorded.
      if (save_pending()) break;
      if (!savestate_succeeded()) {
        // Without its snapshot the movie could never be played back.
        later_message("Error",
                      "Couldn't save this movie's snapshot,\n\"" + g_rec.snapshot +
                          "\".\nThe recording was not started.",
                      MessageIcon::Error);
        // False, because the save failed: a file of that name is not this recording's and stays.
        discard_pending_recording(false);
        later_refresh_menus();
        if (movie_services.on_start_failed) later(movie_services.on_start_failed);
        break;
      }
      std::printf("[VCR]: Starting recording from Snapshot...\n");
      start_recording_now(w);
      break;
    case VCR_RECORDING: append(*w); break;
    case VCR_PLAY_PENDING_START:
      if (power_on_reached("[VCR]: Starting playback...\n")) {
        g_rec.cursor = 0;
        g_frame_counter.store(0);
        set_state(VCR_PLAYING);
        // The read that finds the reset done already takes the movie's first sample.
        deliver(port, w);
      }
      break;
    case VCR_PLAY_PENDING_SNAPSHOT:
      if (load_pending()) break;
      if (!savestate_succeeded()) {
        later_message("Error",
                      "Couldn't find or load this movie's snapshot,\n\"" + g_rec.snapshot +
                          "\".\nMake sure that file is where Tarvane can find it.",
                      MessageIcon::Error);
        // Ends the playback directly instead of through stop_playback(): the request has already
        // finished, so there is nothing to withdraw.
        set_state(VCR_IDLE);
        g_rec.file.reset();
        release_samples();
        later_refresh_menus();
        if (movie_services.on_start_failed) later(movie_services.on_start_failed);
        // The hook skipped the plug-in for this state, so the live input is fetched here now that
        // playback is off.
        input_plugin.GetKeys(port, w);
        break;
      }
      std::printf("[VCR]: Starting playback...\n");
      set_state(VCR_PLAYING);
      deliver(port, w);
      break;
    case VCR_PLAYING: deliver(port, w); break;
  }
}

// ---- Playback checks ------------------------------------------------------------------
const char* const kAbsentInMovieError[4] = {
    "Error: You have controller 1 disabled, but it is enabled in the movie file.\nIt cannot play back "
    "correctly unless you fix this first (in your input settings).\n",
    "Error: You have controller 2 disabled, but it is enabled in the movie file.\nIt cannot back "
    "correctly unless you change this first (in your input settings).\n",
    "Error: You have controller 3 disabled, but it is enabled in the movie file.\nIt cannot play back "
    "correctly unless you change this first (in your input settings).\n",
    "Error: You have controller 4 disabled, but it is enabled in the movie file.\nIt cannot play back "
    "correctly unless you change this first (in your input settings).\n",
};
const char* const kEnabledLocally[4] = {
    "Warning: You have controller 1 enabled, but it is disabled in the movie file.\nIt might not play "
    "back correctly unless you change this first (in your input settings).\n",
    "Warning: You have controller 2 enabled, but it is disabled in the movie file.\nIt might not play "
    "back correctly unless you fix this first (in your input settings).\n",
    "Warning: You have controller 3 enabled, but it is disabled in the movie file.\nIt might not play "
    "back correctly unless you fix this first (in your input settings).\n",
    "Error: You have controller 4 enabled, but it is disabled in the movie file.\nIt might not play "
    "back correctly unless you fix this first (in your input settings).\n",
};

std::string pak_text(int n, const char* what) {
  return "Warning: Controller " + std::to_string(n + 1) + " " + what +
         " in the movie.\nYou may need to change your input plugin settings accordingly for this movie "
         "to play back correctly.\n";
}

// Appends the controller texts; true when one makes playback impossible.
bool check_controllers(const MovieHeader& h, std::string& text) {
  bool error = false;
  const uint32_t flags = h.controller_flags();
  for (int n = 0; n < 4; ++n) {
    const bool local = present_locally(n);
    const bool movie = (flags & controller_present_bit(n)) != 0;
    // The only case that forbids playback: the movie has samples for a controller that is absent
    // here. The other mismatches only add warnings.
    if (!local && movie) {
      text += kAbsentInMovieError[n];
      error = true;
    } else if (local && !movie) {
      text += kEnabledLocally[n];
    } else if (local && movie) {
      const int pak = controllers[n].pak;
      const bool mempak = (flags & controller_mempak_bit(n)) != 0;
      const bool rumble = (flags & controller_rumble_bit(n)) != 0;
      // The movie's pak is compared with the one present here. A movie controller with neither pak
      // bit set expects none, so a pak in the local one is worth a warning.
      if (mempak && pak != PAK_MEMPAK) text += pak_text(n, "has a memory pack");
      if (rumble && pak != PAK_RUMBLE) text += pak_text(n, "has a rumble pack");
      if (!mempak && !rumble && pak != PAK_NONE) text += pak_text(n, "does not have a mempak or rumble pack");
    }
  }
  return error;
}

std::string format(const char* fmt, auto... args) {
  // The first call only measures the length. The second passes size + 1 so that the last character
  // is not lost to the terminator, which lands on the string's own.
  const int n = std::snprintf(nullptr, 0, fmt, args...);
  std::string s(size_t(n > 0 ? n : 0), '\0');
  std::snprintf(s.data(), s.size() + 1, fmt, args...);
  return s;
}

void check_rom(const MovieHeader& h, std::string& text) {
  // Without a ROM there is nothing to compare.
  if (!rom_header) return;
  const std::string movie_name = h.text(kRomName, kRomNameWidth);
  const std::string rom_name = rom_name_of_header();
  const unsigned movie_country = h.u16(kRomCountry);
  const unsigned rom_country = header_country_code(rom_header);
  uint32_t rom_crc;
  std::memcpy(&rom_crc, rom_header + 0x10, 4);
  const uint32_t movie_crc = h.u32(kRomCrc);
  // Only the first difference is reported, in the order name, country code, CRC; the name is
  // compared without regard to letter case.
  if (!iequals(movie_name, rom_name))
    text += format("The movie was recorded with the ROM \"%s\",\nbut you are using the ROM \"%s\",\nso the "
                   "movie probably won't play properly.\n",
                   movie_name.c_str(), rom_name.c_str());
  else if (movie_country != rom_country)
    text += format("The movie was recorded with a ROM with country code \"%d\",\nbut you are using a ROM "
                   "with country code \"%d\",\nso the movie may not play properly.\n",
                   movie_country, rom_country);
  else if (movie_crc != rom_crc)
    text += format("The movie was recorded with a ROM that has CRC \"0x%x\",\nbut you are using a ROM with "
                   "CRC \"0x%x\",\nso the movie may not play properly.\n",
                   movie_crc, rom_crc);
}

void check_plugins(const MovieHeader& h) {
  struct Check {
    size_t field;
    int slot;
    const char* text;
  };
  static const Check kChecks[4] = {
      {kInputPlugin, SLOT_INPUT,
       "Warning: The movie was recorded with the input plugin \"%s\",\nbut you are using the input plugin "
       "\"%s\",\nso the movie may not play properly."},
      {kVideoPlugin, SLOT_GFX,
       "Warning: The movie was recorded with the graphics plugin \"%s\",\nbut you are using the graphics "
       "plugin \"%s\",\nso the movie might not play properly."},
      {kSoundPlugin, SLOT_AUDIO,
       "Warning: The movie was recorded with the sound plugin \"%s\",\nbut you are using the sound plugin "
       "\"%s\",\nso the movie might not play properly."},
      {kRspPlugin, SLOT_RSP,
       "Warning: The movie was recorded with the RSP plugin \"%s\",\nbut you are using the RSP plugin "
       "\"%s\",\nso the movie probably won't play properly."},
  };
  const std::array<std::string, 4> chosen = chosen_plugins();
  for (const Check& c : kChecks) {
    const std::string movie = h.text(c.field, kPluginWidth);
    // Cut to the field width, since the header could hold no more of a longer name.
    const std::string local = chosen[size_t(c.slot)].substr(0, kPluginWidth);
    // An empty name on either side says nothing about a mismatch, so it is passed over. The result
    // goes to the console only and never stops playback.
    if (!movie.empty() && !local.empty() && !iequals(movie, local))
      std::printf(c.text, movie.c_str(), local.c_str());
  }
}

// Reads the samples after the header: as many as the header counts and the
// file holds, and the word after them when present (else zero).
void read_samples(std::FILE* f) {
  const uint32_t count = sample_count();
  struct stat st;
  const uint64_t size = fstat(fileno(f), &st) == 0 && st.st_size > 0 ? uint64_t(st.st_size) : 0;
  const uint64_t start = g_rec.header.samples_offset();
  // Counts whole words only. A version 3 file of 3024 bytes holds (3024 - 1024) / 4 = 500, so a
  // header that claims 1000 samples is brought down to 500 in memory.
  const uint64_t in_file = size > start ? (size - start) / 4 : 0;
  uint32_t usable = count;
  if (in_file < count) {
    usable = uint32_t(in_file);
    std::fprintf(stderr, "[VCR]: The movie file holds %u of its %u input samples; playback ends after them\n",
                 usable, count);
    set_sample_count(usable);
  }
  // The word after the samples is not read: it stays zero.
  g_rec.samples.assign(size_t((uint64_t(usable) + 1) / kGrowWords + 1) * kGrowWords, 0);
  size_t got = 0;
  if (std::fseek(f, long(start), SEEK_SET) == 0) got = std::fread(g_rec.samples.data(), 4, usable, f);
  if (got < usable) {
    std::fprintf(stderr, "[VCR]: Could not read the samples of the movie file '%s': %s\n",
                 g_rec.path.c_str(), std::strerror(errno));
    // Whatever a short read left behind is cleared, and the count drops to the samples really
    // read, so that playback ends there.
    std::fill(g_rec.samples.begin() + long(got), g_rec.samples.end(), 0);
    set_sample_count(uint32_t(got));
  }
  std::fseek(f, 0, SEEK_END);
}

void refresh_display_later() {
  later([] { refresh_input_display(); });
}

}  // namespace

// ---- Installation ------------------------------------------------------------------------
void install_movie_recorder() {
  // Connects the recorder to the emulator. pif_movie_active is true from the moment a start is
  // pending, while the savestate hook's movie_active is true only during actual recording or
  // playing.
  pif_input_hook = movie_input_hook;
  pif_movie_active = [] { return state() != VCR_IDLE; };
  movie_vi_hook = movie_vi_tick;
  shell_hooks.movie_input_display = refresh_input_display;
  shell_hooks.stop_movie_and_capture = stop_movie_at_run_end;
  savestate_movie_hooks.active = movie_active;
  // Adapts the optional result to the hook's form; on false the caller's record is left as it was.
  savestate_movie_hooks.save_snapshot = [](std::vector<uint8_t>& record) {
    std::optional<std::vector<uint8_t>> r = save_movie_snapshot();
    if (!r) return false;
    record = std::move(*r);
    return true;
  };
  savestate_movie_hooks.load_snapshot = load_movie_snapshot;
}

// ---- Starting and stopping ------------------------------------------------------------------
int start_recording(const std::string& path, bool from_snapshot, const std::optional<std::string>& author,
                    const std::optional<std::string>& description) {
  // The lock is held throughout, so the emulation's hooks see either the old movie or the new one
  // fully set up.
  Locked l;
  if (!run_state.restart_pending.load()) end_any_movie();
  // Tested before the file is opened, so a refusal neither creates nor empties a file.
  if (from_snapshot && !savestates_available()) {
    std::fprintf(stderr, "[VCR]: Cannot start recording from a snapshot: savestates are not available\n");
    return -1;
  }
  const std::string name = recording_file_name(path);
  // Opening with "wb" empties an existing file of that name right away.
  FilePtr f(std::fopen(name.c_str(), "wb"));
  if (!f) {
    std::fprintf(stderr, "[VCR]: Cannot start recording, could not open file '%s': %s\n", path.c_str(),
                 std::strerror(errno));
    return -1;
  }
  g_rec.path = path;
  g_rec.file_name = name;
  g_rec.file = std::move(f);
  g_rec.write_failed_reported = false;
  g_rec.read_only = false;
  later_refresh_menus();

  g_rec.header = MovieHeader::fresh();
  // This identifier later ties savestates to this movie: check_movie_snapshot() refuses records
  // that carry another one.
  g_rec.header.set_u32(kMovieId, uint32_t(uint64_t(std::time(nullptr))));
  g_rec.header.set_u16(kStartType, from_snapshot ? kStartFromSnapshot : kStartFromPowerOn);
  g_rec.samples.assign(2 * kGrowWords, 0);
  fill_identity(g_rec.header);
  set_texts(author, description);
  g_rec.cursor = 0;
  g_frame_counter.store(0);

  // The header goes out before anything else is asked for: a file that
  // cannot take it is no movie.
  if (std::fwrite(g_rec.header.bytes.data(), 1, kMovieHeaderSize, g_rec.file.get()) != kMovieHeaderSize ||
      std::fflush(g_rec.file.get()) != 0) {
    // Called before the file is closed, so that errno still belongs to the failed write.
    report_write_failure();
    g_rec.file.reset();
    remove_file(name, "[VCR]: Couldn't remove recorded file: %s\n");
    release_samples();
    return -1;
  }
  if (from_snapshot) {
    std::printf("[VCR]: Saving state...\n");
    g_rec.snapshot = movie_snapshot_path(path);
    // The recording is not running yet; state_step() starts it at a controller read after the save
    // has finished. A savestate taken in this state gets no movie record from
    // save_movie_snapshot().
    set_state(VCR_RECORD_PENDING_SNAPSHOT);
    movie_services.request_save(g_rec.snapshot);
  } else {
    g_rec.snapshot = movie_snapshot_path(path);
    // A reset finished before this start (by the user, say) is not this
    // movie's: the movie waits for its own.
    if (!run_state.restart_pending.load()) run_state.restart_done.store(0);
    set_state(VCR_RECORD_PENDING_START);
  }
  return 0;
}

int stop_recording() {
  Locked l;
  switch (state()) {
    case VCR_RECORD_PENDING_START: discard_pending_recording(false); return 0;
    case VCR_RECORD_PENDING_SNAPSHOT: {
      // A snapshot not yet written is not written any more; one written
      // already goes with the movie file.
      const bool written = movie_services.withdraw_savestate_request
                               ? movie_services.withdraw_savestate_request()
                               : !save_pending() && savestate_succeeded();
      // The snapshot is removed only if this recording wrote it.
      discard_pending_recording(written);
      later_refresh_menus();
      return 0;
    }
    case VCR_RECORDING:
      fill_identity(g_rec.header);
      // Flushes write from the start and never shorten the file, so samples from before a rewind
      // may still follow the end. After 1000 samples, a rewind to 400 and 100 new ones, the cut
      // leaves 1024 + 4 x 501 = 3028 bytes.
      if (write_now() && !cut_movie_file(g_rec.file.get(), sample_count())) report_write_failure();
      set_state(VCR_IDLE);
      // Closing comes after the last write and the cut, which both need the open stream.
      g_rec.file.reset();
      std::printf("[VCR]: Record stopped. Recorded %ld input samples\n", long(sample_count()));
      release_samples();
      later_refresh_menus();
      later_status("Stopped recording.");
      return 0;
    default: return -1;
  }
}

int start_playback(const std::string& path, const std::optional<std::string>& author,
                   const std::optional<std::string>& description) {
  Locked l;
  // An active movie is ended before the new file is examined, so it stays stopped even when the
  // checks below refuse the new one.
  if (!run_state.restart_pending.load()) end_any_movie();
  const std::string cut = cut_movie_extension(path);
  std::string error;
  FilePtr f = open_movie_by_name(path, error);
  if (!f) {
    std::fprintf(stderr, "[VCR]: Cannot start playback, could not open .rzq file '%s': %s\n", cut.c_str(),
                 error.c_str());
    return -1;
  }
  // A local header serves the checks; g_rec takes it over only once playback is certain to go
  // ahead.
  MovieHeader h;
  const int status = read_movie_header(f.get(), h);
  if (status != MOVIE_SUCCESS) {
    std::fprintf(stderr, "[VCR]: Error playing movie: %s.\n", movie_status_name(status));
    return -1;
  }
  if (h.from_snapshot() && !savestates_available()) {
    std::fprintf(stderr, "[VCR]: Cannot play a movie that starts from a snapshot: savestates are not available\n");
    return -1;
  }

  std::string warnings;
  const bool error_found = check_controllers(h, warnings);
  check_rom(h, warnings);
  if (!warnings.empty()) {
    // All controller and ROM texts share one message, which is an error as soon as one of them
    // rules out playback.
    if (error_found) later_message("Error", warnings, MessageIcon::Error);
    else later_message("Warning", warnings, MessageIcon::Warning);
  }
  check_plugins(h);
  // Refused only after every check has run, so the user learns of all the mismatches at once.
  if (error_found) return -1;

  g_rec.path = cut;
  g_rec.file_name.clear();
  g_rec.header = h;
  g_rec.write_failed_reported = false;
  // Relies on the header and path set just above, and may lower the sample count in g_rec.header;
  // the local h keeps the file's number.
  read_samples(f.get());
  g_rec.file = std::move(f);
  g_rec.cursor = 0;
  g_frame_counter.store(0);
  g_rec.snapshot = movie_snapshot_path(cut);
  if (h.from_snapshot()) {
    std::printf("[VCR]: Loading state...\n");
    set_state(VCR_PLAY_PENDING_SNAPSHOT);
    movie_services.request_load(g_rec.snapshot);
  } else {
    // A finished reset that came before this start must not count as the movie's own. If one is
    // still pending, its completion is the one that playback waits for.
    if (!run_state.restart_pending.load()) run_state.restart_done.store(0);
    set_state(VCR_PLAY_PENDING_START);
  }
  // These texts change only the header in memory. They reach the file if loading a savestate turns
  // this playback into a recording, since playback itself writes nothing.
  set_texts(author, description);
  return 0;
}

int stop_playback() {
  Locked l;
  const RecorderState s = state();
  // Recording states and idle are refused, so this cannot discard a recording by mistake.
  if (s < VCR_PLAY_PENDING_START || s > VCR_PLAYING) return -1;
  // A snapshot not yet loaded is not loaded any more.
  if (s == VCR_PLAY_PENDING_SNAPSHOT && movie_services.withdraw_savestate_request)
    movie_services.withdraw_savestate_request();
  release_samples();
  g_rec.file.reset();
  set_state(VCR_IDLE);
  // A start that was still pending ends without a message, as nothing was played.
  if (s == VCR_PLAYING) {
    std::printf("[VCR]: Playback stopped (%ld samples played)\n", long(g_rec.cursor));
    later_refresh_menus();
    later_status("Stopped playback.");
  }
  return 0;
}

void stop_movie_at_run_end() {
  Locked l;
  end_any_movie();
}

void toggle_read_only() {
  Locked l;
  // Takes effect at the next savestate load; the running movie is not switched by it.
  g_rec.read_only = !g_rec.read_only;
  later_refresh_menus();
  later_status(g_rec.read_only ? "read-only" : "read+write");
}

void set_read_only(bool on) {
  Locked l;
  g_rec.read_only = on;
  later_refresh_menus();
}

bool read_only() {
  Locked l;
  return g_rec.read_only;
}

// ---- State ----------------------------------------------------------------------------------
RecorderState recorder_state() { return state(); }
bool movie_active() {
  const RecorderState s = state();
  // Pending starts are left out, as the movie has no position yet that a savestate could carry.
  return s == VCR_RECORDING || s == VCR_PLAYING;
}
bool movie_awaits_reset() {
  const RecorderState s = state();
  // Tells a start that waits for its reset from one whose reset has completed and which only needs
  // the next controller read.
  return (s == VCR_RECORD_PENDING_START || s == VCR_PLAY_PENDING_START) &&
         run_state.restart_pending.load() && !run_state.restart_done.load();
}
int32_t movie_frame_counter() { return int32_t(g_frame_counter.load()); }
void set_pause_at_frame(int32_t frame) {
  Locked l;
  g_rec.pause_at = frame;
}
MovieHeader movie_header() {
  Locked l;
  return g_rec.header;
}
std::vector<uint32_t> movie_samples() {
  Locked l;
  const size_t n = sample_count();
  // Returns a copy limited to what the buffer holds: after a stop the buffer is released while the
  // header keeps its count, and the result is then empty.
  return std::vector<uint32_t>(g_rec.samples.begin(), g_rec.samples.begin() + std::min(n, g_rec.samples.size()));
}
uint32_t movie_sample_cursor() {
  Locked l;
  return g_rec.cursor;
}
bool movie_write_failed() { return g_write_failed.load(); }

// ---- Hooks -----------------------------------------------------------------------------------
void movie_input_hook(int port, uint32_t* word) {
  {
    // This first hold ends before the script callback, so the callback may call recorder
    // functions, and work queued here has already run by then.
    Locked l;
    const RecorderState s = state();
    // In the playback states the live input is not wanted: deliver() supplies the word.
    if (s != VCR_PLAY_PENDING_START && s != VCR_PLAY_PENDING_SNAPSHOT && s != VCR_PLAYING)
      input_plugin.GetKeys(port, word);
  }
  if (movie_services.script_input) movie_services.script_input(port, word);
  // The state is looked up afresh in state_step(), because the callback may have started or
  // stopped a movie. During recording the word is stored as the script left it.
  Locked l;
  if (port == 0) g_rec.last_input = *word;
  state_step(port, word);
}

void movie_vi_tick() {
  Locked l;
  // fetch_add() returns the old value, so frame is the number of VIs including this one.
  const uint32_t frame = g_frame_counter.fetch_add(1) + 1;
  // Keeps the header's length current, so any flush stores a matching VI count; playback later
  // stops at this number.
  if (state() == VCR_RECORDING) g_rec.header.set_u32(kViCount, frame);
  const bool advancing = run_state.frame_advance.load(std::memory_order_relaxed) != 0;
  const bool fast = run_state.fast_forward.load(std::memory_order_relaxed) == 0;
  if (advancing || frame % (fast ? 80 : 10) == 0) refresh_display_later();
  // With >= a frame already passed still pauses at the next VI. The request is cleared first, so
  // it fires once.
  if (state() == VCR_PLAYING && g_rec.pause_at >= 0 && int32_t(frame) >= g_rec.pause_at) {
    g_rec.pause_at = -1;
    if (movie_services.pause) later(movie_services.pause);
  }
}

bool flush_movie() {
  Locked l;
  const RecorderState s = state();
  // Outside a recording there is nothing to write, which counts as success. The state test also
  // keeps a movie file from being written during playback.
  if (s < VCR_RECORD_PENDING_START || s > VCR_RECORDING || !g_rec.file) return true;
  return write_now();
}

// ---- Savestates ---------------------------------------------------------------------------------
std::optional<std::vector<uint8_t>> save_movie_snapshot() {
  Locked l;
  if (!movie_active()) return std::nullopt;
  try {
    // The record includes the word after the last sample, so the buffer must reach that far.
    reserve_samples(uint64_t(sample_count()) + 1);
    return build_movie_snapshot(g_rec.header.u32(kMovieId), g_rec.cursor, g_frame_counter.load(),
                                sample_count(), g_rec.samples.data());
  } catch (const std::bad_alloc&) {
    // Running out of memory yields no record instead of an exception in the savestate code.
    return std::nullopt;
  }
}

int load_movie_snapshot(const uint8_t* record, size_t length) {
  Locked l;
  const RecorderState previous = state();
  if (previous == VCR_IDLE) return MOVIE_NOT_FROM_A_MOVIE;
  MovieSnapshotView rec;
  // All checks come before any change, so a record that is refused leaves the movie exactly as it
  // was.
  const int status = check_movie_snapshot(record, length, g_rec.header.u32(kMovieId), rec);
  if (status != MOVIE_SUCCESS) return status;

  if (g_rec.read_only) {
    // The record's samples are not used here. Its cursor must therefore lie within the samples of
    // the movie in memory, not just within its own.
    if (rec.cursor > sample_count()) return MOVIE_INVALID_FRAME;
    if (previous == VCR_RECORDING) {
      // Must come before the change to playing, since flush_movie() writes only in the recording
      // states.
      flush_movie();
      later_refresh_menus();
    }
    set_state(VCR_PLAYING);
    g_rec.cursor = rec.cursor;
    g_frame_counter.store(rec.frame_counter);
    return MOVIE_SUCCESS;
  }

  // Set before the flush, which would otherwise write nothing when coming from playback. It saves
  // the movie as it stood before the samples after the cursor are given up.
  set_state(VCR_RECORDING);
  flush_movie();
  if (previous == VCR_PLAYING) {
    later_refresh_menus();
    fill_identity(g_rec.header);
  }
  g_rec.header.set_u32(kRerecords, g_rec.header.u32(kRerecords) + 1);
  g_rec.cursor = rec.cursor;
  // The recording now ends at the cursor. A record with 1000 samples taken at cursor 400 leaves
  // 400, and the next controller read becomes sample 400.
  set_sample_count(rec.cursor);
  g_frame_counter.store(rec.frame_counter);
  try {
    reserve_samples(uint64_t(rec.sample_count) + 2);
  } catch (const std::bad_alloc&) {
    // The recording keeps what it had up to the cursor.
    reserve_samples(uint64_t(rec.cursor) + 1);
  }
  // Limited to the buffer's size, because the smaller allocation above may hold only the words up
  // to the cursor.
  const uint32_t copy = uint32_t(std::min<uint64_t>(uint64_t(rec.sample_count) + 1, g_rec.samples.size()));
  for (uint32_t i = 0; i < copy; ++i) g_rec.samples[i] = rec.word(i);
  // Restores the rule that a zero word follows the last sample; the copy had put the record's old
  // sample there.
  g_rec.samples[rec.cursor] = 0;
  // Brings the file in line with the rewound movie at once, without waiting for the next periodic
  // flush.
  flush_movie();
  return MOVIE_SUCCESS;
}

// ---- Display and information ------------------------------------------------------------------------
std::string movie_input_display_text() {
  Locked l;
  const std::string buttons = input_display_text(g_rec.last_input);
  const int frame = movie_frame_counter();
  switch (state()) {
    // Frame, then samples so far in brackets: "120 (240) A". Playback shows each number with its
    // total, as in "120/900 (240/1800) A".
    case VCR_RECORDING: return format("%d (%d) %s", frame, int(g_rec.cursor), buttons.c_str());
    case VCR_PLAYING:
      return format("%d/%d (%d/%d) %s", frame, int(g_rec.header.vi_count()), int(g_rec.cursor),
                    int(sample_count()), buttons.c_str());
    default: return buttons;
  }
}

void refresh_input_display() {
  // The text is complete and this function's own hold on the lock is over before the interface is
  // called.
  const std::string text = movie_input_display_text();
  ui().status_text(0, text);
}

MovieHeader movie_header_info(const std::string& path, int* status) {
  // The movie asked about may be the one being recorded, so its file is brought up to date first.
  flush_movie();
  MovieHeader h;
  // These defaults are what the caller gets on failure, since read_movie_header() changes h only
  // on success.
  h.set_text(kRomName, kRomNameWidth, "(no ROM)");
  h.set_u16(kRomCountry, 0xFFFF);
  std::string error;
  FilePtr f = open_movie_by_name(path, error);
  if (!f) {
    std::fprintf(stderr, "[VCR]: Could not get header info of .rzq file\n\"%s\": %s\n", path.c_str(),
                 error.c_str());
    if (status) *status = MOVIE_FILE_NOT_FOUND;
    return h;
  }
  const int read = read_movie_header(f.get(), h);
  if (status) *status = read;
  return h;
}
