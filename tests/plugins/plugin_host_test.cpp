// The plug-in host against small fixture plug-ins: the scan and its broken
// files, the list, binding with records, empty functions and substitutes,
// per-ROM choices and the configuration calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "core/emu/run_state.h"
#include "core/r4300/state.h"
#include "memory/ai/registers.h"
#include "memory/dp/registers.h"
#include "memory/memory.h"
#include "memory/mi/registers.h"
#include "memory/sp/registers.h"
#include "memory/vi/registers.h"
#include "plugin_test_support.h"
#include "plugins/host_video.h"
#include "plugins/startup_stage.h"

namespace {

// Runs the host's scan, check, bind and configure calls against the fixture libraries, then reads
// the outcome from the fixtures' exports and the recorded log and messages. SetUp points the
// settings at the fixture directory, scans it and clears the counters; a test then changes choices
// and binds or configures. Settings, bound functions and controller records are shared by the
// whole process, so TearDown binds empty choices again, and tests that alter other globals restore
// them themselves. The four names stand in slot order.
const std::array<std::string, 4> kFixtures = {"Fixture Graphics", "Fixture Input", "Fixture Audio",
                                              "Fixture RSP"};

// Looks an entry up by exact file name and gives null when the scan did not list it. The result
// points into the host's list, so look it up again after another search_plugins().
const PluginEntry* listed_file(const std::string& file) {
  for (const PluginEntry& e : plugin_list())
    if (e.file_name == file) return &e;
  return nullptr;
}

class PluginHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    use_plugins(fixture_plugin_dir(), kFixtures);
    search_plugins();
    // fixture_reset finds each library through the host's list, so this must follow the scan.
    // Without it, counts from an earlier test could remain in a library that stayed loaded.
    for (const char* name : {"Fixture Graphics", "Failing Graphics", "Fixture Input", "Fixture Input Old",
                             "Fixture Audio", "Failing Audio", "Fixture RSP"})
      fixture_reset(name);
    run_state.emulation_running.store(0);
    run_state.emulation_paused.store(0);
  }
  void TearDown() override {
    use_plugins("", {});
    bind_plugins();  // leave everything bound empty
  }
  // As a member it is constructed before SetUp runs, so it also records what the scan there
  // reports.
  RecordingUi ui_;
};

TEST_F(PluginHostTest, ScanListsGoodPluginsAndSurvivesBrokenFiles) {
  struct Expect {
    const char* file;
    const char* name;  // null: not listed
    int type;
  };
  const Expect cases[] = {
      {"gfx.so", "Fixture Graphics", PLUGIN_TYPE_GFX},  // trailing blanks removed
      {"failgfx.so", "Failing Graphics", PLUGIN_TYPE_GFX},
      {"input.so", "Fixture Input", PLUGIN_TYPE_INPUT},
      {"input_old.so", "Fixture Input Old", PLUGIN_TYPE_INPUT},
      {"audio.so", "Fixture Audio", PLUGIN_TYPE_AUDIO},
      {"rsp.so", "Fixture RSP", PLUGIN_TYPE_RSP},
      {"noinfo.so", nullptr, 0},  // loads, lacks GetDllInfo
      {"broken.so", nullptr, 0},  // not a shared object
      {"UPPER.SO", nullptr, 0},   // upper-case suffix is not a plug-in name
  };
  for (const Expect& c : cases) {
    const PluginEntry* e = listed_file(c.file);
    // A null name marks a file that must be absent from the list; the remaining checks would
    // dereference a null entry.
    if (!c.name) {
      EXPECT_EQ(e, nullptr) << c.file;
      continue;
    }
    ASSERT_NE(e, nullptr) << c.file;
    EXPECT_EQ(e->name, c.name);
    EXPECT_EQ(e->type, c.type);
    EXPECT_NE(e->handle, nullptr);
  }
  // A name filling all 100 bytes without a zero is cut at 100 bytes.
  const PluginEntry* longname = listed_file("longname.so");
  ASSERT_NE(longname, nullptr);
  // The fixture fills the bytes after the name with 'R', so an exact match also shows that reading
  // stopped at the end of the field.
  EXPECT_EQ(longname->name, std::string(100, 'L'));

  EXPECT_TRUE(ui_.error_mentions("broken.so"));
  EXPECT_TRUE(ui_.error_mentions("noinfo.so"));
  EXPECT_TRUE(ui_.logged(fixture_plugin_dir() + "/gfx.so"));
  // A file with the wrong suffix is passed over before its path is logged, unlike broken.so, which
  // is tried and reported as an error.
  EXPECT_FALSE(ui_.logged(fixture_plugin_dir() + "/UPPER.SO"));
  // Broken files go to the error log alone and must not open a message box.
  EXPECT_TRUE(ui_.messages().empty());

  // Listed in name order, whatever the directory returned.
  std::vector<std::string> files;
  for (const PluginEntry& e : plugin_list()) files.push_back(e.file_name);
  EXPECT_TRUE(std::is_sorted(files.begin(), files.end()));
}

