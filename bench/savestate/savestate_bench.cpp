// Savestate timings of one core on ROMs run for some VIs:
//
//   savestate_bench [--core pure|interpreter|recompiler] [--vis N] [--runs R] [rom.z64 ...]
//
// Without ROM arguments it takes the demo ROM. For each ROM it boots, runs
// N VIs (default 60), then R times (default 5) saves the state into a file
// in a scratch directory and loads it back, and prints the medians:
//
//   savestate demo core=pure vis=60 save_ms=41.210 encode_ms=38.002 load_ms=30.115 file_bytes=14031 content_bytes=10496972
//
// save_ms is the whole save (content, compression, the atomic write with
// its flushes to disk); encode_ms its part in memory (content and
// compression); load_ms the whole load (reading, decompression, checks,
// applying, the rebuild of derived state).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/emu/run_state.h"
#include "core/emu/test_entry.h"
#include "core/events/events.h"
#include "core/ui/ui_services.h"
#include "rom/rom_image.h"
#include "savestate/savestate.h"
#include "savestate/savestate_file.h"

namespace {

class QuietUi : public ConsoleUi {
 public:
  void log(LogLevel, const std::string&) override {}
};

uint32_t g_vis = 0;
uint32_t g_stop_at = 0;
void count_vi() {
  if (++g_vis == g_stop_at) request_stop();
}

using Clock = std::chrono::steady_clock;
double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  CoreKind core = CORE_PURE_INTERPRETER;
  const char* core_name = "pure";
  uint32_t vis = 60;
  int runs = 5;
  std::vector<std::string> roms;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--core" && i + 1 < argc) {
      core_name = argv[++i];
      const std::string c = core_name;
      core = c == "interpreter" ? CORE_INTERPRETER : c == "recompiler" ? CORE_RECOMPILER : CORE_PURE_INTERPRETER;
    } else if (a == "--vis" && i + 1 < argc) {
      vis = uint32_t(std::strtoul(argv[++i], nullptr, 10));
    } else if (a == "--runs" && i + 1 < argc) {
      runs = std::atoi(argv[++i]);
    } else {
      roms.push_back(a);
    }
  }
  if (roms.empty()) roms.push_back(std::string(TARVANE_BUILT_ROMS_DIR) + "/demo.z64");
  if (vis == 0 || runs < 1) {
    std::fprintf(stderr, "savestate_bench: --vis and --runs take positive numbers\n");
    return 2;
  }
  if (!core_driver(core)) {
    std::fprintf(stderr, "savestate_bench: the %s core cannot be driven yet\n", core_name);
    return 1;
  }
  std::string dir = (std::filesystem::temp_directory_path() / "tarvane-savestate-bench-XXXXXX").string();
  if (!mkdtemp(dir.data())) {
    std::perror("savestate_bench: mkdtemp");
    return 1;
  }
  QuietUi quiet;
  set_ui(&quiet);
  int failures = 0;
  for (const std::string& path : roms) {
    const std::string name = std::filesystem::path(path).stem().string();
    if (load_rom_image(path) != 0 || !test_boot_rom(core)) {
      std::fprintf(stderr, "%s: cannot load or boot\n", path.c_str());
      ++failures;
      continue;
    }
    g_vis = 0;
    g_stop_at = vis;
    event_hook_vi = count_vi;
    if (test_run({.max_instructions = 60'000'000ull * vis}) != TestStop::StopRequest) {
      std::fprintf(stderr, "%s: did not reach VI %u\n", path.c_str(), vis);
      ++failures;
      continue;
    }
    run_state.stop.store(0);
    event_hook_vi = nullptr;

    const std::string file = dir + "/bench.st";
    std::vector<double> save, encode, load;
    std::vector<uint8_t> content, gz;
    bool ok = true;
    for (int r = 0; r < runs && ok; ++r) {
      auto t0 = Clock::now();
      ok = save_savestate_file(file);
      save.push_back(ms_since(t0));
      t0 = Clock::now();
      std::string error;
      ok = ok && build_savestate(content, error) && gzip_content(content, gz, error);
      encode.push_back(ms_since(t0));
      t0 = Clock::now();
      ok = ok && load_savestate_file(file);
      load.push_back(ms_since(t0));
    }
    if (!ok) {
      std::fprintf(stderr, "%s: a save or load failed\n", path.c_str());
      ++failures;
      continue;
    }
    std::printf("savestate %s core=%s vis=%u save_ms=%.3f encode_ms=%.3f load_ms=%.3f file_bytes=%llu content_bytes=%zu\n",
                name.c_str(), core_name, vis, median(save), median(encode), median(load),
                static_cast<unsigned long long>(std::filesystem::file_size(file)), content.size());
    std::fflush(stdout);
    close_rom_image();
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  set_ui(nullptr);
  return failures ? 1 : 0;
}
