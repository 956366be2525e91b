// Savestate bytes in. The first byte picks what the rest is:
//   even: the content from the TLB entries on (item 28 to the end), after
//         the fixed items of a cleared machine with the ROM's MD5 text, so
//         the input reaches the entries, the event queue and the movie part;
//   odd:  a whole file, read through the gzip reader first.
// Whatever the bytes, the loader must neither crash, read out of bounds nor
// leak; a refused file must leave the machine as it was (whatever the last
// input left there); a loaded one must save back to content that loads to
// the same content; and the loaded machine must run a few thousand
// instructions without fault.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/emu/run_state.h"
#include "core/emu/state_digest.h"
#include "core/emu/test_entry.h"
#include "core/r4300/state.h"
#include "core/ui/ui_services.h"
#include "memory/memory.h"
#include "rom/rom_image.h"
#include "savestate/savestate_file.h"

namespace {

class QuietUi : public UiServices {
 public:
  void message(const std::string&, const std::string&, MessageIcon) override {}
  bool ask_yes_no(const std::string&, const std::string&, bool) override { return false; }
  void status_text(int, const std::string&) override {}
  void log(LogLevel, const std::string&) override {}
};

QuietUi quiet;
int file_fd = -1;
std::string file_path;
constexpr size_t kFromTlbEntries = 10495268;
// Items 1 to 27 of a cleared machine.
std::vector<uint8_t> fixed_items;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!std::freopen("/dev/null", "w", stdout)) return 1;  // the core's console lines
  set_ui(&quiet);
  file_fd = memfd_create("fuzz-savestate", MFD_CLOEXEC);
  if (file_fd < 0) std::abort();
  file_path = "/proc/self/fd/" + std::to_string(file_fd);
  std::snprintf(rom_identity.md5, sizeof rom_identity.md5, "%s", "0123456789ABCDEF0123456789ABCDEF");
  test_machine_init();
  pure_interpreter = 1;
  r4300.interp_addr = r4300.last_addr = 0x80000400;
  std::string error;
  if (!build_savestate(fixed_items, error)) std::abort();
  fixed_items.resize(kFromTlbEntries);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::vector<uint8_t> content;
  std::string error;
  if (data[0] & 1) {
    if (ftruncate(file_fd, 0) != 0) std::abort();
    if (size > 1 && pwrite(file_fd, data + 1, size - 1, 0) != ssize_t(size - 1)) std::abort();
    if (read_savestate_file(file_path, content, error) != SavestateRead::read) return 0;
  } else {
    content = fixed_items;
    content.insert(content.end(), data + 1, data + size);
  }

  const uint64_t before = state_digest();
  const SavestateLoadResult r = apply_savestate(content.data(), content.size());
  if (r.outcome == SavestateLoad::damaged || r.outcome == SavestateLoad::wrong_rom) {
    if (state_digest() != before) std::abort();  // refused: nothing changed
    return 0;
  }

  // Saved again, the machine loads to the same content.
  std::vector<uint8_t> saved, resaved;
  if (!build_savestate(saved, error)) return 0;  // e.g. a queue the saver will not write
  if (apply_savestate(saved.data(), saved.size()).outcome != SavestateLoad::loaded) std::abort();
  if (!build_savestate(resaved, error) || resaved != saved) std::abort();

  // And it runs.
  const uint32_t pc = r4300.interp_addr;
  if (test_start(CORE_PURE_INTERPRETER, pc)) test_run({.max_instructions = 3000});
  run_state.stop.store(0);
  return 0;
}
