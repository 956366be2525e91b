// The differential runner: runs one ROM with the same scripted input on two
// cores and compares a digest of the machine (state_digest: GPR, HI, LO,
// COP0, FPU words, FCR31, PC, RDRAM, the register blocks, TLB, events,
// saves) at every VI, and on request after every branch as well (there the
// digest covers the processor, the register blocks and the next
// instruction's address; the memories are compared at the VIs). Two cores
// that should agree must give identical digests; the first difference is
// narrowed down and described:
//
//   1. both cores run to the VIs asked for, digest by digest;
//   2. on a difference at VI n, both run again from boot with a digest
//      after every branch between VI n-1 and VI n, to find the first
//      branch after which the processors part;
//   3. both run a last time to that point (the branch, or VI n when every
//      branch of the window agreed) and the state is compared piece by
//      piece, with the last instructions each core executed.
//
// Every run boots the image afresh (each one reloaded, with its own empty
// save directory, no ROM database and no controllers), so the runs start
// from the same machine.
//
//   difftest::Report r = difftest::compare_cores(path, {.vis = 600});
//   EXPECT_FALSE(r.differ) << r.describe();
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/emu/run_state.h"

namespace difftest {

struct Options {
  CoreKind first = CORE_PURE_INTERPRETER;
  CoreKind second = CORE_INTERPRETER;
  uint32_t vis = 600;                         // VIs compared
  uint64_t max_instructions = 3'000'000'000;  // per run; a run that reaches it ends there
  bool after_every_branch = false;            // compare after every branch of the whole run too
  uint32_t history = 24;                      // last instructions shown per core
  // After memory is built, before the boot state: the same for both runs
  // (save kind, controllers).
  std::function<void()> before_boot;
  // At every VI, before its digest: the scripted input (controller
  // buttons). `run` is 0 for the first core and 1 for the second; only a
  // test that makes the runs part on purpose looks at it.
  std::function<void(uint32_t vi, int run)> on_vi;
};

struct Report {
  CoreKind first_core = CORE_PURE_INTERPRETER, second_core = CORE_INTERPRETER;
  std::string error;            // why the ROM could not be run; empty otherwise
  uint32_t vis_compared = 0;    // VIs both runs reached
  uint64_t branches_compared = 0;  // branch digests compared (after_every_branch)
  bool differ = false;
  uint32_t first_vi = 0;        // first VI whose digests differ (1 = the first VI)
  // Branches completed since the run started at the first difference, when
  // it lies at a branch before that VI's end; 0 when the machines first
  // part at the VI itself.
  uint64_t first_branch = 0;
  uint32_t first_address = 0, second_address = 0;  // next instruction of each core there
  std::vector<std::string> differences;  // "gpr[9]: 0000000000000001 / 0000000000000000"
  std::vector<std::string> first_history, second_history;  // "80001234 24420001", oldest first

  // Several lines for test messages: the first difference, what differs,
  // the last instructions of both cores.
  std::string describe() const;
};

// The cartridge images under the third-party ROM folder (testpaths), as
// paths relative to it, sorted; empty when the folder is absent.
std::vector<std::string> third_party_roms();

// "pure interpreter", "interpreter", "recompiler".
const char* core_label(CoreKind core);

Report compare_cores(const std::string& rom_path, const Options& options);

}  // namespace difftest
