// Movie bytes in: the header reader, the playback start (samples read after
// the header) and the movie snapshot checks must neither crash nor read
// past a buffer. The header reader leaves the caller's record alone on a
// refusal; a record the checks accept is long enough for its samples.
//
// The input is the movie file; its last 1/4 (at least 16 bytes when there
// are that many) doubles as a snapshot record for the movie it plays.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/emu/run_state.h"
#include "fuzz/quiet_ui.h"
#include "movie/movie_file.h"
#include "movie/movie_snapshot.h"
#include "movie/recorder.h"
#include "plugins/plugin_host.h"

namespace {

int movie_fd = -1;
std::string movie_path;

QuietUi quiet;

void check_header(const uint8_t* data, size_t size) {
  std::FILE* f = fdopen(dup(movie_fd), "rb");
  if (!f) std::abort();
  MovieHeader h;
  h.bytes.fill(0x5A);
  const int status = read_movie_header(f, h);
  std::fclose(f);
  if (status != MOVIE_SUCCESS) {
    if (status != MOVIE_WRONG_FORMAT && status != MOVIE_WRONG_VERSION) std::abort();
    for (uint8_t b : h.bytes)
      if (b != 0x5A) std::abort();
    return;
  }
  if (size < 512 || std::memcmp(data, "RZQ\x1a", 4) != 0) std::abort();
  if (h.version() < 1 || h.version() > 3) std::abort();
  if (h.version() == 3 && (size < 1024 || std::memcmp(h.bytes.data(), data, 1024) != 0)) std::abort();
  if (h.version() != 3 && std::memcmp(h.bytes.data(), data, 0x122) != 0) std::abort();
}

void check_record(const uint8_t* data, size_t size) {
  MovieSnapshotView v;
  const uint32_t id = size >= 4 ? uint32_t(data[0] | data[1] << 8 | data[2] << 16 | uint32_t(data[3]) << 24) : 0;
  if (check_movie_snapshot(data, size, id, v) != MOVIE_SUCCESS) return;
  if (movie_snapshot_length(v.sample_count) > size || v.cursor > v.sample_count) std::abort();
  uint32_t sum = 0;
  for (uint32_t i = 0; i <= v.sample_count; ++i) sum += v.word(i);
  if (sum == 0x7FFFFFFF) std::printf(" ");  // keeps the reads
}

// Plays the movie: every sample it holds, then snapshot loads.
void play(const uint8_t* tail, size_t tail_size) {
  if (start_playback(movie_path) != 0) return;
  run_state.restart_pending.store(0);
  run_state.restart_done.store(1);
  for (int i = 0; i < 64 && recorder_state() != VCR_IDLE; ++i) {
    uint32_t w = 0;
    movie_input_hook(i % 4, &w);
    if (i % 3 == 0) movie_vi_tick();
  }
  if (movie_active()) {
    if (!save_movie_snapshot()) std::abort();
    for (bool ro : {true, false}) {
      set_read_only(ro);
      load_movie_snapshot(tail, tail_size);
    }
  }
  stop_recording();
  stop_playback();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  movie_fd = memfd_create("fuzz-movie", MFD_CLOEXEC);
  if (movie_fd < 0) std::abort();
  movie_path = "/proc/self/fd/" + std::to_string(movie_fd);
  set_ui(&quiet);
  movie_services = default_movie_services();
  movie_services.reset_rom = [] {};
  movie_services.pause = [] {};
  for (int n = 0; n < 4; ++n) {
    controllers[n].present = 1;
    controllers[n].pak = PAK_MEMPAK;
  }
  // Warnings go to standard output; libFuzzer reports on standard error.
  if (!std::freopen("/dev/null", "w", stdout)) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (ftruncate(movie_fd, 0) != 0) std::abort();
  if (size > 0 && pwrite(movie_fd, data, size, 0) != ssize_t(size)) std::abort();
  check_header(data, size);
  const size_t tail = size / 4 < 16 && size >= 16 ? 16 : size / 4;
  check_record(data + size - tail, tail);
  play(data + size - tail, tail);
  return 0;
}
