/*
 * Reads, upgrades and writes movie files and derives the file names that belong to a movie. A
 * header is handled as raw bytes: read_movie_header() checks it, moves the texts of old versions
 * to their current places and hands it over only when everything succeeded. write_movie() puts out
 * the header and the samples from the start of the file, and cut_movie_file() then drops what lies
 * beyond them. The name helpers look for dots only after the last separator, so dots in directory
 * names do not count.
 */
#include "movie/movie_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstring>

#include "platform/ascii.h"

static_assert(std::endian::native == std::endian::little,
              "movie samples are written as host words, which must be little-endian");

namespace {

constexpr uint8_t kSignature[4] = {'R', 'Z', 'Q', 0x1A};
constexpr const char* kUnknownPlugin = "(unknown)";

const char* const kStatusNames[8] = {
    "Success",             "Wrong Format",      "Wrong Version", "File Not Found",
    "Not From This Movie", "Not From A Movie",  "Invalid Frame", "Unknown Error",
};

// Tells whether a byte can begin a plug-in name in the search of upgrade_old_movie_header(): an
// ASCII letter or the digit 1. Zero bytes never match.
bool name_like(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '1'; }

// The last "\" or "/" of a path, or npos.
size_t last_separator(const std::string& path) { return path.find_last_of("\\/"); }

// Offset of the first "." after the last separator, or npos.
size_t first_dot_of_name(const std::string& path) {
  const size_t sep = last_separator(path);
  return path.find('.', sep == std::string::npos ? 0 : sep + 1);
}

}  // namespace

// memcpy needs no alignment, and the host order equals the file order by the assertion above. The
// offset is not checked, so off + 4 must lie within the header.
uint32_t MovieHeader::u32(size_t off) const {
  uint32_t v;
  std::memcpy(&v, bytes.data() + off, 4);
  return v;
}
uint16_t MovieHeader::u16(size_t off) const {
  uint16_t v;
  std::memcpy(&v, bytes.data() + off, 2);
  return v;
}
void MovieHeader::set_u32(size_t off, uint32_t v) { std::memcpy(bytes.data() + off, &v, 4); }
void MovieHeader::set_u16(size_t off, uint16_t v) { std::memcpy(bytes.data() + off, &v, 2); }

std::string MovieHeader::text(size_t off, size_t width) const {
  const char* p = reinterpret_cast<const char*>(bytes.data() + off);
  return std::string(p, strnlen(p, width));
}

void MovieHeader::set_text(size_t off, size_t width, std::string_view s) {
  // A longer text is cut at the byte, even inside a UTF-8 character; callers that care shorten it
  // first.
  const size_t n = s.size() < width ? s.size() : width;
  std::memset(bytes.data() + off, 0, width);
  std::memcpy(bytes.data() + off, s.data(), n);
}

// Needs the version as read from the file: write_movie() sets it to 3, after which this gives
// 0x400.
size_t MovieHeader::samples_offset() const {
  return version() == 1 || version() == 2 ? kOldMovieHeaderSize : kMovieHeaderSize;
}

MovieHeader MovieHeader::fresh() {
  MovieHeader h;
  std::memcpy(h.bytes.data(), kSignature, 4);
  h.set_u32(movie_field::kVersion, kMovieVersion);
  return h;
}

const char* movie_status_name(int code) {
  return code >= 0 && code < 8 ? kStatusNames[code] : kStatusNames[MOVIE_UNKNOWN_ERROR];
}

void upgrade_old_movie_header(MovieHeader& h) {
  using namespace movie_field;
  uint8_t* b = h.bytes.data();
  // The names stood one after another at an offset that was not stored:
  // look for the most names whose first characters are name-like.
  constexpr size_t kDest[4] = {kVideoPlugin, kSoundPlugin, kInputPlugin, kRspPlugin};
  int found = 0;
  size_t at = 0;
  // Four names in a row are tried at all offsets before three are, so a longer run wins over a
  // shorter one that starts earlier. The highest byte tested is 0x0EA + 119 + 192 = 545, inside
  // the 1024-byte array; bytes from 512 on are zero and never match.
  for (int names = 4; names >= 1 && !found; --names)
    for (size_t o = 0; o < 120; ++o) {
      bool all = true;
      for (int i = 0; i < names && all; ++i) all = name_like(b[kOldPluginsFrom + o + kPluginWidth * size_t(i)]);
      if (all) {
        found = names;
        at = o;
        break;
      }
    }
  // The names found are the last ones (RSP last); the missing ones are the
  // first ones.
  if (found) std::memmove(b + kDest[4 - found], b + kOldPluginsFrom + at, kPluginWidth * size_t(found));
  // With three names found, they land in the sound, input and RSP fields and only the video field
  // gets the placeholder; with none found, all four do.
  for (int i = 0; i < 4 - found; ++i) h.set_text(kDest[i], kPluginWidth, kUnknownPlugin);

  // Both texts are copied out before the fields are written, and the old widths suffice because
  // the rest of the new fields is still zero.
  const std::string author = h.text(kOldAuthor, kOldAuthorWidth);
  const std::string description = h.text(kOldDescription, kOldDescriptionWidth);
  h.set_text(kAuthor, kOldAuthorWidth, author);
  h.set_text(kDescription, kOldDescriptionWidth, description);
}

