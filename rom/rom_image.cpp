/*
 * Turns a ROM file into the image the emulator runs and the identity its files are named by.
 * load_rom_image searches the candidate paths, reads into a local buffer, normalises the byte
 * order, publishes the result in rom and rom_size, copies the header, and then looks the ROM up by
 * digest and, failing that, by header code. The smart pointers here own the memory while rom and
 * rom_header only point into it, so each pair is set and released together. The header-only and
 * digest readers work on local data and leave the loaded image alone.
 */
#include "rom/rom_image.h"

#include <md5.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/ui/ui_services.h"
#include "memory/memory.h"
#include "rom/rom_database.h"

uint8_t* rom_header = nullptr;
RomIdentity rom_identity{};
bool alert_bad_roms = true;
bool alert_hacked_roms = true;

namespace {

std::unique_ptr<uint8_t[]> image_buffer;
std::unique_ptr<uint8_t[]> header_buffer;
DigestProgress* digest_progress = nullptr;

const char kBadDumpQuestion[] = "This rom is a bad dump, do you want to continue?";
const char kHackedDumpQuestion[] = "This rom is a hacked dump, do you want to continue?";

void release_image() {
  // rom points into the buffer, so it is nulled along with it; otherwise it would keep pointing at
  // freed memory.
  image_buffer.reset();
  rom = nullptr;
  rom_size = 0;
}

void release_header() {
  header_buffer.reset();
  rom_header = nullptr;
}

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
  char text[512];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  return text;
}

void loading_progress(int percent) {
  ui().status_text(kLoadingPercentPart, format("%d%%", percent));
  ui().progress(percent + 1);
}

void digest_progress_at(int percent) {
  if (!digest_progress) return;
  if (percent <= 0) {
    digest_progress->label("");
    digest_progress->bars(0);
  } else {
    digest_progress->label(format("%d%%", percent));
    digest_progress->bars(percent + 1);
  }
}

void digest_progress_clear() {
  if (!digest_progress) return;
  digest_progress->label("");
  digest_progress->bars(0);
}

// The first whitespace-delimited word of "path.cfg" in the current
// directory; empty when there is none. Backslashes of a prefix written on
// Windows become "/".
std::string path_cfg_prefix() {
  std::FILE* f = std::fopen("path.cfg", "rb");
  if (!f) return {};
  std::string word;
  int c;
  while ((c = std::fgetc(f)) != EOF && std::isspace(c)) {
  }
  while (c != EOF && !std::isspace(c)) {
    word.push_back(c == '\\' ? '/' : char(c));
    c = std::fgetc(f);
  }
  std::fclose(f);
  return word;
}

// The name, "roms/" + name, then the "path.cfg" prefix + name.
bool open_candidates(const std::string& name, RomSource& src) {
  std::vector<std::string> candidates{name, "roms/" + name};
  const std::string prefix = path_cfg_prefix();
  // No separator is added: the prefix "games/" and the name "a.z64" give "games/a.z64", but
  // "games" would give "gamesa.z64", so the prefix has to end in a slash.
  if (!prefix.empty()) candidates.push_back(prefix + name);
  for (std::string path : candidates) {
    const std::string tried = path;
    if (open_rom_file(path, src) == 0) return true;
    if (src.failure() == RomOpenFailure::ZipWithoutRom)
      rom_print("zip archive without a rom entry: " + tried + "\n");
  }
  return false;
}

// One candidate, no fall-backs (the header-only and digest readers).
bool open_single(std::string path, RomSource& src) {
  if (open_rom_file(path, src) == 0) return true;
  rom_report_failure("file not found or wrong path\n");
  return false;
}

// A buffer of size bytes rounded up to 8, plus the zero tail.
std::unique_ptr<uint8_t[]> allocate_image(size_t size) {
  // A size of 4099 becomes (4099 + 7) & ~7 = 4104 before the tail is added.
  const size_t total = ((size + 7) & ~size_t(7)) + kAreaTail;
  // The empty parentheses zero the array, which is what gives readers past the end their zeros.
  // With nothrow a failed allocation yields null instead of an exception, and load_rom_image tests
  // for that.
  return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[total]());
}