TEST_F(PluginHostTest, MissingDirectoryGivesEmptyListAndRefusesTheRun) {
  use_plugins(fixture_plugin_dir() + "/does-not-exist", kFixtures);
  search_plugins();
  EXPECT_TRUE(plugin_list().empty());
  EXPECT_TRUE(ui_.error_mentions("does-not-exist"));
  // The choices still hold names, but a name counts as chosen only if the scan listed it, so the
  // check fails at graphics, the first slot.
  EXPECT_EQ(check_plugins_chosen(), 0);
  ASSERT_EQ(ui_.messages().size(), 1u);
  EXPECT_EQ(ui_.messages()[0].title, "Info");
  EXPECT_EQ(ui_.messages()[0].text, "Choose graphics plugin in Configuration Dialog.");
}

TEST_F(PluginHostTest, CheckChosenNamesTheFirstMissingKind) {
  EXPECT_EQ(check_plugins_chosen(), 1);
  EXPECT_TRUE(ui_.messages().empty());
  const char* const texts[4] = {"Choose graphics plugin in Configuration Dialog.",
                                "Choose input plugin in Configuration Dialog.",
                                "Choose audio plugin in Configuration Dialog.",
                                "Choose RSP plugin in Configuration Dialog."};
  for (int slot = 0; slot < 4; ++slot) {
    ui_.clear();
    // Each round starts from four good choices, since the previous round left one or two of them
    // spoiled.
    set_chosen_plugins(kFixtures);
    set_chosen_plugin(slot, "Not Installed");
    // Slot 3 is excluded because there the missing RSP choice is itself the one under test.
    if (slot < 3) set_chosen_plugin(3, "");  // a later missing kind is not reported first
    EXPECT_EQ(check_plugins_chosen(), 0);
    ASSERT_EQ(ui_.messages().size(), 1u);
    EXPECT_EQ(ui_.messages()[0].text, texts[slot]);
  }
}

