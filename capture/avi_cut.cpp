/*
 * Shortens an AVI file to a given length and patches its headers in place to describe what is
 * left. The file is truncated first; then one pass over its RIFF segments corrects RIFF and movi
 * sizes that run past the cut, notes where the header fields lie and tallies data chunks per
 * stream. Frame counts, stream lengths and index flags are written only after that pass, because
 * they depend on it. The helpers share one error string: a missing header with that string empty
 * means the end was reached, not that a read failed.
 */
#include "capture/avi_cut.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include <unistd.h>

namespace {

constexpr uint32_t kAvifHasIndex = 0x10;
constexpr uint32_t kAvifMustUseIndex = 0x20;

// Packs the first character into the lowest byte, so "RIFF" gives 0x46464952, which is what a
// little-endian host gets when header() copies the four id bytes.
uint32_t fourcc(const char* s) {
  return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
         uint32_t(uint8_t(s[3])) << 24;
}

struct ChunkHeader {
  uint32_t id = 0;
  uint32_t size = 0;
  uint32_t list_type = 0;  // for RIFF and LIST
};

// Positioned access to a descriptor it does not own or close. Failures are stored in the caller's
// string, which must outlive this object.
class CutFile {
 public:
  CutFile(int fd, uint64_t end, std::string& error) : fd_(fd), end_(end), error_(error) {}

  bool read_at(uint64_t pos, void* out, size_t n) {
    auto* p = static_cast<uint8_t*>(out);
    while (n > 0) {
      // pread may return fewer bytes than asked, so the loop continues from where it stopped; 0
      // means the file ended early and counts as a failure.
      const ssize_t r = pread(fd_, p, n, off_t(pos));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) {
        error_ = r < 0 ? std::strerror(errno) : "unexpected end of file";
        return false;
      }
      p += r;
      pos += uint64_t(r);
      n -= size_t(r);
    }
    return true;
  }

  bool write_u32(uint64_t pos, uint32_t v) {
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    size_t done = 0;
    while (done < 4) {
      const ssize_t w = pwrite(fd_, b + done, 4 - done, off_t(pos + done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        error_ = w < 0 ? std::strerror(errno) : "short write";
        return false;
      }
      done += size_t(w);
    }
    return true;
  }

  std::optional<uint32_t> read_u32(uint64_t pos) {
    uint8_t b[4];
    if (!read_at(pos, b, 4)) return std::nullopt;
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  }

  // The chunk header at pos when it lies before the end.
  std::optional<ChunkHeader> header(uint64_t pos) {
    if (pos + 8 > end_) return std::nullopt;
    uint8_t b[12] = {};
    // A plain chunk may end the file with fewer than 12 bytes left; list_type then stays 0 and
    // matches no list.
    const bool list = pos + 12 <= end_;
    if (!read_at(pos, b, list ? 12 : 8)) return std::nullopt;
    ChunkHeader h;
    std::memcpy(&h.id, b, 4);
    h.size = uint32_t(b[4]) | uint32_t(b[5]) << 8 | uint32_t(b[6]) << 16 | uint32_t(b[7]) << 24;
    if (list) std::memcpy(&h.list_type, b + 8, 4);
    return h;
  }

  uint64_t end() const { return end_; }
  std::string& error() { return error_; }

 private:
  int fd_;
  uint64_t end_;
  std::string& error_;
};

// Chunks are padded to even length and the pad byte is not part of the size: size 5 at position
// 100 puts the next chunk at 114.
uint64_t next_chunk(uint64_t pos, uint32_t size) { return pos + 8 + size + (size & 1); }

// Where the header fields to rewrite lie.
struct HeaderFields {
  std::optional<uint64_t> avih;  // data of 'avih'
  // The index here must equal the stream number in the data chunk ids, as the lengths are matched
  // by it.
  std::vector<uint64_t> strh;    // data of each 'strh', in stream order
  std::optional<uint64_t> dmlh;  // data of 'dmlh'
};

// Walks the chunks of a list's body [from, to), noting header fields.
bool walk_header_list(CutFile& f, uint64_t from, uint64_t to, HeaderFields& fields) {
  for (uint64_t pos = from; pos + 8 <= to;) {
    const auto h = f.header(pos);
    // Running out of file is a normal stop; only a recorded read error makes the walk fail.
    if (!h) return f.error().empty();
    if (h->id == fourcc("avih")) fields.avih = pos + 8;
    else if (h->id == fourcc("strh")) fields.strh.push_back(pos + 8);
    else if (h->id == fourcc("dmlh")) fields.dmlh = pos + 8;
    else if (h->id == fourcc("LIST") &&
             (h->list_type == fourcc("strl") || h->list_type == fourcc("odml")))
      if (!walk_header_list(f, pos + 12, std::min<uint64_t>(next_chunk(pos, h->size), to), fields))
        return false;
    pos = next_chunk(pos, h->size);
  }
  return true;
}

// Stream number and kind of a data chunk id ("00dc", "01wb"): -1 when it is
// not a data chunk.
int stream_of(uint32_t id, bool& video) {
  // Unpacks in fourcc() order, so "01wb" yields stream 1; ids that do not start with two digits
  // are rejected.
  const char c[4] = {char(id), char(id >> 8), char(id >> 16), char(id >> 24)};
  if (c[0] < '0' || c[0] > '9' || c[1] < '0' || c[1] > '9') return -1;
  video = (c[2] == 'd' && (c[3] == 'c' || c[3] == 'b'));
  const bool audio = c[2] == 'w' && c[3] == 'b';
  if (!video && !audio) return -1;
  return (c[0] - '0') * 10 + (c[1] - '0');
}

}  // namespace

