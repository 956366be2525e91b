// The emulation run driven in-process as the window thread drives it:
// pause, stop while paused, restart, frame advance.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "bundled_plugins.h"
#include "core/emu/emu_thread.h"
#include "core/emu/run_state.h"
#include "settings/settings.h"
#include "memory/pif/pif.h"
#include "paths.h"
#include "platform/dynlib.h"
#include "platform/paths.h"
#include "plugins/plugin_host.h"
#include "plugins/startup_stage.h"
#include "recording_ui.h"
#include "temp_dir.h"


namespace {

std::atomic<uint32_t> g_vis{0};
std::atomic<uint32_t> g_polls{0};

void counting_input(int, uint32_t* keys) {
  g_polls.fetch_add(1);
  *keys = 0;
}

// Waits for a condition of the emulation thread; the bound only catches
// hangs, nothing is timed.
bool wait_until(const std::function<bool()>& cond) {
  for (int i = 0; i < 30000; ++i) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

class RunLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    set_program_dir(dir_.path());
    choose_bundled_plugins();
    settings.core = 2;
    settings.limit_vis = 0;
    g_vis = 0;
    g_polls = 0;
    shell_hooks.on_vi = [](uint32_t) { g_vis.fetch_add(1); };
    pif_input_hook = counting_input;
    demo_ = testpaths::built_roms() + "/demo.z64";
  }
  void TearDown() override {
    if (rom_running()) close_rom();
    wait_for_idle();
    shell_hooks = ShellHooks{};
    pif_input_hook = nullptr;
    set_program_dir("");
  }
  bool parked() { return run_state.parked.load() != 0 && run_state.emulation_paused.load() != 0; }

  TempDir dir_;
  std::string demo_;
  RecordingUi ui_;
};

TEST_F(RunLoop, StopWhilePausedClosesInOrder) {
  ASSERT_EQ(start_rom(demo_), 0);
  ASSERT_TRUE(wait_until([] { return g_vis.load() > 5; }));
  pause_emulation(0);
  ASSERT_TRUE(wait_until_parked(30000));
  EXPECT_TRUE(parked());
  const uint32_t vis = g_vis.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(g_vis.load(), vis) << "a parked run makes no progress";
  close_rom();
  wait_for_idle();
  EXPECT_FALSE(rom_running());
  EXPECT_EQ(run_state.emulation_running.load(), 0u);
  // The close-down order of the plug-ins.
  int at = ui_.find_log("Close Rom");
  ASSERT_GE(at, 0);
  for (const char* line : {"Closing emulation thread...", "Emu thread: Core stopped...",
                           "Emu thread: romClosed (input plugin)", "Emu thread: romClosed (audio plugin)",
                           "Emu thread: romClosed (RSP plugin)", "Emu thread: RSP plugin closed",
                           "Emu thread: input plugin closed", "Emu thread: audio plugin closed",
                           "Emu thread: romClosed (gfx plugin)", "Emu thread: gfx plugin closed",
                           "Free rom and memory....", "Rom closed."}) {
    const int next = ui_.find_log(line, at);
    EXPECT_GT(next, at) << line;
    at = next;
  }
}

// A pause that arrives after the close resumed the run (the window losing
// activation as it closes) must not hold the run: the stop ends the pause.
TEST_F(RunLoop, PauseBetweenTheClosesResumeAndItsStopStillCloses) {
  ASSERT_EQ(start_rom(demo_), 0);
  ASSERT_TRUE(wait_until([] { return g_vis.load() > 5; }));
  pause_emulation(1);
  ASSERT_TRUE(wait_until_parked(30000));
  // Called by the close after its resume and before its stop request.
  shell_hooks.stop_capture_at_close = [] {
    pause_emulation(1);
    ASSERT_TRUE(wait_until_parked(30000));
  };
  close_rom();
  wait_for_idle();
  EXPECT_FALSE(rom_running());
  EXPECT_EQ(ui_.find_log("Abnormal emu thread termination!"), -1);
  EXPECT_GE(ui_.find_log("Rom closed."), 0);
}

TEST_F(RunLoop, StartingWhileRunningRestartsThroughTheCloseThread) {
  ASSERT_EQ(start_rom(demo_), 0);
  ASSERT_TRUE(wait_until([] { return g_vis.load() > 3; }));
  run_state.restart_done = 0;
  EXPECT_EQ(start_rom(demo_), 0);  // schedules a restart
  ASSERT_TRUE(wait_until([] { return run_state.restart_done.load() != 0; }));
  g_vis = 0;
  ASSERT_TRUE(wait_until([] { return g_vis.load() > 3; })) << "the second run runs";
  EXPECT_TRUE(rom_running());
  EXPECT_EQ(ui_.count_log("Emu thread: Start"), 2);
  EXPECT_EQ(ui_.count_log("Rom closed."), 1);
  EXPECT_LT(ui_.find_log("Rom closed."), ui_.find_log("Emu thread: Start", ui_.find_log("Rom closed.")));
}

