// The property savestates exist for: save at VI n, run on, load, run again,
// and every VI after n has the same machine state both times. Run on the
// soak program, which keeps timers, interrupts, DMA, the FPU (both register
// layouts, all rounding modes), moving TLB mappings and the count wrap busy,
// with savestates taken at interrupts of every kind.
#include <algorithm>

#include "memory/mi/registers.h"
#include "savestate_fixture.h"

namespace {

using namespace sstest;

struct SavePoint {
  std::string file;
  uint32_t vi = 0;           // VIs served before the save
  uint32_t mi_intr = 0;      // MI interrupts pending at the save
  bool timer = false;        // the timer interrupt pending
  bool fr0 = false;          // FR clear: the 32-register FPU layout
  uint32_t count = 0;
  bool done = false;
};

class Determinism : public SavestateMachine {};

TEST_F(Determinism, LoadedRunsRepeatTheSavedRunVIByVI) {
  for (CoreKind core : cores()) {
    SCOPED_TRACE(core);
    if (!boot("savestate_soak", core)) GTEST_SKIP() << "test ROMs not built (no MIPS toolchain)";

    // First run: 30 VIs with savestates spread over it. Each request waits
    // at least 1,000,000 instructions after the last save and is made just
    // before an event of the kind its turn asks for (VI, timer, SI, PI, AI)
    // is due, so the saves are taken at interrupts of every kind.
    constexpr uint32_t kVis = 30;
    const uint32_t kinds[] = {VI_INT, COMPARE_INT, SI_INT, PI_INT, AI_INT};
    StateDigestLog first;
    vis = 0;
    stop_at = kVis;
    event_hook_vi = count_vi;
    test_record_digests(&first);
    std::vector<SavePoint> points(10);
    size_t asked = 0;
    uint64_t quiet = 0;
    while (vis < kVis) {
      const bool last_done = asked == 0 || points[asked - 1].done;
      if (asked < points.size() && last_done && quiet >= 1'000'000 && event_queue &&
          event_queue->kind == kinds[asked % 5] &&
          event_queue->count - r4300.cop0[CP0_COUNT] < 1000) {
        SavePoint* p = &points[asked];
        p->file = file("point" + std::to_string(asked) + ".st");
        post_savestate_request(SavestateKind::save, p->file, [p](bool ok, const std::string&) {
          p->done = ok;
          p->vi = vis;
          p->mi_intr = MI_register.mi_intr_reg;
          p->timer = (r4300.cop0[CP0_CAUSE] & 0x8000) != 0;
          p->fr0 = (r4300.cop0[CP0_STATUS] & 0x04000000) == 0;
          p->count = r4300.cop0[CP0_COUNT];
        });
        ++asked;
        quiet = 0;
      }
      const TestStop why = test_run({.max_instructions = 200});
      ASSERT_TRUE(why == TestStop::Instructions || why == TestStop::StopRequest);
      if (last_done) quiet += 200;
    }
    run_state.stop = 0;
    test_record_digests(nullptr);
    const auto expected = first.entries();
    ASSERT_EQ(expected.size(), kVis);
    const std::vector<uint8_t> end_of_first = content_now();
    ASSERT_TRUE(points.back().done) << "every save was taken";

    // The saves met every kind of interrupt, both FPU layouts and both
    // sides of the count wrap.
    uint32_t mi = 0;
    bool timer = false, fr0 = false, before_wrap = false, after_wrap = false;
    for (const SavePoint& p : points) {
      mi |= p.mi_intr;
      timer |= p.timer;
      fr0 |= p.fr0;
      before_wrap |= p.count > 0x80000000;
      after_wrap |= p.count < 0x10000000;
    }
    EXPECT_EQ(mi & 0x1E, 0x1Eu) << "VI, SI, PI and AI interrupts";
    EXPECT_TRUE(timer);
    EXPECT_TRUE(fr0);
    EXPECT_TRUE(before_wrap && after_wrap);

    // Each savestate, loaded into whatever ran before, then 3 VIs on; the
    // first one all the way to the end of the first run, the second one
    // through a pending request served by the interrupt handler.
    for (size_t i = 0; i < points.size(); ++i) {
      const SavePoint& p = points[i];
      SCOPED_TRACE("savestate " + std::to_string(i) + " after VI " + std::to_string(p.vi));
      ASSERT_LT(p.vi, kVis);
      const uint32_t run = i == 0 ? kVis - p.vi : std::min<uint32_t>(3, kVis - p.vi);
      StateDigestLog again;
      bool requested_load_done = false;
      if (i == 1) {
        post_savestate_request(SavestateKind::load, p.file,
                               [&](bool ok, const std::string&) { requested_load_done = ok; });
      } else {
        ASSERT_TRUE(load_savestate_file(p.file));
      }
      vis = 0;
      stop_at = run;
      event_hook_vi = count_vi;
      test_record_digests(&again);
      run_state.stop = 0;
      ASSERT_EQ(test_run({.max_instructions = 50'000'000ull * run}), TestStop::StopRequest);
      run_state.stop = 0;
      test_record_digests(nullptr);
      if (i == 1) {
        EXPECT_TRUE(requested_load_done);
      }
      const auto got = again.entries();
      ASSERT_EQ(got.size(), run);
      for (uint32_t v = 0; v < run; ++v)
        EXPECT_EQ(got[v].second, expected[p.vi + v].second) << "VI " << p.vi + v + 1;
      if (i == 0) {
        EXPECT_EQ(content_now(), end_of_first) << "the whole savestate at the end";
      }
    }
  }
}

}  // namespace
