// Opening, sizing, reading and normalising a cartridge file: the part the
// full load, the header-only reader and the digest reader share.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

// The cartridge space 0x10000000-0x1FBFFFFF holds 0x0FC00000 bytes; a larger
// image cannot be addressed by the console and is refused.
constexpr uint32_t kRomMaxSize = 0x0FC00000;

enum class RomSourceKind { None, Plain, Gzip, ZipEntry };
enum class RomOpenFailure { None, NotFound, ZipWithoutRom };

// One open source: a plain file, a gzip stream (which also reads an
// uncompressed file) or the ROM entry of a zip archive.
class RomSource {
 public:
  RomSource() = default;
  ~RomSource() { close(); }
  RomSource(const RomSource&) = delete;
  RomSource& operator=(const RomSource&) = delete;

  RomSourceKind kind() const { return kind_; }
  const std::string& path() const { return path_; }
  RomOpenFailure failure() const { return failure_; }

  // The image size in bytes, or -1 on failure. With report set, the "rom
  // size" lines and the reason of a failure are printed. Leaves the source
  // at its start.
  int64_t find_size(bool report);
  // Reads exactly n bytes; false on a short read or a stream error.
  bool read(uint8_t* dst, size_t n);
  // Closes the source; false when a fully read zip entry failed its CRC.
  bool close();

 private:
  friend int open_rom_file(std::string& path, RomSource& source);
  int opened(RomSourceKind kind, const std::string& path);  // returns 0
  RomSourceKind kind_ = RomSourceKind::None;
  RomOpenFailure failure_ = RomOpenFailure::None;
  std::string path_;
  std::FILE* file_ = nullptr;
  void* gz_ = nullptr;    // gzFile
  void* zip_ = nullptr;   // unzFile, positioned on the ROM entry
  bool entry_open_ = false;
  int64_t zip_size_ = 0;
};

// Tries one candidate path: as a zip archive (first entry that starts with
// a ROM signature), else as a plain file with a trailing ".gz" cut off,
// else as a gzip stream with ".gz" or ".GZ" appended. Returns 0 with the
// source open, 1 when nothing opened (source.failure() says why). path is
// changed to the name that was opened.
int open_rom_file(std::string& path, RomSource& source);

enum class RomByteOrder { Native, Swapped16, Little32, Unknown };
// Order from the first word: 80 37 12 40, 37 80 40 12 or 40 12 37 80.
RomByteOrder detect_byte_order(const uint8_t* data, size_t size);

// Brings size bytes into console byte order. False (and, when verbose,
// "wrong file format !") when the first word is no ROM signature.
bool normalise_rom(uint8_t* data, size_t size, bool verbose);

// Reads size bytes in 1000-byte blocks, calling progress(percent) before a
// block whenever the whole-number percentage changes, then closes the
// source. False with a message on a read error or a corrupt entry.
bool read_rom_data(RomSource& source, uint8_t* dst, size_t size,
                   const std::function<void(int)>& progress);

// A diagnostic line on standard output.
void rom_print(const std::string& text);
// A failure: the line on standard output and in the error log.
void rom_report_failure(const std::string& text);
