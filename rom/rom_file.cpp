/*
 * Turns a path into cartridge bytes in console order, whatever container holds them. open_rom_file
 * picks one of three handles in RomSource, and find_size and read then switch on the kind. The
 * expected order is open, find_size, read_rom_data into a buffer of that size, then normalise_rom
 * on the whole buffer. Sizing comes before reading because it moves plain and gzip sources back to
 * the start, and read_rom_data closes the source when it is done.
 */
#include "rom/rom_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>
#include <zlib.h>

#include <cstring>
#include <vector>

#include "core/ui/ui_services.h"
#include "platform/ascii.h"

namespace {

constexpr size_t kGzipScanBlock = 100000;
constexpr size_t kReadBlock = 1000;

// The class holds the handle as void*, which keeps zlib out of the header.
gzFile as_gz(void* p) { return static_cast<gzFile>(p); }

bool is_regular_file(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Opens path for reading when it names a regular file (a directory or a
// device would open but never read as a cartridge). O_NONBLOCK keeps the
// open of a named pipe from waiting for a writer; regular files ignore it.
int open_regular(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st;
  // Checking the open descriptor rather than the path means the file tested is the very one that
  // will be read.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

// Megabytes are rounded down before the megabits are derived: 1500000 bytes gives 1 Mb and 8
// Megabits. With '\r' as the end, the next line overwrites this one on a terminal.
std::string size_line(int64_t size, char end) {
  char line[96];
  const int mb = int(size / 1048576);
  std::snprintf(line, sizeof line, "rom size: %d bytes (or %d Mb or %d Megabits)%c", int(size), mb,
                mb * 8, end);
  return line;
}

void report_too_large() {
  char line[128];
  std::snprintf(line, sizeof line,
                "rom too large: more than %u bytes, the most the cartridge space holds\n",
                unsigned(kRomMaxSize));
  rom_report_failure(line);
}

void report_corrupt(const std::string& path) {
  rom_report_failure("corrupt or truncated data in " + path + "\n");
}

// Walks the archive's entries for the first one that starts with a ROM
// signature; leaves the archive positioned on it.
bool find_zip_rom_entry(unzFile zip, int64_t& size) {
  for (int r = unzGoToFirstFile(zip); r == UNZ_OK; r = unzGoToNextFile(zip)) {
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) break;
    // Entries too short for a signature, such as directories with size 0, are passed over.
    if (info.uncompressed_size < 4) continue;
    if (unzOpenCurrentFile(zip) != UNZ_OK) continue;
    uint8_t first[4];
    const bool got = unzReadCurrentFile(zip, first, 4) == 4;
    // Closing the entry lets RomSource::read open it again later and start from its first byte.
    unzCloseCurrentFile(zip);
    if (got && detect_byte_order(first, 4) != RomByteOrder::Unknown) {
      size = int64_t(info.uncompressed_size);
      return true;
    }
  }
  return false;
}

bool ends_in_gz(const std::string& path) {
  const size_t n = path.size();
  return n > 3 && iequals(std::string_view(path).substr(n - 3), ".gz");
}

}  // namespace

void rom_print(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void rom_report_failure(const std::string& text) {
  rom_print(text);
  // Trailing line ends are dropped for the log. For text of nothing but line ends, npos + 1 wraps
  // to 0 and the result is empty.
  log_line(LogLevel::Error, text.substr(0, text.find_last_not_of('\n') + 1));
}

// The source is closed first, so one RomSource can be reused for several candidate paths.
int open_rom_file(std::string& path, RomSource& src) {
  src.close();
  src.failure_ = RomOpenFailure::NotFound;

  if (is_regular_file(path)) {
    if (unzFile zip = unzOpen64(path.c_str())) {
      int64_t size = 0;
      if (find_zip_rom_entry(zip, size)) {
        src.zip_ = zip;
        src.zip_size_ = size;
        return src.opened(RomSourceKind::ZipEntry, path);
      }
      // A readable archive without a ROM ends the search here; it is not tried again as a plain or
      // gzip file.
      unzClose(zip);
      src.failure_ = RomOpenFailure::ZipWithoutRom;
      return 1;
    }
  }

  // "game.z64.gz" becomes "game.z64", so an unpacked file of that name wins; the loop below then
  // puts the ending back.
  if (ends_in_gz(path)) path.resize(path.size() - 3);

  int fd = open_regular(path);
  if (fd >= 0) {
    if (std::FILE* f = fdopen(fd, "rb")) {
      src.file_ = f;
      return src.opened(RomSourceKind::Plain, path);
    }
    // fdopen and gzdopen take over the descriptor only on success, so after a failure it must be
    // closed here.
    close(fd);
  }

  const std::string base = path;
  for (const char* ext : {".gz", ".GZ"}) {
    path = base + ext;
    fd = open_regular(path);
    if (fd < 0) continue;
    if (gzFile gz = gzdopen(fd, "rb")) {
      src.gz_ = gz;
      return src.opened(RomSourceKind::Gzip, path);
    }
    close(fd);
  }
  // On failure the caller gets the name without any gzip ending, not the last one tried.
  path = base;
  return 1;
}

int RomSource::opened(RomSourceKind kind, const std::string& path) {
  kind_ = kind;
  path_ = path;
  failure_ = RomOpenFailure::None;
  return 0;
}

int64_t RomSource::find_size(bool report) {
  switch (kind_) {
    case RomSourceKind::Plain: {
      if (fseeko(file_, 0, SEEK_END) != 0) break;
      const off_t size = ftello(file_);
      // Going back to the start is part of the measurement: the first read must begin at byte 0.
      if (size < 0 || fseeko(file_, 0, SEEK_SET) != 0) break;
      if (report) rom_print(size_line(size, '\n'));
      if (size > off_t(kRomMaxSize)) {
        if (report) report_too_large();
        return -1;
      }
      return size;
    }
    case RomSourceKind::Gzip: {
      // The unpacked size is found by decompressing the whole stream once and counting, so a gzip
      // source is unpacked twice in a full load.
      std::vector<uint8_t> scratch(kGzipScanBlock);
      int64_t total = 0;
      for (;;) {
        const int n = gzread(as_gz(gz_), scratch.data(), unsigned(scratch.size()));
        if (n < 0) {
          if (report) {
            rom_print("\n");
            report_corrupt(path_);
          }
          return -1;
        }
        if (n == 0) break;
        total += n;
        if (report) rom_print(size_line(total, '\r'));
        // Testing inside the loop stops a huge stream soon after it passes the limit instead of
        // unpacking all of it.
        if (total > int64_t(kRomMaxSize)) {
          if (report) {
            rom_print("\n");
            report_too_large();
          }
          return -1;
        }
      }
      if (report) rom_print("\n");
      int err = Z_OK;
      gzerror(as_gz(gz_), &err);
      if (err != Z_OK) {  // a stream cut short ends with Z_BUF_ERROR, not -1
        if (report) report_corrupt(path_);
        return -1;
      }
      // A failed rewind leaves the switch and ends in the shared "could not read" message.
      if (gzrewind(as_gz(gz_)) != 0) break;
      return total;
    }
    case RomSourceKind::ZipEntry:
      // This size comes from the archive's own record of the entry; nothing is unpacked to check
      // it.
      if (zip_size_ > int64_t(kRomMaxSize)) {
        if (report) report_too_large();
        return -1;
      }
      return zip_size_;
    case RomSourceKind::None:
      return -1;
  }
  if (report) rom_report_failure("could not read " + path_ + "\n");
  return -1;
}

bool RomSource::read(uint8_t* dst, size_t n) {
  switch (kind_) {
    case RomSourceKind::Plain:
      return std::fread(dst, 1, n, file_) == n;
    case RomSourceKind::Gzip:
      while (n > 0) {
        // Both libraries return the count as an int, so a request is held to 2^30 bytes to keep
        // the result positive.
        const unsigned chunk = unsigned(n > 1u << 30 ? 1u << 30 : n);
        const int got = gzread(as_gz(gz_), dst, chunk);
        if (got <= 0) return false;
        dst += got;
        n -= size_t(got);
      }
      return true;
    case RomSourceKind::ZipEntry:
      // The entry is opened on the first read and stays open, so later calls carry on where the
      // last one stopped.
      if (!entry_open_) {
        if (unzOpenCurrentFile(zip_) != UNZ_OK) return false;
        entry_open_ = true;
      }
      while (n > 0) {
        const unsigned chunk = unsigned(n > 1u << 30 ? 1u << 30 : n);
        const int got = unzReadCurrentFile(zip_, dst, chunk);
        if (got <= 0) return false;
        dst += got;
        n -= size_t(got);
      }
      return true;
    case RomSourceKind::None:
      break;
  }
  return false;
}

// Handles are reset to null, so a second call, such as the destructor's, does nothing. path_ and
// failure_ survive for later messages.
bool RomSource::close() {
  bool ok = true;
  if (file_) std::fclose(file_);
  if (gz_) gzclose(as_gz(gz_));
  if (zip_) {
    if (entry_open_ && unzCloseCurrentFile(zip_) == UNZ_CRCERROR) ok = false;
    unzClose(zip_);
  }
  file_ = nullptr;
  gz_ = nullptr;
  zip_ = nullptr;
  entry_open_ = false;
  kind_ = RomSourceKind::None;
  return ok;
}

RomByteOrder detect_byte_order(const uint8_t* d, size_t size) {
  if (size < 4) return RomByteOrder::Unknown;
  // Built byte by byte, so the result does not depend on the host's own byte order.
  const uint32_t w = uint32_t(d[0]) << 24 | uint32_t(d[1]) << 16 | uint32_t(d[2]) << 8 | d[3];
  switch (w) {
    case 0x80371240: return RomByteOrder::Native;
    case 0x37804012: return RomByteOrder::Swapped16;
    case 0x40123780: return RomByteOrder::Little32;
    default: return RomByteOrder::Unknown;
  }
}

bool normalise_rom(uint8_t* d, size_t size, bool verbose) {
  switch (detect_byte_order(d, size)) {
    case RomByteOrder::Native:
      return true;
    case RomByteOrder::Swapped16:
      if (verbose) rom_print("byteswaping rom...\n");
      // 37 80 40 12 becomes 80 37 12 40. An odd last byte stays where it is.
      for (size_t i = 0; i + 1 < size; i += 2) std::swap(d[i], d[i + 1]);
      if (verbose) rom_print("rom byteswaped\n");
      return true;
    case RomByteOrder::Little32:
      // 40 12 37 80 becomes 80 37 12 40 by swapping the outer and then the inner pair. One to
      // three bytes left over at the end are not moved.
      for (size_t i = 0; i + 3 < size; i += 4) {
        std::swap(d[i], d[i + 3]);
        std::swap(d[i + 1], d[i + 2]);
      }
      if (verbose) rom_print("rom byteswaped\n");
      return true;
    case RomByteOrder::Unknown:
      break;
  }
  if (verbose) rom_report_failure("wrong file format !\n");
  return false;
}

bool read_rom_data(RomSource& src, uint8_t* dst, size_t size,
                   const std::function<void(int)>& progress) {
  int last = -1;
  bool ok = true;
  for (size_t done = 0; done < size;) {
    // For 4000 bytes the values are 0, 25, 50 and 75; 100 is never passed because done is still
    // below size here.
    const int percent = int(100.0 * double(done) / double(size));
    if (percent != last) {
      last = percent;
      if (progress) progress(percent);
    }
    const size_t n = size - done < kReadBlock ? size - done : kReadBlock;
    if (!src.read(dst + done, n)) {
      ok = false;
      break;
    }
    done += n;
  }
  const std::string path = src.path();
  // A zip entry's checksum verdict arrives only on closing, so dst may already be full when the
  // result is false.
  if (!src.close()) ok = false;
  if (!ok) report_corrupt(path);
  return ok;
}
