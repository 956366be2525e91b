#include "rom_runner.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "core/emu/boot_state.h"
#include "core/r4300/state.h"
#include "memory/memory.h"
#include "paths.h"

namespace romtest {

namespace {

// The image being run. It stays allocated after a run: the memory map and
// the cores keep pointing into it. A zero tail lets block decoders read
// past the end of the image.
std::vector<uint8_t> g_image;

constexpr uint64_t kPollInterval = 10000;  // instructions between DONE checks

bool load_image(const std::string& path, std::string& error) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    error = "cannot open " + path;
    return false;
  }
  std::vector<uint8_t> data{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  if (data.size() < 0x1000 || data.size() > 0x4000000) {
    error = path + ": not a cartridge image (size " + std::to_string(data.size()) + ")";
    return false;
  }
  if (data[0] != 0x80 || data[1] != 0x37 || data[2] != 0x12 || data[3] != 0x40) {
    error = path + ": not a big-endian (.z64) image";
    return false;
  }
  const size_t size = data.size() & ~size_t(3);
  data.resize(size + kAreaTail, 0);
  g_image = std::move(data);
  rom = g_image.data();
  rom_size = uint32_t(size);
  return true;
}

}  // namespace

std::string RomRun::describe() const {
  if (!error.empty()) return error;
  std::string s;
  char line[160];
  if (!done) {
    std::snprintf(line, sizeof line, "no DONE word after %llu instructions (stop %d)",
                  static_cast<unsigned long long>(instructions), int(stop));
    s += line;
  } else if (gpr30 == -1) {
    s += "passed";
  } else {
    std::snprintf(line, sizeof line, "case %lld failed", static_cast<long long>(gpr30));
    s += line;
  }
  if (result.size() >= 6) {
    std::snprintf(line, sizeof line, "; result words 1-5: %08x | %08x%08x | %08x%08x", result[1],
                  result[2], result[3], result[4], result[5]);
    s += line;
  }
  std::snprintf(line, sizeof line, "; pc %08x", pc);
  return s + line;
}

std::string built_rom(const std::string& name) { return testpaths::built_roms() + "/" + name + ".z64"; }

RomRun run_rom(const std::string& path, CoreKind core, uint64_t max_instructions) {
  RomRun run;
  if (!load_image(path, run.error)) return run;
  const uint8_t country = g_image[0x3E];

  test_machine_init();
  load_boot_state(country);
  if (!test_start(core, 0xA4000040)) {
    run.error = "core " + std::to_string(int(core)) + " cannot be driven yet";
    return run;
  }
  for (;;) {
    const uint64_t left = max_instructions - test_executed();
    run.stop = test_run({.max_instructions = left < kPollInterval ? left : kPollInterval});
    run.done = test_read_rdram(kResultArea) == kDoneWord;
    if (run.done || run.stop != TestStop::Instructions || test_executed() >= max_instructions) break;
  }
  run.instructions = test_executed();
  run.pc = core_driver(core)->current_address();
  run.gpr30 = r4300.gpr[30];
  run.result.resize(kResultWords);
  for (uint32_t i = 0; i < kResultWords; ++i) run.result[i] = test_read_rdram(kResultArea + 4 * i);
  return run;
}

}  // namespace romtest