bool cut_avi_file(int fd, uint64_t end, AviCutResult& result, std::string& error) {
  result = {};
  error.clear();
  // This comes before any check of the contents, so a later failure returns false with the file
  // already shortened.
  if (ftruncate(fd, off_t(end)) != 0) {
    error = std::strerror(errno);
    return false;
  }
  CutFile f(fd, end, error);
  HeaderFields fields;
  uint64_t first_riff_frames = 0;
  bool first_riff = true;
  bool saw_movi = false;
  std::vector<uint64_t> stream_bytes, stream_chunks;

  for (uint64_t pos = 0; pos + 12 <= end;) {
    const auto riff = f.header(pos);
    if (!riff) return false;
    if (riff->id != fourcc("RIFF") ||
        (riff->list_type != fourcc(first_riff ? "AVI " : "AVIX"))) {
      if (error.empty()) error = "not an AVI file";
      return false;
    }
    uint64_t riff_end = next_chunk(pos, riff->size);
    // A size below 4 cannot even cover the list type, so it is treated like one that overruns.
    // With pos 0 and end 1000 the size becomes 992, as the 8 header bytes are not counted.
    if (riff_end > end || riff->size < 4) {
      riff_end = end;
      if (!f.write_u32(pos + 4, uint32_t(end - pos - 8))) return false;
    }
    for (uint64_t c = pos + 12; c + 8 <= riff_end;) {
      const auto h = f.header(c);
      if (!h) {
        if (!error.empty()) return false;
        break;
      }
      uint64_t chunk_end = next_chunk(c, h->size);
      if (h->id == fourcc("LIST") && h->list_type == fourcc("hdrl")) {
        if (!walk_header_list(f, c + 12, std::min(chunk_end, riff_end), fields)) return false;
      } else if (h->id == fourcc("LIST") && h->list_type == fourcc("movi")) {
        saw_movi = true;
        if (chunk_end > riff_end || h->size < 4) {
          chunk_end = riff_end;
          if (!f.write_u32(c + 4, uint32_t(riff_end - c - 8))) return false;
        }
        for (uint64_t d = c + 12; d + 8 <= chunk_end;) {
          const auto data = f.header(d);
          if (!data) {
            if (!error.empty()) return false;
            break;
          }
          // A chunk cut in the middle is not tallied, so the counts cover complete chunks only: at
          // 980 with size 20 it would end at 1008, past a list ending at 1000.
          if (next_chunk(d, data->size) > chunk_end) break;
          bool video = false;
          const int stream = stream_of(data->id, video);
          if (stream >= 0) {
            if (size_t(stream) >= stream_bytes.size()) {
              stream_bytes.resize(size_t(stream) + 1);
              stream_chunks.resize(size_t(stream) + 1);
            }
            stream_bytes[size_t(stream)] += data->size;
            ++stream_chunks[size_t(stream)];
            // Counted apart from stream_chunks, which runs over all RIFF segments, because the
            // main header gets the first segment's frames only.
            if (first_riff && stream == 0) ++first_riff_frames;
          }
          d = next_chunk(d, data->size);
        }
      }
      c = chunk_end;
    }
    first_riff = false;
    pos = riff_end;
  }
  if (!fields.avih || !saw_movi) {
    if (error.empty()) error = "the AVI headers are incomplete";
    return false;
  }

  // The main header: no index any more; frames of the first RIFF.
  const auto flags = f.read_u32(*fields.avih + 12);
  // Only the two index bits are cleared and the other flags survive: 0x910 becomes 0x900.
  if (!flags || !f.write_u32(*fields.avih + 12, *flags & ~(kAvifHasIndex | kAvifMustUseIndex)) ||
      !f.write_u32(*fields.avih + 16, uint32_t(first_riff_frames)))
    return false;
  // Each stream's length: chunks for streams without a sample size,
  // samples for those with one (PCM).
  for (size_t s = 0; s < fields.strh.size(); ++s) {
    // A stream that has a header but no chunks before the cut gets length 0.
    const uint64_t bytes = s < stream_bytes.size() ? stream_bytes[s] : 0;
    const uint64_t chunks = s < stream_chunks.size() ? stream_chunks[s] : 0;
    const auto sample_size = f.read_u32(fields.strh[s] + 44);
    if (!sample_size) return false;
    // For example, 176400 bytes with a sample size of 4 give a length of 44100.
    const uint64_t length = *sample_size ? bytes / *sample_size : chunks;
    if (!f.write_u32(fields.strh[s] + 32, uint32_t(length))) return false;
  }
  const uint64_t video_frames = stream_chunks.empty() ? 0 : stream_chunks[0];
  // Unlike the main header's count, this total spans all RIFF segments; files without a dmlh chunk
  // skip it.
  if (fields.dmlh && !f.write_u32(*fields.dmlh, uint32_t(video_frames))) return false;
  result.video_frames = video_frames;
  result.audio_bytes = stream_bytes.size() > 1 ? stream_bytes[1] : 0;
  return true;
}
