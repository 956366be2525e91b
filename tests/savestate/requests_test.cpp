// Slots, requests and where they are served: the interrupt handler of a
// machine driven in-process, and the pause loop of a real emulation run
// while the window thread waits.
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "bundled_plugins.h"
#include "in_process_run.h"
#include "core/emu/emu_thread.h"
#include "memory/mi/registers.h"
#include "platform/paths.h"
#include "recording_ui.h"
#include "savestate_fixture.h"

namespace {

using namespace sstest;
namespace fs = std::filesystem;

class SavestateRequests : public SavestateMachine {
 protected:
  void SetUp() override {
    SavestateMachine::SetUp();
    cleared_machine("A/GAME");
    r4300.interp_addr = r4300.last_addr = 0x80001000;
  }
  // An interrupt the processor takes: the pending save is served after it.
  void raise_interrupt() {
    r4300.cop0[CP0_STATUS] = 0xFF01;
    MI_register.mi_intr_mask_reg = 0x3F;
    add_event(PI_INT, 0);
    serve_event();
    ASSERT_EQ(r4300.interp_addr, 0x80000180u) << "raised";
    r4300.cop0[CP0_STATUS] = 0;  // back out of the exception level
    r4300.interp_addr = r4300.last_addr = 0x80001000;
  }
  std::string slot(int n) const { return slot_file_path(n); }
};

TEST_F(SavestateRequests, SlotFilesAndTheCurrentSlot) {
  EXPECT_EQ(slot_file_path(3), scratch.path() + "/A_GAME.st3") << "the good name as one file-name component";
  select_slot(4);
  select_slot(10);
  select_slot(-1);
  EXPECT_EQ(current_savestate_slot(), 4);

  // Which file a served request uses, and the slot after it.
  const struct {
    const char* what;
    bool auto_increment;
    int slot;
    SavestateKind kind;
    bool explicit_file;
    int file_slot;  // the slot file used; -1 = the explicit file
    int slot_after;
  } cases[] = {
      {"a slot save", false, 3, SavestateKind::save, false, 3, 3},
      {"auto-increment from 3", true, 3, SavestateKind::save, false, 4, 4},
      {"auto-increment from 9 wraps to 0", true, 9, SavestateKind::save, false, 0, 0},
      {"an explicit save leaves the slot alone", true, 5, SavestateKind::save, true, -1, 5},
      {"a slot load never increments", true, 6, SavestateKind::load, false, 6, 6},
      {"an explicit load", true, 2, SavestateKind::load, true, -1, 2},
  };
  ASSERT_TRUE(save_savestate_file(scratch / "named.st"));
  for (int n : {0, 2, 6}) ASSERT_TRUE(save_savestate_file(slot(n)));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    settings.auto_increment_save_slot = c.auto_increment ? 1 : 0;
    select_slot(c.slot);
    std::string used;
    bool ok = false;
    post_savestate_request(c.kind, c.explicit_file ? std::optional<std::string>(scratch / "named.st") : std::nullopt,
                           [&](bool done, const std::string& path) {
                             ok = done;
                             used = path;
                           });
    if (c.kind == SavestateKind::save) {
      raise_interrupt();
    } else {
      serve_event();
    }
    EXPECT_TRUE(ok);
    EXPECT_EQ(used, c.file_slot < 0 ? scratch / "named.st" : slot(c.file_slot));
    EXPECT_EQ(current_savestate_slot(), c.slot_after);
    EXPECT_EQ(run_state.savestate_request.load(), 0u);
  }

  // A save and a load asked for before either is served each keep their
  // own file, and the next slot save writes the slot file, never the named
  // one.
  settings.auto_increment_save_slot = 1;
  select_slot(7);
  const auto named_before = read_bytes(scratch / "named.st");
  post_savestate_request(SavestateKind::save, scratch / "other.st");
  post_savestate_request(SavestateKind::load, scratch / "named.st");
  serve_event();  // the load, first
  raise_interrupt();
  EXPECT_TRUE(fs::exists(scratch / "other.st"));
  post_savestate_request(SavestateKind::save, std::nullopt);
  raise_interrupt();
  EXPECT_TRUE(fs::exists(slot(8)));
  EXPECT_EQ(read_bytes(scratch / "named.st"), named_before);
}