TEST_F(PluginHostTest, BindHandsEachKindItsRecordInOrder) {
  ASSERT_EQ(bind_plugins(), 1);
  // RSP is bound last, so its stage is the one left standing when binding returns.
  EXPECT_EQ(startup_stage.load(), STAGE_LOADING_RSP);
  const std::vector<std::string> expected_log = {
      "Loading gfx -  Fixture Graphics", "Loading input -  Fixture Input",
      "Loading sound - Fixture Audio", "Loading RSP - Fixture RSP"};
  for (size_t i = 0; i < expected_log.size(); ++i) {
    ASSERT_TRUE(ui_.logged(expected_log[i])) << expected_log[i];
    if (i) {
      // Comparing positions in the log proves the order graphics, input, audio, RSP, which matters
      // because the RSP record carries functions of the plug-ins bound earlier.
      EXPECT_LT(ui_.find_log(expected_log[i - 1]), ui_.find_log(expected_log[i]));
    }
  }

  // Graphics: the machine's areas and registers.
  auto* g = fixture_function<const GfxInfo* (*)()>("Fixture Graphics", "FixtureGfxInfo")();
  EXPECT_EQ(g->main_window, host_video());
  EXPECT_EQ(g->swapped, 1);
  EXPECT_EQ(g->rdram, reinterpret_cast<uint8_t*>(rdram));
  EXPECT_EQ(g->dmem, reinterpret_cast<uint8_t*>(SP_DMEM));
  EXPECT_EQ(g->imem, reinterpret_cast<uint8_t*>(SP_IMEM));
  EXPECT_EQ(g->mi_intr, &MI_register.mi_intr_reg);
  EXPECT_EQ(g->dpc_start, &dpc_register.dpc_start);
  EXPECT_EQ(g->dpc_tmem, &dpc_register.dpc_tmem);
  EXPECT_EQ(g->vi_status, &vi_register.vi_status);
  EXPECT_EQ(g->vi_v_start, &vi_register.vi_v_start);
  EXPECT_EQ(g->vi_y_scale, &vi_register.vi_y_scale);
  // Its interrupt callback makes the processor see a changed MI_INTR.
  MI_register.mi_intr_reg = MI_INTR_DP;
  MI_register.mi_intr_mask_reg = MI_INTR_DP;
  // Clearing Cause first makes sure that the bit seen below was set by the callback. Bit 0x400
  // follows whether a pending MI interrupt is also enabled in the mask.
  r4300.cop0[CP0_CAUSE] = 0;
  g->check_interrupts();
  EXPECT_EQ(r4300.cop0[CP0_CAUSE] & 0x400, 0x400u);
  // Clearing both registers checks that the callback can also withdraw the interrupt, and leaves
  // no pending one for later tests.
  MI_register.mi_intr_reg = MI_register.mi_intr_mask_reg = 0;
  g->check_interrupts();
  EXPECT_EQ(r4300.cop0[CP0_CAUSE] & 0x400, 0u);

  // All three frame buffer entries exported: the watch may use them.
  EXPECT_NE(fb_read_fn, nullptr);
  EXPECT_NE(fb_write_fn, nullptr);
  ASSERT_NE(fb_get_info_fn, nullptr);
  // The counter shows that the pointer leads into this fixture and not merely to some non-null
  // function.
  fb_get_info_fn(frame_buffers);
  EXPECT_EQ(fixture_count("Fixture Graphics", "FBGetFrameBufferInfo"), 1);

  // Input: the record form, controllers reset before the plug-in saw them.
  EXPECT_EQ(input_plugin.version, PLUGIN_INPUT_VERSION_RECORD);
  EXPECT_EQ(fixture_function<int (*)()>("Fixture Input", "FixtureForm")(), 1);
  auto* c = fixture_function<const ControlInfo* (*)()>("Fixture Input", "FixtureControlInfo")();
  EXPECT_EQ(c->controllers, controllers);
  EXPECT_EQ(c->swapped, 1);
  // The fixture took this copy before changing anything, so it shows the reset state, while the
  // controllers array checked below already holds the plug-in's writes.
  auto* seen = fixture_function<const ControllerRecord* (*)()>("Fixture Input", "FixtureSeenControllers")();
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(seen[i].present, 0);
    EXPECT_EQ(seen[i].raw_data, 0);
    EXPECT_EQ(seen[i].pak, PAK_NONE);
  }
  EXPECT_EQ(controllers[0].present, 1);
  EXPECT_EQ(controllers[0].pak, PAK_MEMPAK);
  EXPECT_EQ(controllers[2].raw_data, 1);
  uint32_t word = 0;
  input_plugin.GetKeys(3, &word);
  EXPECT_EQ(word, 0x1003u);

  // Audio: a private scratch word stands for MI_INTR and AI STATUS.
  auto* a = fixture_function<const AudioInfo* (*)()>("Fixture Audio", "FixtureAudioInfo")();
  // Both pointers lead to the same word and neither is the real register, so a plug-in writing
  // through them leaves the machine's MI_INTR and AI STATUS alone.
  EXPECT_EQ(a->mi_intr, a->ai_status);
  EXPECT_NE(a->mi_intr, &MI_register.mi_intr_reg);
  EXPECT_NE(a->ai_status, &ai_register.ai_status);
  EXPECT_EQ(a->ai_len, &ai_register.ai_len);
  EXPECT_EQ(a->ai_dacrate, &ai_register.ai_dacrate);
  EXPECT_EQ(audio_plugin.AiReadLength(), 0u);  // substitute
  EXPECT_EQ(audio_plugin.AiUpdate, nullptr);   // optional, not exported

  // RSP: the cycle count of 4, the registers, the entries bound just before.
  EXPECT_EQ(fixture_function<uint32_t (*)()>("Fixture RSP", "FixtureCycleCount")(), 4u);
  auto* r = fixture_function<const RspInfo* (*)()>("Fixture RSP", "FixtureRspInfo")();
  EXPECT_EQ(r->sp_status, &sp_register.sp_status_reg);
  EXPECT_EQ(r->sp_pc, &rsp_register.rsp_pc);
  EXPECT_EQ(r->sp_semaphore, &sp_register.sp_semaphore_reg);
  EXPECT_EQ(r->dpc_end, &dpc_register.dpc_end);
  // Calling through the RSP record must reach the graphics and audio fixtures; counts of 1 show
  // that the record was filled after those two were bound.
  r->process_dlist();
  r->process_rdp_list();
  r->process_alist();
  EXPECT_EQ(fixture_count("Fixture Graphics", "ProcessDList"), 1);
  EXPECT_EQ(fixture_count("Fixture Graphics", "ProcessRDPList"), 1);
  EXPECT_EQ(fixture_count("Fixture Audio", "ProcessAList"), 1);
  r->show_cfb();  // empty function: the fixture has no ShowCFB
  EXPECT_EQ(rsp_plugin.DoRspCycles(100), 100u);  // substitute returns its argument

  EXPECT_EQ(bound_plugin_names, kFixtures);
}

