// Emulated instructions per second of a processor core on CPU-bound ROMs.
//
//   cpu_bench [--core pure] [rom.z64 ...]
//
// Without ROM arguments it runs every full-size workload ROM
// (bin/roms/bench_*.z64, not the _quick ones). Each ROM is booted and run
// until its DONE word; the line printed per ROM gives the instructions
// executed, the host time and the rate, and the verdict and checksum the
// ROM left, so a wrong result is not mistaken for a fast one.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/emu/test_entry.h"
#include "core/r4300/state.h"
#include "core/ui/ui_services.h"
#include "memory/memory.h"
#include "rom/rom_image.h"

namespace {

constexpr uint32_t kResultArea = 0x00300000;
constexpr uint32_t kDoneWord = 0x444F4E45;
constexpr uint64_t kCap = 20'000'000'000ull;

std::vector<std::string> default_roms() {
  std::vector<std::string> roms;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(TARVANE_BUILT_ROMS_DIR, ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("bench_", 0) == 0 && name.find("_quick") == std::string::npos &&
        e.path().extension() == ".z64")
      roms.push_back(e.path().string());
  }
  std::sort(roms.begin(), roms.end());
  return roms;
}

// Quiet user interface: the loader's log lines would interleave with ours.
class QuietUi : public ConsoleUi {
 public:
  void log(LogLevel, const std::string&) override {}
};

}  // namespace

int main(int argc, char** argv) {
  CoreKind core = CORE_PURE_INTERPRETER;
  std::vector<std::string> roms;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--core") == 0 && i + 1 < argc) {
      const std::string c = argv[++i];
      core = c == "interpreter" ? CORE_INTERPRETER
             : c == "recompiler" ? CORE_RECOMPILER
                                 : CORE_PURE_INTERPRETER;
    } else {
      roms.push_back(argv[i]);
    }
  }
  if (roms.empty()) roms = default_roms();
  if (roms.empty()) {
    std::fprintf(stderr, "cpu_bench: no ROMs given and none found in %s\n", TARVANE_BUILT_ROMS_DIR);
    return 1;
  }
  if (!core_driver(core)) {
    std::fprintf(stderr, "cpu_bench: that core cannot be driven yet\n");
    return 1;
  }

  QuietUi quiet;
  set_ui(&quiet);
  uint64_t total_instructions = 0;
  double total_seconds = 0;
  int failures = 0;
  for (const std::string& path : roms) {
    const std::string name = std::filesystem::path(path).stem().string();
    if (load_rom_image(path) != 0 || !test_boot_rom(core)) {
      std::fprintf(stderr, "%s: cannot load or boot\n", path.c_str());
      ++failures;
      continue;
    }
    const auto t0 = std::chrono::steady_clock::now();
    const TestStop why = test_run(
        {.max_instructions = kCap, .watch = true, .watch_offset = kResultArea, .watch_value = kDoneWord});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const uint64_t n = test_executed();
    const bool ok = why == TestStop::Watch && r4300.gpr[30] == -1;
    if (!ok) ++failures;
    total_instructions += n;
    total_seconds += seconds;
    std::printf("%-22s %12llu instructions %8.3f s %9.2f M instr/s  %s checksum %08x%08x\n",
                name.c_str(), static_cast<unsigned long long>(n), seconds, n / seconds / 1e6,
                ok ? "pass" : "FAIL", test_read_rdram(kResultArea + 8), test_read_rdram(kResultArea + 12));
    std::fflush(stdout);
  }
  std::printf("%-22s %12llu instructions %8.3f s %9.2f M instr/s\n", "total",
              static_cast<unsigned long long>(total_instructions), total_seconds,
              total_instructions / total_seconds / 1e6);
  set_ui(nullptr);
  return failures ? 1 : 0;
}