TEST_F(SavestateRequests, TheInterruptHandlerServesThemBetweenInstructions) {
  const std::string path = scratch / "s.st";
  int saves = 0;
  post_savestate_request(SavestateKind::save, path, [&](bool ok, const std::string&) { saves += ok; });

  // No interrupt taken: the save waits.
  add_event(PI_INT, 0);
  serve_event();
  EXPECT_EQ(saves, 0);
  EXPECT_EQ(run_state.savestate_request.load(), 1u);

  // Taken inside a delay slot: it waits until the branch has completed and
  // its deferred jump to the vector is done.
  r4300.delay_slot = 1;
  raise_interrupt();
  r4300.delay_slot = 0;
  EXPECT_NE(r4300.skip_jump, 0u);
  serve_event();  // the deferred jump
  EXPECT_EQ(r4300.skip_jump, 0u);
  EXPECT_EQ(saves, 0);
  raise_interrupt();
  EXPECT_EQ(saves, 1);
  EXPECT_TRUE(savestate_succeeded());

  // A load is served at the next call of the handler, before the head
  // event, but not inside a delay slot.
  int loads = 0;
  post_savestate_request(SavestateKind::load, path, [&](bool ok, const std::string&) { loads += ok; });
  add_event(SI_INT, 0);
  r4300.delay_slot = 1;
  serve_event();
  EXPECT_EQ(loads, 0);
  r4300.delay_slot = 0;
  const uint32_t flow = event_flow_changes;
  serve_event();
  EXPECT_EQ(loads, 1);
  EXPECT_NE(event_flow_changes, flow) << "execution moved";

  // A second request of a kind replaces the first; dropping the requests
  // reports both as not served.
  std::vector<std::string> failed;
  auto note = [&](bool ok, const std::string& p) {
    if (!ok) failed.push_back(p);
  };
  post_savestate_request(SavestateKind::save, scratch / "first.st", note);
  post_savestate_request(SavestateKind::save, scratch / "second.st", note);
  post_savestate_request(SavestateKind::load, scratch / "third.st", note);
  EXPECT_EQ(failed, std::vector<std::string>{scratch / "first.st"});
  drop_savestate_requests();
  EXPECT_EQ(failed, (std::vector<std::string>{scratch / "first.st", scratch / "second.st", scratch / "third.st"}));
  EXPECT_EQ(run_state.savestate_request.load(), 0u);
  raise_interrupt();
  EXPECT_FALSE(fs::exists(scratch / "second.st"));
}

// A real run: commands given while paused are carried out at once by the
// parked emulation thread; unpaused they wait for the next interrupt.
class PausedSavestates : public ::testing::Test {
 protected:
  void SetUp() override {
    set_program_dir(dir_.path());
    choose_bundled_plugins();
    settings.core = 2;
    settings.limit_vis = 0;
    settings.default_saves_dir = 1;
    settings.auto_increment_save_slot = 0;
    vis_ = 0;
    shell_hooks.on_vi = [](uint32_t) { vis_.fetch_add(1); };
    select_slot(0);
  }
  void TearDown() override { inprocess::end_run(); }
  static bool wait_for(const std::function<bool()>& cond) { return inprocess::wait_for(cond); }
  void pause_parked() {
    pause_emulation(0);
    ASSERT_TRUE(wait_until_parked(30000));
  }

  TempDir dir_;
  RecordingUi ui_;
  static inline std::atomic<uint32_t> vis_{0};
};