TEST_F(PluginHostTest, TwoArgumentInputFormForOtherVersions) {
  set_chosen_plugin(SLOT_INPUT, "Fixture Input Old");
  bind_plugins();
  // The version selects the call form: 0x0100 is not PLUGIN_INPUT_VERSION_RECORD, so the host
  // passes the window and the controllers as two arguments.
  EXPECT_EQ(input_plugin.version, 0x0100);
  EXPECT_EQ(fixture_function<int (*)()>("Fixture Input Old", "FixtureForm")(), 2);
  auto* c = fixture_function<const ControlInfo* (*)()>("Fixture Input Old", "FixtureControlInfo")();
  EXPECT_EQ(c->main_window, host_video());
  EXPECT_EQ(c->controllers, controllers);
  EXPECT_EQ(controllers[0].present, 1);
}

TEST_F(PluginHostTest, UnlistedOrFailingPluginsBindEmptyAndStaySafeToCall) {
  // The first round chooses names that match no entry. The second chooses graphics and audio
  // plug-ins whose initiation returns 0, with input and RSP left blank.
  for (int variant = 0; variant < 2; ++variant) {
    SCOPED_TRACE(variant == 0 ? "not listed" : "failing initiation");
    if (variant == 0)
      set_chosen_plugins({"No Such Graphics", "No Such Input", "No Such Audio", "No Such RSP"});
    else
      set_chosen_plugins({"Failing Graphics", "", "Failing Audio", ""});
    // A leftover value is planted so that the reset during binding can be seen.
    controllers[1].present = 1;
    // Binding reports success even when every slot ends up empty; refusing a run is the job of
    // check_plugins_chosen.
    ASSERT_EQ(bind_plugins(), 1);
    if (variant == 1) {
      EXPECT_EQ(fixture_count("Failing Graphics", "InitiateGFX"), 1);
      EXPECT_EQ(fixture_count("Failing Audio", "InitiateAudio"), 1);
      EXPECT_TRUE(ui_.error_mentions("Failing Graphics"));
      EXPECT_TRUE(ui_.error_mentions("Failing Audio"));
    }
    EXPECT_EQ(fb_read_fn, nullptr);
    EXPECT_EQ(fb_get_info_fn, nullptr);
    EXPECT_EQ(gfx_plugin.ReadScreen, nullptr);
    EXPECT_EQ(gfx_plugin.MoveScreen, nullptr);
    EXPECT_EQ(audio_plugin.AiUpdate, nullptr);
    EXPECT_EQ(controllers[1].present, 0);  // records reset even with no input plug-in
    for (const std::string& n : bound_plugin_names) EXPECT_EQ(n, "");

    // Every non-optional entry is callable.
    for (VoidFn f : {gfx_plugin.ChangeWindow, gfx_plugin.CloseDLL, gfx_plugin.ProcessDList,
                     gfx_plugin.ProcessRDPList, gfx_plugin.RomClosed, gfx_plugin.RomOpen,
                     gfx_plugin.ShowCFB, gfx_plugin.UpdateScreen, gfx_plugin.ViStatusChanged,
                     gfx_plugin.ViWidthChanged, audio_plugin.CloseDLL, audio_plugin.RomClosed,
                     audio_plugin.RomOpen, audio_plugin.AiLenChanged, audio_plugin.ProcessAList,
                     input_plugin.CloseDLL, input_plugin.RomClosed, input_plugin.RomOpen,
                     rsp_plugin.CloseDLL, rsp_plugin.RomClosed})
      f();
    // The empty initiation functions return 1, the success value, in contrast to the failing
    // fixtures' 0.
    EXPECT_EQ(gfx_plugin.InitiateGFX(GfxInfo{}), 1);
    EXPECT_EQ(audio_plugin.InitiateAudio(AudioInfo{}), 1);
    gfx_plugin.CaptureScreen("/nonexistent");
    audio_plugin.AiDacrateChanged(0);
    // The empty GetKeys does not write, so the caller's word survives; callers must set it
    // beforehand if they need a defined value.
    uint32_t word = 0x1234;
    input_plugin.GetKeys(0, &word);
    EXPECT_EQ(word, 0x1234u);
    uint8_t command[8] = {};
    input_plugin.ControllerCommand(0, command);
    input_plugin.ReadController(-1, nullptr);
    input_plugin.WM_KeyDown(0x41, 0);
    input_plugin.WM_KeyUp(0x41, 0);
    rsp_plugin.InitiateRSP(RspInfo{}, nullptr);
    EXPECT_EQ(rsp_plugin.DoRspCycles(100), 100u);
    // UpdateScreen was called in the loop above, so a count of 0 proves that a plug-in which
    // failed to initiate is no longer reachable through the table.
    EXPECT_EQ(fixture_count("Failing Graphics", "UpdateScreen"), 0);
  }
}

