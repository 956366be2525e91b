// The per-VI limiter and rate counters against a clock and a sleep of the
// test's own: emulated work takes `work_ms` per VI, sleeping advances the
// clock.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/emu/emu_thread.h"
#include "core/emu/run_state.h"
#include "settings/settings.h"
#include "settings/speed.h"
#include "recording_ui.h"

namespace {

uint32_t g_now;
uint32_t g_slept;
uint32_t fake_clock() { return g_now; }
void fake_sleep(uint32_t ms) {
  g_slept += ms;
  g_now += ms;
}

class ViTick : public ::testing::Test {
 protected:
  void SetUp() override {
    g_now = 100000;
    g_slept = 0;
    set_clock(fake_clock);
    set_sleep(fake_sleep);
    saved_ = settings;
    settings.show_vis = 1;
    settings.show_fps = 0;
    settings.limit_vis = 1;
    frame_period.store(20.0);
    run_state.fast_forward = 1;
    run_state.frame_advance = 0;
    run_state.script_speed_max = 0;
    reset_vi_bookkeeping();
    vi_tick();  // the first VI opens the window
    g_slept = 0;
  }
  void TearDown() override {
    settings = saved_;
    update_frame_period(false);
    set_clock(nullptr);
    set_sleep(nullptr);
  }
  // Runs n VIs, each taking work_ms of emulation.
  void run(int n, uint32_t work_ms) {
    for (int i = 0; i < n; ++i) {
      g_now += work_ms;
      vi_tick();
    }
  }
  RecordingUi ui_;
  Settings saved_;
};

TEST_F(ViTick, LimiterPacesEachViToTheFramePeriod) {
  run(10, 5);
  EXPECT_EQ(g_slept, 10u * 15u);  // 20 ms per VI, 5 of them spent working
}

TEST_F(ViTick, SlowEmulationIsNeverDelayed) {
  run(10, 30);
  EXPECT_EQ(g_slept, 0u);
}

TEST_F(ViTick, NoPacingWhileFastForwardOrFrameAdvanceOrScriptMaximum) {
  run_state.fast_forward = 0;
  run(5, 1);
  run_state.fast_forward = 1;
  run_state.frame_advance = 1;
  run(5, 1);
  run_state.frame_advance = 0;
  run_state.script_speed_max = 1;
  run(5, 1);
  run_state.script_speed_max = 0;
  EXPECT_EQ(g_slept, 0u);
}

TEST_F(ViTick, LimiterKeepsPacingWithTheRateDisplayOff) {
  settings.show_vis = 0;
  run(120, 5);  // past the one-second window restart
  EXPECT_EQ(g_slept, 120u * 15u);
}

TEST_F(ViTick, ShowsTheViRateOncePerSecond) {
  run(60, 0);  // paced at 20 ms: the one-second window closes after 50 VIs
  const auto status = ui_.status();
  // Part 1 (after the message part) while FPS is off.
  EXPECT_NE(std::find(status.begin(), status.end(), "1:VI/s: 50.0"), status.end());
  settings.show_fps = 1;
  run(60, 0);
  const auto later = ui_.status();
  EXPECT_NE(std::find(later.begin() + long(status.size()), later.end(), "2:VI/s: 50.0"), later.end());
}

}  // namespace

// ---- The VI event's screen updates ------------------------------------------

#include "plugins/plugin_host.h"

extern void (*script_vi_hook)(bool screen_updated);
extern bool (*capture_active_hook)();

namespace {

int g_updates = 0;
int g_script_calls = 0;
int g_script_updates = 0;
bool g_capturing = false;

// Every VI updates the screen; with fast forward held every eighth; in the
// scripts' maximum speed never; while a capture runs every VI whatever
// else is set. The scripts hear of every VI and whether it was updated.
TEST_F(ViTick, ScreenUpdatesFollowFastForwardScriptSpeedAndCapture) {
  const VoidFn saved_update = gfx_plugin.UpdateScreen;
  gfx_plugin.UpdateScreen = [] { ++g_updates; };
  script_vi_hook = [](bool updated) {
    ++g_script_calls;
    g_script_updates += updated;
  };
  capture_active_hook = [] { return g_capturing; };
  struct Case {
    uint32_t fast_forward, speed_max;
    bool capturing;
    int updates;  // of 16 VIs
  };
  for (const Case& c : {Case{1, 0, false, 16}, Case{0, 0, false, 2}, Case{1, 1, false, 0},
                        Case{0, 1, false, 0}, Case{0, 1, true, 16}}) {
    SCOPED_TRACE(testing::Message() << "fast forward " << c.fast_forward << ", maximum speed "
                                    << c.speed_max << ", capturing " << c.capturing);
    reset_vi_bookkeeping();
    run_state.fast_forward = c.fast_forward;
    run_state.script_speed_max = c.speed_max;
    g_capturing = c.capturing;
    g_updates = g_script_calls = g_script_updates = 0;
    for (int i = 0; i < 16; ++i) vi_event();
    EXPECT_EQ(g_updates, c.updates);
    EXPECT_EQ(g_script_calls, 16);
    EXPECT_EQ(g_script_updates, c.updates);
  }
  gfx_plugin.UpdateScreen = saved_update;
  script_vi_hook = nullptr;
  capture_active_hook = nullptr;
  run_state.fast_forward = 1;
  run_state.script_speed_max = 0;
}

}  // namespace