TEST_F(RunLoop, FrameAdvanceRunsExactlyOneInputFrame) {
  ASSERT_EQ(start_rom(demo_), 0);
  ASSERT_TRUE(wait_until([] { return g_polls.load() > 3; }));
  pause_emulation(0);
  ASSERT_TRUE(wait_until([this] { return parked(); }));
  for (int i = 0; i < 3; ++i) {
    const uint32_t before = g_polls.load();
    frame_advance();
    ASSERT_TRUE(wait_until([] { return run_state.emulation_paused.load() == 0 || run_state.frame_advance.load() == 0; }));
    ASSERT_TRUE(wait_until([this] { return parked() && run_state.frame_advance.load() == 0; }));
    EXPECT_EQ(g_polls.load(), before + 1) << "advance " << i;
  }
}

// A parked state left from an earlier pause is not taken for the next one:
// the emulation thread may be on its way out of the pause loop.
TEST_F(RunLoop, WaitUntilParkedIgnoresAnEarlierPause) {
  run_state.emulation_running = 1;
  pause_emulation(1);
  run_state.parked = run_state.pause_serial.load();  // the loop served this pause
  EXPECT_TRUE(wait_until_parked(20));
  resume_emulation(1);
  pause_emulation(1);  // nobody has parked for this one yet
  EXPECT_FALSE(wait_until_parked(20));
  resume_emulation(1);
  run_state.parked = 0;
  run_state.emulation_running = 0;
}

TEST_F(RunLoop, RomThatRunsIntoUnmappedMemoryEndsTheRun) {
  ASSERT_EQ(start_rom(testpaths::built_roms() + "/e2e_unmapped.z64"), 0);
  ASSERT_TRUE(wait_until([] { return emulation_thread_finished(); }));
  EXPECT_TRUE(last_run_stopped_by_core());
  close_rom();
  wait_for_idle();
  EXPECT_GE(ui_.find_log("Emu thread: gfx plugin closed"), 0);
}

}  // namespace

namespace {

// A graphics plug-in that never returns from RomOpen: the close thread gives
// up after its polls, reports the stage reached and leaves the thread be.
TEST_F(RunLoop, HungPluginIsReportedWithItsStage) {
  plugin_settings.plugins_directory = testpaths::bin_dir() + "/test-plugins";
  search_plugins();
  set_chosen_plugins({"Hanging Graphics", "Fixture Input", "Fixture Audio", "Fixture RSP"});
  const int polls = emulation_thread_wait_polls;
  emulation_thread_wait_polls = 4;
  ASSERT_EQ(start_rom(demo_), 0);
  ASSERT_TRUE(wait_until([] { return startup_stage.load() == 6; }));
  close_rom();
  wait_for_idle();
  emulation_thread_wait_polls = polls;
  EXPECT_FALSE(rom_running());
  EXPECT_EQ(run_state.emulation_running.load(), 0u);
  EXPECT_EQ(run_state.emulation_paused.load(), 1u);
  EXPECT_GE(ui_.find_log("Abnormal emu thread termination!"), 0);
  EXPECT_GE(ui_.find_log("There was a problem with opening graphics."), 0);
  const auto messages = ui_.messages();
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back().title, "Warning");
  EXPECT_EQ(messages.back().text,
            "There was a problem with opening graphics.\n"
            "You should quit and re-open the emulator before doing anything else,\n"
            "or you may encounter serious errors.");
  // Let the abandoned thread return: it touches nothing on its way out.
  auto release = reinterpret_cast<void (*)()>(library_symbol(find_plugin_handle("Hanging Graphics"), "FixtureRelease"));
  ASSERT_NE(release, nullptr);
  release();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// An emulation thread given up on while its sound thread runs (the input
// plug-in hangs in RomClosed) leaves nothing joinable: the next start runs.
// Not run under ThreadSanitizer: the stuck thread read the plug-in table
// before it entered the plug-in, and nothing can order that read with the
// next run's binding while the thread stays inside the call.
TEST_F(RunLoop, StartAfterAnAbandonedRunRuns) {
  plugin_settings.plugins_directory = testpaths::bin_dir() + "/test-plugins";
  search_plugins();
  set_chosen_plugins({"Fixture Graphics", "Hanging Input", "Tarvane Audio (SDL)", "Tarvane RSP"});
  const int polls = emulation_thread_wait_polls;
  emulation_thread_wait_polls = 4;
  ASSERT_EQ(start_rom(demo_), 0);
  ASSERT_TRUE(wait_until([] { return g_vis.load() > 3; }));
  close_rom();
  wait_for_idle();
  emulation_thread_wait_polls = polls;
  EXPECT_GE(ui_.find_log("Abnormal emu thread termination!"), 0);
  EXPECT_GE(ui_.find_log("There was a problem with closing the input plugin."), 0);
  EXPECT_TRUE(emulation_thread_abandoned());
  // The stuck thread is released only after the next run has started: it
  // must leave without touching that run.
  set_chosen_plugins({"Fixture Graphics", "Fixture Input", "Tarvane Audio (SDL)", "Tarvane RSP"});
  g_vis = 0;
  ASSERT_EQ(start_rom(demo_), 0);
  ASSERT_TRUE(wait_until([] { return g_vis.load() > 3; })) << "the second run runs";
  auto release = reinterpret_cast<void (*)()>(library_symbol(find_plugin_handle("Hanging Input"), "FixtureRelease"));
  ASSERT_NE(release, nullptr);
  release();
  const uint32_t vis = g_vis.load();
  ASSERT_TRUE(wait_until([vis] { return g_vis.load() > vis + 3; })) << "the second run goes on";
  close_rom();
  wait_for_idle();
  EXPECT_EQ(ui_.count_log("Rom closed."), 2);
}

}  // namespace
