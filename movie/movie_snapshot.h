// The movie snapshot record: the movie data a savestate carries when it is
// taken while a movie records or plays, so that loading it rewinds the
// recording or jumps within the playback.
//
//   offset 0   movie identifier of the active movie
//          4   sample cursor (samples recorded or played so far)
//          8   frame counter (VIs since the movie started)
//         12   N, the movie's input sample count
//         16   N + 1 words: samples 0 .. N-1 and the word after them
//
// 20 + 4 x N bytes, every number little-endian.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct MovieSnapshotView {
  uint32_t movie_id = 0;
  uint32_t cursor = 0;
  uint32_t frame_counter = 0;
  uint32_t sample_count = 0;
  const uint8_t* words = nullptr;  // sample_count + 1 little-endian words inside the record

  uint32_t word(uint32_t i) const;  // i <= sample_count
};

constexpr size_t kMovieSnapshotFixed = 16;
// The length of a record holding `count` samples (20 + 4 x count), in 64 bits.
constexpr uint64_t movie_snapshot_length(uint32_t count) { return 20 + 4 * uint64_t(count); }

// Builds a record from count + 1 words.
std::vector<uint8_t> build_movie_snapshot(uint32_t movie_id, uint32_t cursor, uint32_t frame_counter,
                                          uint32_t count, const uint32_t* words);

// The checks a record passes before it is applied to the movie with the
// identifier `movie_id`, in this order: shorter than 16 bytes gives
// MOVIE_WRONG_FORMAT; another identifier MOVIE_NOT_FROM_THIS_MOVIE; a
// cursor above its own count MOVIE_INVALID_FRAME; shorter than 20 + 4 x N
// (computed in 64 bits) MOVIE_WRONG_FORMAT. MOVIE_SUCCESS fills `out`.
int check_movie_snapshot(const uint8_t* record, size_t length, uint32_t movie_id,
                         MovieSnapshotView& out);