void report_header(const uint8_t* h) {
  std::string r;
  r += format("%x %x %x %x\n", h[0], h[1], h[2], h[3]);
  r += format("ClockRate=%x\n", header_clock_rate(h));
  r += format("Version:%x\n", header_release(h));
  r += format("CRC: %x %x\n", header_crc1(h), header_crc2(h));
  r += "name: " + header_internal_name(h) + "\n";
  if (header_manufacturer(h) == 0x4E)
    r += "Manufacturer: Nintendo\n";
  else
    r += format("Manufacturer: %x\n", header_manufacturer(h));
  r += format("Cartridge_ID: %x\n", unsigned(header_cartridge_id(h)));
  r += country_report_line(header_country_code(h));
  r += format("size: %d\n", int(kRomHeaderSize));
  r += format("PC= %x\n", header_pc(h));
  rom_print(r);
}

void set_good_name(const std::string& name) {
  std::snprintf(rom_identity.good_name, sizeof rom_identity.good_name, "%s", name.c_str());
}

// The dump question an entry's good name calls for: its last bracket group
// starting with b (bad) or with T, t, h, f, o (hacked).
bool dump_accepted(const std::string& good_name) {
  const size_t bracket = good_name.rfind('[');
  // The length test matters for a name that ends in "[": the character after it would be the zero
  // terminator, which strchr finds in any string, so the ROM would be asked about as hacked.
  if (bracket == std::string::npos || bracket + 1 >= good_name.size()) return true;
  // Only the last group counts: "Game (U) [h1][b2]" gives b, and "Game (U) [!]" gives an
  // exclamation mark, which is accepted without a question.
  const char kind = good_name[bracket + 1];
  if (std::strchr("Tthfo", kind) && alert_hacked_roms)
    return ui().ask_yes_no("Question", kHackedDumpQuestion, true);
  if (kind == 'b' && alert_bad_roms) return ui().ask_yes_no("Warning", kBadDumpQuestion, true);
  return true;
}

// Good name and EEPROM size from the database; false when the user declined.
bool identify_rom() {
  uint8_t digest[16];
  // The digest covers the normalised image, so dumps of one ROM in different byte orders get the
  // same text.
  md5_digest(rom, rom_size, digest);
  const std::string md5 = md5_text(digest);
  rom_print("md5 code:" + md5 + "\n");
  load_rom_database();
  std::snprintf(rom_identity.md5, sizeof rom_identity.md5, "%s", md5.c_str());

  if (const RomDbEntry* e = find_by_md5(md5)) {
    if (!dump_accepted(e->good_name)) return false;
    set_good_name(e->good_name);
    rom_identity.eeprom_16k = entry_eeprom_16k(*e);
    rom_print(format("eeprom type:%d\n", rom_identity.eeprom_16k));
    return true;
  }
  // A known header code with an unlisted digest means the game is recognised but its contents
  // differ from the listed dumps, so below it is treated as a bad dump and named with a suffix.
  const RomDbEntry* e = find_by_header_code(header_code(rom_header));
  if (!e) {
    // Matching neither way does not refuse the ROM: it runs under its internal name with a 4 kbit
    // EEPROM, and no question is asked.
    set_good_name(header_internal_name(rom_header) + " (unknown rom)");
    rom_print(std::string(rom_identity.good_name) + "\n");
    rom_identity.eeprom_16k = 0;
    return true;
  }
  if (alert_bad_roms && !ui().ask_yes_no("Warning", kBadDumpQuestion, true)) return false;
  set_good_name(e->good_name + " (bad dump)");
  rom_identity.eeprom_16k = entry_eeprom_16k(*e);
  return true;
}

}  // namespace

