// Whole-file replacement that never leaves a half-written file: the data go
// to "<name>.tmp" in the same directory, are flushed to disk, the temporary
// file is renamed over the old one and the directory is flushed, so the new
// name survives a power cut. An existing file without write permission (no
// write bit in its mode, or not writable by this process) is never replaced:
// that is a failed write. On failure the old file is untouched, the
// temporary removed, and one line goes to standard error; when only the
// final directory flush fails the new contents are in place but the write
// still counts as failed, since they may not survive a power cut.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

bool write_file_atomic(const std::string& path, const void* data, size_t size);
// The same without the line: the reason goes to `error` ("create: No space
// left on device"), for callers that report a failure their own way.
bool write_file_atomic(const std::string& path, const void* data, size_t size, std::string& error);
inline bool write_file_atomic(const std::string& path, const std::string& data) {
  return write_file_atomic(path, data.data(), data.size());
}
inline bool write_file_atomic(const std::string& path, const std::vector<unsigned char>& data) {
  return write_file_atomic(path, data.data(), data.size());
}

// Reads a whole file; false when it cannot be opened or read.
bool read_file(const std::string& path, std::vector<unsigned char>& out);
