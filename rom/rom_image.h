// Loading a cartridge image: finding the file (plain, gzip or the first ROM
// entry of a zip archive; "roms/" and the "path.cfg" prefix as fall-backs),
// bringing it into console byte order, the header copy and report, and the
// ROM identity from the MD5 digest and the ROM database.
//
// The image goes to `rom` / `rom_size` (memory/memory.h) in console
// (big-endian) byte order. Its buffer holds rom_size rounded up to a
// multiple of 8 plus kAreaTail bytes, zero beyond rom_size, so readers that
// run past the end (decoders, word-sized DMA) read zeros.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "rom/rom_file.h"
#include "rom/rom_header.h"

// The loaded ROM's first kRomHeaderSize bytes; null when no ROM is loaded.
extern uint8_t* rom_header;

struct RomIdentity {
  char good_name[256];  // database good name (maybe with a suffix), or internal name + suffix
  int32_t eeprom_16k;   // 1 for a 16 kbit EEPROM, 0 for 4 kbit
  char md5[33];         // 32 upper-case hexadecimal digits
};
extern RomIdentity rom_identity;

// The settings `Alert Bad roms` and `Alert Hacked roms`, copied here by the
// ROM start before each load (on unless the settings say otherwise).
extern bool alert_bad_roms;
extern bool alert_hacked_roms;

// Status bar part that shows the loading percentage ("%d%%"); the progress
// bar (UiServices::progress) gets the percentage plus one.
constexpr int kLoadingPercentPart = 2;

// Loads and identifies the image; 0 on success, 1 on failure (not found,
// wrong format, unreadable, shorter than kRomHeaderSize, too large, or a bad
// or hacked dump declined).
int load_rom_image(const std::string& name);

// Releases the image and the header buffer (closing the ROM).
void close_rom_image();

// Reads the first 64 bytes of a file, normalised, into the caller's header
// (zeros beyond a shorter file). Returns the file size, or 0 when the file
// cannot be opened or is not a ROM. Tries no fall-back paths.
int32_t read_rom_header_only(const std::string& path, RomHeaderStart& header);

// Progress of a digest, shown by the dialog that asked for it.
class DigestProgress {
 public:
  virtual ~DigestProgress() = default;
  virtual void label(const std::string& text) = 0;  // percentage label
  virtual void bars(int value) = 0;                 // both progress bars
};
void set_digest_progress(DigestProgress* progress);  // null: none

// The MD5 digest of a whole normalised file; 0 on success, 1 on failure
// (digest untouched). Tries no fall-back paths.
int digest_rom_file(const std::string& path, uint8_t digest[16]);

// MD5 (RFC 1321) of a buffer, and its text: 32 upper-case hex digits.
void md5_digest(const uint8_t* data, size_t size, uint8_t digest[16]);
std::string md5_text(const uint8_t digest[16]);

// A name made safe as one file-name component: "/" and zero bytes become
// "_" (names without them are unchanged, so existing files are found).
std::string file_name_component(std::string_view name);
// The stem of the loaded ROM's save and savestate files: its good name as
// one file-name component.
std::string rom_file_stem();
