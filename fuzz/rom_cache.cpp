// ROM list cache bytes in (as the file, so the gzip layer is fuzzed too):
// reading must not crash, leak or trust the record count, and a cache that
// was accepted must be written back and read again to the same records.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/quiet_ui.h"
#include "fuzz/scratch_dir.h"
#include "platform/atomic_file.h"
#include "rom/rom_catalogue.h"

namespace {

QuietUi quiet;
std::string dir;

bool same(const RomRecord& a, const RomRecord& b) {
  return a.path == b.path && a.internal_name == b.internal_name && a.good_name == b.good_name &&
         a.comment == b.comment && a.size == b.size && a.country == b.country && a.crc1 == b.crc1 &&
         a.crc2 == b.crc2 && a.md5 == b.md5;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  set_ui(&quiet);
  dir = fuzz_scratch_dir("cachefuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RomCatalogue catalogue(dir);
  if (!write_file_atomic(catalogue.cache_path(), data, size)) std::abort();
  if (!catalogue.read_cache()) return 0;
  const std::vector<RomRecord> first = catalogue.records();
  if (first.size() * kCacheRecordSize > size * 1032 + kCacheRecordSize) std::abort();
  for (size_t i = 0; i < first.size(); ++i) {
    for (int c = 0; c < 7; ++c) (void)catalogue.text(i, c);
    (void)catalogue.properties(i);
  }
  if (!catalogue.write_cache()) std::abort();
  RomCatalogue again(dir);
  if (!again.read_cache()) std::abort();
  const std::vector<RomRecord>& second = again.records();
  if (second.size() != first.size()) std::abort();
  for (size_t i = 0; i < first.size(); ++i)
    if (!same(first[i], second[i])) std::abort();
  return 0;
}