TEST_F(PluginHostTest, PerRomChoicesWinUnlessOverwritten) {
  set_chosen_plugin(SLOT_GFX, "Failing Graphics");
  std::string asked;
  // The hook refers to the local variable asked, which is gone when TearDown runs; use_plugins
  // there drops the hook before bind_plugins could call it.
  rom_plugin_choices_hook = [&](const std::string& internal_name) {
    asked = internal_name;
    // One case per slot: a valid name, a name not installed, no choice, and a listed plug-in of
    // the wrong kind. Only the first may replace the global choice.
    return std::array<std::string, 4>{"Fixture Graphics", "Not Installed", "", "Fixture Input"};
  };
  // Internal name from the ROM header as memory initialisation leaves it.
  std::vector<uint8_t> image(0x1000, 0);
  const char name[] = "PER ROM TEST        ";
  // The name field is 20 bytes at 0x20, here 12 characters padded with 8 blanks; the hook must
  // receive it without the padding.
  for (uint32_t i = 0; i < 20; ++i) store8(image.data(), 0x20 + i, uint8_t(name[i]));
  uint8_t* saved_rom = rom;
  const uint32_t saved_size = rom_size;
  // The global now points into a local vector. Keep to EXPECT until it is restored below, since a
  // failing ASSERT would return early and leave it dangling.
  rom = image.data();
  rom_size = uint32_t(image.size());

  bind_plugins();
  EXPECT_EQ(asked, "PER ROM TEST");
  EXPECT_EQ(bound_plugin_names[SLOT_GFX], "Fixture Graphics");
  EXPECT_EQ(chosen_plugins()[SLOT_GFX], "Fixture Graphics");  // shown as the choice
  EXPECT_EQ(bound_plugin_names[SLOT_INPUT], "Fixture Input");       // not installed: global
  EXPECT_EQ(bound_plugin_names[SLOT_AUDIO], "Fixture Audio");       // no per-ROM choice
  EXPECT_EQ(bound_plugin_names[SLOT_RSP], "Fixture RSP");           // an input name for RSP
  // The graphics record carries the ROM image.
  auto* g = fixture_function<const GfxInfo* (*)()>("Fixture Graphics", "FixtureGfxInfo")();
  EXPECT_EQ(g->rom, image.data());

  // The first binding replaced the global graphics choice with the per-ROM one, so it has to be
  // set again before the override can be tested.
  set_chosen_plugin(SLOT_GFX, "Failing Graphics");
  plugin_settings.overwrite_plugins_settings = true;
  bind_plugins();
  EXPECT_EQ(bound_plugin_names[SLOT_GFX], "");  // the global choice, which fails to initiate
  // Exactly 1, because the first binding used the per-ROM choice and did not touch this plug-in.
  EXPECT_EQ(fixture_count("Failing Graphics", "InitiateGFX"), 1);

  rom = saved_rom;
  rom_size = saved_size;
}

