// Whole-buffer gzip streams for the program's own small files (the ROM
// database, the ROM browser's cache and directory list).
#pragma once
#include <cstddef>
#include <string>
#include <vector>

// A gzip stream of the bytes; false when zlib fails.
bool gzip_compress(const void* data, size_t size, std::vector<unsigned char>& out);

enum class GzipRead { Ok, Missing, Damaged };
// Reads a whole file through a gzip stream (an uncompressed file reads as
// itself). Missing when it cannot be opened; Damaged (with the reason in
// `error`) when the stream is corrupt or cut short. `out` holds what was
// read before the damage.
GzipRead gzip_read_file(const std::string& path, std::vector<unsigned char>& out, std::string& error);
