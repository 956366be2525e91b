// What a batch run leaves behind for scripts: whether the test-ROM result
// area says DONE, the VIs run, the Count total, the host time the VIs took
// and the result words, sampled at every VI on the emulation thread.
//
// --stop-when-done ends the run at the first VI at which the DONE word is
// in the result area; --dump-result FILE writes the last sample as text
// (host time stays out of it, so the same run gives the same file):
//
//   done 1                      DONE word present at the last VI
//   vis 412                     VIs in the run
//   count_total 321987654       Count total at the last VI (Count summed across writes)
//   first_vi_count_total 781346 Count total at the first VI
//   result 444f4e45 ffffffff ... result words 0-15 in hexadecimal
#pragma once
#include <cstdint>
#include <string>

#include "core/emu/test_entry.h"

constexpr int kRunResultWords = 16;

struct RunResult {
  bool done = false;
  uint32_t vis = 0;
  uint64_t count_total = 0;
  uint64_t first_vi_count_total = 0;
  uint64_t vi_window_us = 0;
  uint32_t result[kRunResultWords] = {};
};

// Samples the machine at VI number `vi` (1 for the first of the run).
// Emulation thread only.
void sample_run_result(uint32_t vi);

// The last sample; call once the emulation thread has ended.
RunResult last_run_result();

// The text written by --dump-result.
std::string format_run_result(const RunResult& r);