TEST_F(PluginHostTest, ConfigureOutsideARunInitiatesWithTheConfigurationRecords) {
  int parent_marker = 0;
  // Without a run the plug-in has not been initiated, so the host does it just for the dialog and
  // closes it afterwards: one call each of InitiateGFX, DllConfig and CloseDLL.
  configure_plugin("Fixture Graphics", &parent_marker);
  EXPECT_EQ(fixture_count("Fixture Graphics", "InitiateGFX"), 1);
  EXPECT_EQ(fixture_count("Fixture Graphics", "DllConfig"), 1);
  EXPECT_EQ(fixture_count("Fixture Graphics", "CloseDLL"), 1);
  EXPECT_EQ(fixture_function<void* (*)()>("Fixture Graphics", "FixtureDialogParent")(), &parent_marker);
  auto* g = fixture_function<const GfxInfo* (*)()>("Fixture Graphics", "FixtureGfxInfo")();
  EXPECT_EQ(g->main_window, nullptr);
  // With no ROM open the record still points at readable zero bytes, so a plug-in that looks at
  // the image during initiation does not meet a null pointer.
  ASSERT_NE(g->rom, nullptr);
  EXPECT_TRUE(std::all_of(g->rom, g->rom + 64, [](uint8_t b) { return b == 0; }));

  configure_plugin("Fixture Audio", nullptr);
  auto* a = fixture_function<const AudioInfo* (*)()>("Fixture Audio", "FixtureAudioInfo")();
  // Here the record holds the real registers, unlike binding for a run, which hands over the
  // scratch word.
  EXPECT_EQ(a->mi_intr, &MI_register.mi_intr_reg);
  EXPECT_EQ(a->ai_status, &ai_register.ai_status);
  EXPECT_EQ(fixture_count("Fixture Audio", "CloseDLL"), 1);

  configure_plugin("Fixture RSP", nullptr);
  auto* r = fixture_function<const RspInfo* (*)()>("Fixture RSP", "FixtureRspInfo")();
  // No other plug-in is bound for the dialog, so an RSP plug-in must not call these four while
  // being configured.
  EXPECT_EQ(r->process_dlist, nullptr);
  EXPECT_EQ(r->process_alist, nullptr);
  EXPECT_EQ(r->process_rdp_list, nullptr);
  EXPECT_EQ(r->show_cfb, nullptr);

  configure_plugin("Fixture Input Old", nullptr);
  // Configuration follows the same version rule as binding when it picks the call form.
  EXPECT_EQ(fixture_function<int (*)()>("Fixture Input Old", "FixtureForm")(), 2);

  // This separates the successful calls above from the failing ones below, which add one message
  // each.
  EXPECT_TRUE(ui_.messages().empty());
  configure_plugin("Failing Graphics", nullptr);
  configure_plugin("Failing Audio", nullptr);
  ASSERT_EQ(ui_.messages().size(), 2u);
  EXPECT_EQ(ui_.messages()[0].title, "Info");
  EXPECT_EQ(ui_.messages()[0].text, "Failed to initiate gfx plugin.");
  EXPECT_EQ(ui_.messages()[1].title, "Info");
  EXPECT_EQ(ui_.messages()[1].text, "Failed to initialize audio plugin.");

  configure_plugin("Not Installed", nullptr);  // nothing happens
  EXPECT_EQ(ui_.messages().size(), 2u);
}