TEST_F(PausedSavestates, ArePerformedAtOnceByTheParkedEmulationThread) {
  const std::string soak = built("savestate_soak");
  if (!fs::exists(soak)) GTEST_SKIP() << "test ROMs not built (no MIPS toolchain)";
  EXPECT_EQ(savestate_command(SavestateKind::save, std::nullopt), SavestateCommand::no_rom);

  ensure_program_dirs();
  ASSERT_EQ(start_rom(soak), 0);
  ASSERT_TRUE(wait_for([] { return vis_.load() > 3; }));
  pause_parked();
  const uint32_t paused_at = vis_.load();
  EXPECT_EQ(savestate_command(SavestateKind::save, std::nullopt), SavestateCommand::done);
  const std::string slot0 = slot_file_path(0);
  ASSERT_TRUE(fs::exists(slot0));
  std::vector<uint8_t> parked;
  std::string error;
  ASSERT_TRUE(build_savestate(parked, error)) << error;  // the parked machine, read from here
  EXPECT_EQ(gunzip_file(slot0), parked) << "saved at the parked moment";
  EXPECT_EQ(vis_.load(), paused_at);
  const auto status = ui_.status();
  EXPECT_NE(std::find(status.begin(), status.end(), "0:saving slot 0"), status.end());

  // Run on, pause again and load: the machine is the saved one at once.
  resume_emulation(0);
  ASSERT_TRUE(wait_for([&] { return vis_.load() > paused_at + 3; }));
  pause_parked();
  EXPECT_EQ(savestate_command(SavestateKind::load, std::nullopt), SavestateCommand::done);
  std::vector<uint8_t> loaded;
  ASSERT_TRUE(build_savestate(loaded, error)) << error;
  EXPECT_EQ(loaded, parked);
  EXPECT_EQ(savestate_command(SavestateKind::load, dir_ / "missing.st"), SavestateCommand::failed);

  // Unpaused: left pending and taken at the next interrupt.
  resume_emulation(0);
  const std::string named = dir_ / "running.st";
  EXPECT_EQ(savestate_command(SavestateKind::save, named), SavestateCommand::pending);
  EXPECT_TRUE(wait_for([&] { return fs::exists(named); }));
  const uint32_t before = vis_.load();
  EXPECT_TRUE(wait_for([&] { return vis_.load() > before + 2; })) << "the run goes on";
}

// The parked thread's load continues exactly as the run it was saved from:
// the VIs after the load repeat, digest for digest, the VIs after the save.
TEST_F(PausedSavestates, ALoadWhileParkedRepeatsTheRunFromTheSave) {
  const std::string soak = built("savestate_soak");
  if (!fs::exists(soak)) GTEST_SKIP() << "test ROMs not built (no MIPS toolchain)";
  // The digests of the VIs after a resume go into the log being filled.
  constexpr size_t kLogged = 20;
  // Static, as the emulation thread may still write them when a check fails.
  static std::mutex lock;
  static std::vector<uint64_t>* filling = nullptr;
  static std::vector<uint64_t> after_save, after_load;
  after_save.clear();
  after_load.clear();
  shell_hooks.on_vi = [](uint32_t) {
    vis_.fetch_add(1);
    std::lock_guard<std::mutex> l(lock);
    if (filling && filling->size() < kLogged) filling->push_back(state_digest());
  };
  auto fill = [&](std::vector<uint64_t>* log) {
    std::lock_guard<std::mutex> l(lock);
    filling = log;
  };
  auto filled = [&](const std::vector<uint64_t>& log) {
    return wait_for([&] {
      std::lock_guard<std::mutex> l(lock);
      return log.size() == kLogged;
    });
  };

  ensure_program_dirs();
  ASSERT_EQ(start_rom(soak), 0);
  ASSERT_TRUE(wait_for([] { return vis_.load() > 3; }));
  pause_parked();
  const std::string named = dir_ / "parked.st";
  ASSERT_EQ(savestate_command(SavestateKind::save, named), SavestateCommand::done);
  fill(&after_save);
  resume_emulation(0);
  ASSERT_TRUE(filled(after_save));

  // Well past those VIs, paused at another moment, the load.
  const uint32_t seen = vis_.load();
  ASSERT_TRUE(wait_for([&] { return vis_.load() > seen + 5; }));
  pause_parked();
  fill(nullptr);
  ASSERT_EQ(savestate_command(SavestateKind::load, named), SavestateCommand::done);
  fill(&after_load);
  resume_emulation(0);
  ASSERT_TRUE(filled(after_load));
  fill(nullptr);
  EXPECT_EQ(after_load, after_save);
}

}  // namespace
