// The movie file: a 1024-byte header (512 bytes in versions 1 and 2)
// followed by the sample stream, one 32-bit little-endian button word per
// controller read, and one further word after the last sample.
//
// The header is kept as its bytes; fields are read and written through
// memcpy accessors at their offsets, so its layout is the file's layout.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

constexpr size_t kMovieHeaderSize = 0x400;
constexpr size_t kOldMovieHeaderSize = 0x200;  // versions 1 and 2
constexpr uint32_t kMovieVersion = 3;

// Field offsets and widths.
namespace movie_field {
constexpr size_t kSignature = 0x000;      // "RZQ" 0x1A
constexpr size_t kVersion = 0x004;
constexpr size_t kMovieId = 0x008;        // recording start, seconds since 1970, low 32 bits
constexpr size_t kViCount = 0x00C;
constexpr size_t kRerecords = 0x010;
constexpr size_t kVisPerSecond = 0x014;   // 1 byte
constexpr size_t kControllers = 0x015;    // 1 byte
constexpr size_t kSampleCount = 0x018;
constexpr size_t kStartType = 0x01C;      // 2 bytes: 1 snapshot, 2 power-on; bit 0 tested
constexpr size_t kControllerFlags = 0x020;
constexpr size_t kRomName = 0x0C4;
constexpr size_t kRomNameWidth = 32;
constexpr size_t kRomCrc = 0x0E4;         // CRC1's bytes as the image holds them
constexpr size_t kRomCountry = 0x0E8;     // 2 bytes
constexpr size_t kVideoPlugin = 0x122;
constexpr size_t kSoundPlugin = 0x162;
constexpr size_t kInputPlugin = 0x1A2;
constexpr size_t kRspPlugin = 0x1E2;
constexpr size_t kPluginWidth = 64;
constexpr size_t kAuthor = 0x222;
constexpr size_t kAuthorWidth = 222;
constexpr size_t kDescription = 0x300;
constexpr size_t kDescriptionWidth = 256;
// Versions 1 and 2.
constexpr size_t kOldAuthor = 0x044;
constexpr size_t kOldAuthorWidth = 48;
constexpr size_t kOldDescription = 0x074;
constexpr size_t kOldDescriptionWidth = 80;
constexpr size_t kOldPluginsFrom = 0x0EA;  // the four names start within 120 bytes of here
}  // namespace movie_field

constexpr uint16_t kStartFromSnapshot = 1;
constexpr uint16_t kStartFromPowerOn = 2;

// Controller flags: bit n present, bit 4+n memory pak, bit 8+n rumble pak.
constexpr uint32_t controller_present_bit(int n) { return 1u << n; }
constexpr uint32_t controller_mempak_bit(int n) { return 1u << (4 + n); }
constexpr uint32_t controller_rumble_bit(int n) { return 1u << (8 + n); }

struct MovieHeader {
  std::array<uint8_t, kMovieHeaderSize> bytes{};

  uint32_t u32(size_t off) const;
  uint16_t u16(size_t off) const;
  uint8_t u8(size_t off) const { return bytes[off]; }
  void set_u32(size_t off, uint32_t v);
  void set_u16(size_t off, uint16_t v);
  void set_u8(size_t off, uint8_t v) { bytes[off] = v; }
  // A text field: its bytes up to the first zero, never past `width`.
  std::string text(size_t off, size_t width) const;
  // Stores up to `width` bytes of s and zero-fills the rest of the field
  // (a text of `width` bytes or more fills it without a terminator).
  void set_text(size_t off, size_t width, std::string_view s);

  uint32_t version() const { return u32(movie_field::kVersion); }
  uint32_t sample_count() const { return u32(movie_field::kSampleCount); }
  uint32_t vi_count() const { return u32(movie_field::kViCount); }
  uint32_t controller_flags() const { return u32(movie_field::kControllerFlags); }
  bool from_snapshot() const { return (u16(movie_field::kStartType) & 1) != 0; }
  // Where the samples start: 0x200 in versions 1 and 2, else 0x400.
  size_t samples_offset() const;
  // A new version 3 header: signature, version, everything else zero.
  static MovieHeader fresh();
};

// Movie status codes, shared by header reading and snapshot checks.
enum MovieStatus : int {
  MOVIE_SUCCESS = 0,
  MOVIE_WRONG_FORMAT = 1,
  MOVIE_WRONG_VERSION = 2,
  MOVIE_FILE_NOT_FOUND = 3,
  MOVIE_NOT_FROM_THIS_MOVIE = 4,
  MOVIE_NOT_FROM_A_MOVIE = 5,
  MOVIE_INVALID_FRAME = 6,
  MOVIE_UNKNOWN_ERROR = 7,
};
// "Success", "Wrong Format" ... "Unknown Error"; codes outside 0-7 give
// "Unknown Error".
const char* movie_status_name(int code);

// Reads the header from the start of an open file. Versions 1 and 2 are
// upgraded in place (names moved to their version 3 places) but keep their
// version number, which tells where the samples start. On any status but
// MOVIE_SUCCESS `header` is left unchanged.
int read_movie_header(std::FILE* file, MovieHeader& header);

// Moves the texts of a version 1 or 2 header (first 512 bytes as read,
// second half zero) to their version 3 places.
void upgrade_old_movie_header(MovieHeader& header);

// Writes the header (as version 3) at offset 0 and `count` + 1 sample words
// at 0x400, then flushes the stream. False on any failed call (errno tells).
bool write_movie(std::FILE* file, MovieHeader& header, const uint32_t* samples, uint32_t count);
// Cuts the file to exactly 0x400 + 4 x (count + 1) bytes.
bool cut_movie_file(std::FILE* file, uint32_t count);

// ---- Names ------------------------------------------------------------
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// The movie snapshot beside a movie: the path with everything from the
// first "." after its last "\" or "/" removed, then ".st".
std::string movie_snapshot_path(const std::string& movie_path);
// The file a recording writes: the path, with ".rzq" appended when it has
// no "." after its last "\" or "/".
std::string recording_file_name(const std::string& path);
// The path with a last extension of ".rzq" or ".st" (any letter case) cut off.
std::string cut_movie_extension(const std::string& path);
// Opens a movie by name: the path with ".rzq"/".st" cut off, then that
// with ".rzq" appended, each for reading and writing, then for reading
// only. Null when all four fail; `error` then holds the system's text.
FilePtr open_movie_by_name(const std::string& path, std::string& error);
