/*
 * Builds a new sample from the machine's registers and RDRAM at a VI and replaces the stored one
 * under a lock, to be read back and formatted as text.
 */
#include "main/run_result.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <mutex>

#include "core/r4300/state.h"
#include "memory/memory.h"

namespace {

std::mutex g_lock;
RunResult g_last;
std::chrono::steady_clock::time_point g_first_vi_time;

}  // namespace

void sample_run_result(uint32_t vi) {
  RunResult r;
  const auto now = std::chrono::steady_clock::now();
  r.vis = vi;
  r.count_total = r4300.count_total + r4300.cop0[CP0_COUNT];
  // kTestResultArea is a byte offset and rdram is indexed by 32-bit words, hence the division by
  // 4.
  for (int i = 0; i < kRunResultWords; ++i) r.result[i] = rdram[kTestResultArea / 4 + i];
  r.done = r.result[0] == kTestDoneWord;

  std::lock_guard<std::mutex> l(g_lock);
  // The first VI sets the baselines and leaves vi_window_us at 0. Later samples start empty, so
  // they copy the first Count total from g_last; a VI 50 ms after the first gets a window of
  // 50000.
  if (vi <= 1) {
    g_first_vi_time = now;
    r.first_vi_count_total = r.count_total;
  } else {
    r.first_vi_count_total = g_last.first_vi_count_total;
    r.vi_window_us = uint64_t(
        std::chrono::duration_cast<std::chrono::microseconds>(now - g_first_vi_time).count());
  }
  g_last = r;
}

RunResult last_run_result() {
  std::lock_guard<std::mutex> l(g_lock);
  return g_last;
}

std::string format_run_result(const RunResult& r) {
  char buf[128];
  std::string s;
  std::snprintf(buf, sizeof buf, "done %d\nvis %" PRIu32 "\ncount_total %" PRIu64 "\n", r.done ? 1 : 0,
                r.vis, r.count_total);
  s += buf;
  std::snprintf(buf, sizeof buf, "first_vi_count_total %" PRIu64 "\nresult", r.first_vi_count_total);
  s += buf;
  for (uint32_t w : r.result) {
    std::snprintf(buf, sizeof buf, " %08" PRIx32, w);
    s += buf;
  }
  return s + "\n";
}
