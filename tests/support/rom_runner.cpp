/*
 * Takes a test ROM from file to verdict. run_rom loads the image, boots the chosen core and runs
 * it until the watched word appears or another stop comes, then copies registers and result words
 * out of the global machine state into a RomRun. The steps depend on each other and must stay in
 * this order. describe turns that copy into one line of text.
 */
#include "rom_runner.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/r4300/state.h"
#include "memory/memory.h"
#include "paths.h"
#include "rom/rom_image.h"

namespace romtest {

std::string RomRun::describe() const {
  if (!error.empty()) return error;
  std::string s;
  char line[160];
  // Tested before gpr30, which is a verdict only once the DONE word is there.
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
  // Word 5 is the highest index printed, so six words are needed; a RomRun that was not filled in
  // has none.
  if (result.size() >= 6) {
    std::snprintf(line, sizeof line, "; result words 1-5: %08x | %08x%08x | %08x%08x", result[1],
                  result[2], result[3], result[4], result[5]);
    s += line;
  }
  std::snprintf(line, sizeof line, "; pc %08x", pc);
  return s + line;
}

CoreKind suite_core() {
  const char* name = std::getenv("TARVANE_TEST_CORE");
  if (!name || !*name || std::strcmp(name, "pure") == 0) return CORE_PURE_INTERPRETER;
  if (std::strcmp(name, "interpreter") == 0) return CORE_INTERPRETER;
  if (std::strcmp(name, "recompiler") == 0) return CORE_RECOMPILER;
  // Stopping here keeps a misspelt name from quietly running the suite on the default core.
  std::fprintf(stderr, "TARVANE_TEST_CORE=%s names no core (pure, interpreter, recompiler)\n", name);
  std::exit(2);
}

std::string built_rom(const std::string& name) { return testpaths::built_roms() + "/" + name + ".z64"; }

RomRun run_rom(const std::string& path, CoreKind core, uint64_t max_instructions) {
  RomRun run;
  if (load_rom_image(path) != 0) {
    run.error = "cannot load " + path;
    return run;
  }
  if (!test_boot_rom(core)) {
    run.error = "core " + std::to_string(int(core)) + " cannot be driven yet";
    return run;
  }
  run.stop = test_run({.max_instructions = max_instructions,
                       .watch = true,
                       .watch_offset = kResultArea,
                       .watch_value = kDoneWord});
  run.done = run.stop == TestStop::Watch;
  run.instructions = test_executed();
  run.pc = core_driver(core)->current_address();
  run.gpr30 = r4300.gpr[30];
  run.result.resize(kResultWords);
  // Words are 4 bytes apart: i = 63 reads kResultArea + 252.
  for (uint32_t i = 0; i < kResultWords; ++i) run.result[i] = test_read_rdram(kResultArea + 4 * i);
  return run;
}

}  // namespace romtest