// The run control lambdas below capture nothing, so what they count and test lives at namespace
// scope.
int g_pauses = 0, g_resumes = 0;
bool g_paused = false;

TEST_F(PluginHostTest, ConfigureDuringARunPausesAroundTheDialogOnly) {
  // A running emulation that the run loop parks unless it is paused already.
  plugin_run_control.running = [] { return true; };
  // The result tells the host whether this call did the pausing: true means a resume is owed,
  // false means the run was paused already and must stay so.
  plugin_run_control.pause_for_dialog = [] {
    if (g_paused) return false;
    ++g_pauses;
    return true;
  };
  plugin_run_control.resume_after_dialog = [] { ++g_resumes; };
  configure_plugin("Fixture Graphics", nullptr);
  EXPECT_EQ(g_pauses, 1);
  EXPECT_EQ(g_resumes, 1);
  EXPECT_EQ(fixture_count("Fixture Graphics", "DllConfig"), 1);
  // The plug-in is in use by the run, so the dialog must neither initiate it again nor close it.
  EXPECT_EQ(fixture_count("Fixture Graphics", "InitiateGFX"), 0);
  EXPECT_EQ(fixture_count("Fixture Graphics", "CloseDLL"), 0);

  // Already paused: no pause and no resume of our own.
  g_paused = true;
  configure_plugin("Fixture Graphics", nullptr);
  // Both counts stay at 1 while DllConfig rises to 2: the dialog opened, but the user's own pause
  // was left in place.
  EXPECT_EQ(g_pauses, 1);
  EXPECT_EQ(g_resumes, 1);
  EXPECT_EQ(fixture_count("Fixture Graphics", "DllConfig"), 2);
  // Back to the defaults, or later tests would configure as if a run were active.
  plugin_run_control = PluginRunControl{};
}

TEST_F(PluginHostTest, TestAboutAndNameLookups) {
  int parent = 0;
  test_plugin("Fixture Graphics", &parent);
  EXPECT_EQ(fixture_count("Fixture Graphics", "DllTest"), 1);
  about_plugin("Fixture Graphics", &parent);  // not exported: nothing
  test_plugin("Fixture Audio", &parent);      // not exported: nothing

  EXPECT_EQ(find_plugin_handle("Fixture RSP"), listed_file("rsp.so")->handle);
  // Lookup by display name is exact: one trailing blank is enough to miss, although the scan
  // itself trims blanks from the plug-in's name.
  EXPECT_EQ(find_plugin_handle("Fixture RSP "), nullptr);
  // File names match regardless of case, so "GFX.so" finds gfx.so, but the kind must match too, as
  // the next check shows.
  EXPECT_EQ(find_plugin_name("GFX.so", PLUGIN_TYPE_GFX), std::optional<std::string>("Fixture Graphics"));
  EXPECT_EQ(find_plugin_name("gfx.so", PLUGIN_TYPE_AUDIO), std::nullopt);
  EXPECT_EQ(find_plugin_name("missing.so", PLUGIN_TYPE_GFX), std::nullopt);
}

}  // namespace
