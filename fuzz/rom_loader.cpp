// ROM file bytes in: the full load, the header-only reader and the digest
// reader must neither crash, read out of bounds nor leak, whatever the
// bytes (plain, gzip or zip, any byte order, any size field).
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/quiet_ui.h"
#include "memory/memory.h"
#include "rom/rom_database.h"
#include "rom/rom_image.h"

namespace {

// Answers questions from one input byte, so both answers are explored.
QuietUi quiet;
int rom_fd = -1;
std::string rom_path;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!std::freopen("/dev/null", "w", stdout)) return 1;  // the loader's report
  set_ui(&quiet);
  rom_fd = memfd_create("fuzz-rom", MFD_CLOEXEC);
  if (rom_fd < 0) std::abort();
  rom_path = "/proc/self/fd/" + std::to_string(rom_fd);
  set_rom_database_path("/nonexistent-tarvane-fuzz/tarvane.ini");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (ftruncate(rom_fd, 0) != 0) std::abort();
  if (size > 0 && pwrite(rom_fd, data, size, 0) != ssize_t(size)) std::abort();
  quiet.answer = size > 0 && (data[size - 1] & 1);

  std::string loaded_md5;
  if (load_rom_image(rom_path) == 0) {
    // The image and its zero tail are readable to the padded end.
    const size_t padded = ((size_t(rom_size) + 7) & ~size_t(7)) + kAreaTail;
    uint8_t sum = 0;
    for (size_t i = rom_size; i < padded; ++i) sum |= rom[i];
    if (sum != 0 || rom_header == nullptr) std::abort();
    loaded_md5 = rom_identity.md5;
    if (loaded_md5.size() != 32) std::abort();
  }
  close_rom_image();

  RomHeaderStart header;
  (void)read_rom_header_only(rom_path, header);
  uint8_t digest[16];
  const int digested = digest_rom_file(rom_path, digest);
  // The digest reader reads what the full load reads, to the same digest.
  if (!loaded_md5.empty() && (digested != 0 || md5_text(digest) != loaded_md5)) std::abort();
  return 0;
}