int load_rom_image(const std::string& name) {
  RomSource src;
  if (!open_candidates(name, src)) {
    rom_report_failure("file not found or wrong path\n");
    return 1;
  }
  rom_print("file found\n");
  const int64_t size = src.find_size(true);
  if (size < 0) return 1;
  // The header and the boot code that the simulated boot state runs from
  // take the first 4096 bytes: a shorter image cannot start.
  if (size < int64_t(kRomHeaderSize)) {
    rom_report_failure(format("rom too small: %lld bytes, less than the %zu bytes of the header "
                              "and boot code\n",
                              static_cast<long long>(size), kRomHeaderSize));
    return 1;
  }

  // The old image is freed before the new one is allocated, so the two never take up memory
  // together. From here on a failure leaves rom null.
  release_image();
  std::unique_ptr<uint8_t[]> buffer = allocate_image(size_t(size));
  if (!buffer) {
    rom_report_failure("not enough memory for the rom image\n");
    return 1;
  }
  // The data stays in the local buffer until it is read and normalised; an early return frees it,
  // and rom never shows a half-read image.
  if (!read_rom_data(src, buffer.get(), size_t(size), loading_progress)) return 1;
  loading_progress(100);
  if (!normalise_rom(buffer.get(), size_t(size), true)) return 1;
  rom_print("rom loaded succesfully\n");

  image_buffer = std::move(buffer);
  rom = image_buffer.get();
  rom_size = uint32_t(size);

  if (!header_buffer) {
    header_buffer = std::make_unique<uint8_t[]>(kRomHeaderSize);
    rom_header = header_buffer.get();
  }
  std::memcpy(rom_header, rom, kRomHeaderSize);
  loading_progress(100);
  report_header(rom_header);

  // Identification needs rom and rom_header in place, so declining a dump means undoing both
  // again.
  if (!identify_rom()) {
    release_image();
    release_header();
    return 1;
  }
  return 0;
}

void close_rom_image() {
  release_image();
  release_header();
}

int32_t read_rom_header_only(const std::string& path, RomHeaderStart& header) {
  RomSource src;
  if (!open_single(path, src)) return 0;
  const int64_t size = src.find_size(false);
  if (size <= 0) return 0;
  uint8_t bytes[kRomHeaderStart] = {};
  // A 40-byte file fills 40 bytes and leaves 24 zeros; normalise_rom still gets the full array.
  const size_t n = size < int64_t(kRomHeaderStart) ? size_t(size) : kRomHeaderStart;
  if (!src.read(bytes, n)) return 0;
  src.close();
  if (!normalise_rom(bytes, kRomHeaderStart, false)) return 0;
  // The caller's header is written only here, after the last check, so a failure leaves it as it
  // was.
  std::memcpy(header.bytes, bytes, kRomHeaderStart);
  return int32_t(size);
}

// The pointer is kept but not owned: the object has to outlive any digest that runs while it is
// set, so pass null before destroying it.
void set_digest_progress(DigestProgress* progress) { digest_progress = progress; }

int digest_rom_file(const std::string& path, uint8_t digest[16]) {
  RomSource src;
  if (!open_single(path, src)) return 1;
  const int64_t size = src.find_size(true);
  if (size < 0) return 1;
  std::vector<uint8_t> data;
  try {
    data.resize(size_t(size));
  } catch (const std::bad_alloc&) {
    rom_report_failure("not enough memory for the rom image\n");
    return 1;
  }
  const bool ok = read_rom_data(src, data.data(), data.size(), digest_progress_at);
  if (ok && digest_progress) {
    digest_progress->label("100%");
    digest_progress->bars(101);
  }
  // A failed read skips normalise_rom. The digest is written only after both steps succeed, and
  // normalising first makes the result comparable with rom_identity.md5.
  if (!ok || !normalise_rom(data.data(), data.size(), true)) {
    digest_progress_clear();
    return 1;
  }
  md5_digest(data.data(), data.size(), digest);
  digest_progress_clear();
  return 0;
}

void md5_digest(const uint8_t* data, size_t size, uint8_t digest[16]) {
  MD5_CTX ctx;
  MD5Init(&ctx);
  MD5Update(&ctx, data, size);
  MD5Final(digest, &ctx);
}

std::string md5_text(const uint8_t digest[16]) {
  static const char hex[] = "0123456789ABCDEF";
  std::string text;
  for (int i = 0; i < 16; ++i) {
    text.push_back(hex[digest[i] >> 4]);
    text.push_back(hex[digest[i] & 15]);
  }
  return text;
}

std::string file_name_component(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (c == '/' || c == '\0') c = '_';
  return out;
}

std::string rom_file_stem() { return file_name_component(rom_identity.good_name); }
