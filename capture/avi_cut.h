// Cutting an AVI file back to a chunk boundary: after a failed write the
// file ends in a partial chunk and lacks its index and final headers. The
// cut drops everything after `end` and rewrites, in place, the sizes of the
// RIFF and 'movi' lists that `end` falls in, the frame counts of the main
// header, the stream headers and the extended header, and clears the main
// header's index flags, so readers take the file as it is: a valid AVI
// file without an index.
#pragma once
#include <cstdint>
#include <string>

struct AviCutResult {
  uint64_t video_frames = 0;  // video chunks kept (stream 0)
  uint64_t audio_bytes = 0;   // audio data kept (stream 1)
};

// `fd` is open for reading and writing; `end` is the offset just after the
// last complete chunk. False with `error` when the file is not an AVI file
// whose headers lie before `end`, or it cannot be read or written.
bool cut_avi_file(int fd, uint64_t end, AviCutResult& result, std::string& error);