int read_movie_header(std::FILE* file, MovieHeader& header) {
  // Everything happens in a local copy, so a failed read cannot leave the caller with half a
  // header.
  MovieHeader work;
  if (std::fseek(file, 0, SEEK_SET) != 0) return MOVIE_WRONG_FORMAT;
  // The first 512 bytes exist in every version, so they are read before the version is known.
  if (std::fread(work.bytes.data(), 1, kOldMovieHeaderSize, file) != kOldMovieHeaderSize ||
      std::memcmp(work.bytes.data(), kSignature, 4) != 0)
    return MOVIE_WRONG_FORMAT;
  const uint32_t version = work.version();
  if (version < 1 || version > 3) return MOVIE_WRONG_VERSION;
  if (version == 3) {
    if (std::fread(work.bytes.data() + kOldMovieHeaderSize, 1, kOldMovieHeaderSize, file) !=
        kOldMovieHeaderSize)
      return MOVIE_WRONG_FORMAT;
  } else {
    upgrade_old_movie_header(work);
  }
  header = work;
  return MOVIE_SUCCESS;
}

bool write_movie(std::FILE* file, MovieHeader& header, const uint32_t* samples, uint32_t count) {
  // Also marks an upgraded version 1 or 2 header as version 3, in step with the samples being
  // written at 0x400.
  header.set_u32(movie_field::kVersion, kMovieVersion);
  // The samples array must hold count + 1 words, as the word after the last sample is written too.
  const size_t words = size_t(count) + 1;
  return std::fseek(file, 0, SEEK_SET) == 0 &&
         std::fwrite(header.bytes.data(), 1, kMovieHeaderSize, file) == kMovieHeaderSize &&
         std::fwrite(samples, 4, words, file) == words && std::fflush(file) == 0;
}

bool cut_movie_file(std::FILE* file, uint32_t count) {
  const off_t size = off_t(kMovieHeaderSize + 4 * (uint64_t(count) + 1));
  // The flush comes first because buffered bytes written after the cut could make the file longer
  // again.
  return std::fflush(file) == 0 && ftruncate(fileno(file), size) == 0;
}

// "dir/run.v2.rzq" gives "dir/run.st"; a name without a dot just gains ".st".
std::string movie_snapshot_path(const std::string& movie_path) {
  return movie_path.substr(0, first_dot_of_name(movie_path)) + ".st";
}

std::string recording_file_name(const std::string& path) {
  return first_dot_of_name(path) == std::string::npos ? path + ".rzq" : path;
}

// Only one extension goes: "run.rzq.st" becomes "run.rzq", and "run.v2" stays as it is.
std::string cut_movie_extension(const std::string& path) {
  const size_t sep = last_separator(path);
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return path;
  const std::string_view ext = std::string_view(path).substr(dot);
  return iequals(ext, ".rzq") || iequals(ext, ".st") ? path.substr(0, dot) : path;
}

FilePtr open_movie_by_name(const std::string& path, std::string& error) {
  const std::string cut = cut_movie_extension(path);
  // Each failed attempt overwrites this, so the reported text is that of the last name and mode
  // tried.
  int last_error = ENOENT;
  for (const std::string& name : {cut, cut + ".rzq"})
    for (const char* mode : {"r+b", "rb"}) {
      FilePtr f(std::fopen(name.c_str(), mode));
      if (!f) {
        last_error = errno;
        continue;
      }
      // A directory of that name is no movie (it opens for reading).
      struct stat st;
      if (fstat(fileno(f.get()), &st) == 0 && !S_ISDIR(st.st_mode)) return f;
      last_error = EISDIR;
    }
  error = std::strerror(last_error);
  return nullptr;
}
