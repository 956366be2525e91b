/*
 * Packs a movie's position and samples into a byte record for a savestate, and checks such a
 * record when it comes back. Numbers are stored byte by byte, so neither alignment nor host byte
 * order matters.
 */
#include "movie/movie_snapshot.h"

#include <cstring>

#include "movie/movie_file.h"

namespace {
uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void put_le32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
}  // namespace

uint32_t MovieSnapshotView::word(uint32_t i) const { return le32(words + 4 * size_t(i)); }

std::vector<uint8_t> build_movie_snapshot(uint32_t movie_id, uint32_t cursor, uint32_t frame_counter,
                                          uint32_t count, const uint32_t* words) {
  // For 2 samples this is 28 bytes: 16 fixed ones and 3 words.
  std::vector<uint8_t> r(size_t(movie_snapshot_length(count)));
  put_le32(r.data(), movie_id);
  put_le32(r.data() + 4, cursor);
  put_le32(r.data() + 8, frame_counter);
  put_le32(r.data() + 12, count);
  for (size_t i = 0; i <= count; ++i) put_le32(r.data() + kMovieSnapshotFixed + 4 * i, words[i]);
  return r;
}

int check_movie_snapshot(const uint8_t* record, size_t length, uint32_t movie_id,
                         MovieSnapshotView& out) {
  if (length < kMovieSnapshotFixed) return MOVIE_WRONG_FORMAT;
  MovieSnapshotView v;
  v.movie_id = le32(record);
  v.cursor = le32(record + 4);
  v.frame_counter = le32(record + 8);
  v.sample_count = le32(record + 12);
  // The view points into the record and does not own it, so the record must outlive the view.
  v.words = record + kMovieSnapshotFixed;
  if (v.movie_id != movie_id) return MOVIE_NOT_FROM_THIS_MOVIE;
  if (v.cursor > v.sample_count) return MOVIE_INVALID_FRAME;
  if (length < movie_snapshot_length(v.sample_count)) return MOVIE_WRONG_FORMAT;
  // Filled only once all checks have passed; otherwise the caller's view is untouched.
  out = v;
  return MOVIE_SUCCESS;
}
