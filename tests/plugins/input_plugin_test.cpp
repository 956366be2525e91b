// The bundled input plug-in through the host: the scripted mode counted in
// VIs, its refusal of bad scripts, and the keyboard mode.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "plugin_test_support.h"
#include "temp_dir.h"
#include "plugins/host_video.h"

namespace {

// Drives the bundled input plug-in through the host's function table, as an emulation run would.
// SetUp chooses and scans; start() then writes the script, sets the environment variable, binds
// and opens the ROM, and the tests read button words with keys(). VIs are advanced by hand with
// plugin_vi_tick(). The environment and the bound plug-ins belong to the whole process, so
// TearDown clears both for the next test.
class InputPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    use_bundled_plugins({"", "Tarvane Input", "", ""});
    search_plugins();
  }
  void TearDown() override {
    unsetenv("TARVANE_INPUT_SCRIPT");
    use_plugins("", {});
    bind_plugins();
  }

  // Binds the input plug-in with a script (or none) and opens the ROM.
  void start(const char* script_text) {
    if (script_text) {
      // The temporary stream closes at the end of this statement, so the script is complete on
      // disk before the plug-in is bound.
      std::ofstream(script_) << script_text;
      setenv("TARVANE_INPUT_SCRIPT", script_.c_str(), 1);
    } else {
      unsetenv("TARVANE_INPUT_SCRIPT");
    }
    bind_plugins();
    ASSERT_EQ(bound_plugin_names[SLOT_INPUT], "Tarvane Input");
    input_plugin.RomOpen();
  }

  static uint32_t keys(int controller) {
    // The filler value makes a GetKeys that writes nothing visible, since no test expects this
    // word.
    uint32_t w = 0xDEADBEEF;
    input_plugin.GetKeys(controller, &w);
    return w;
  }

  TempDir scratch_;
  std::filesystem::path script_ = scratch_ / "input.txt";
  RecordingUi ui_;
};

TEST_F(InputPluginTest, ScriptedWordsFollowTheVICount) {
  plugin_vi_tick();  // VIs before RomOpen do not count
  start(
      "# frame  P1       P2\n"
      "2 00000080 0x1\n"
      "\n"
      "5 0010\n"
      "5 50 FFFF   # the later line for the same VI counts\n"
      "  9 0xFF000000 0 0 8000\n");
  EXPECT_EQ(controllers[0].present, 1);
  EXPECT_EQ(controllers[1].present, 1);
  EXPECT_EQ(controllers[2].present, 1);
  EXPECT_EQ(controllers[3].present, 1);

  struct Expect {
    uint32_t vi;
    uint32_t p1, p2, p4;
  };
  const Expect table[] = {
      {0, 0, 0, 0}, {1, 0, 0, 0},        {2, 0x80, 1, 0},          {4, 0x80, 1, 0},
      {5, 0x50, 0xFFFF, 0}, {8, 0x50, 0xFFFF, 0}, {9, 0xFF000000, 0, 0x8000}, {40, 0xFF000000, 0, 0x8000},
  };
  // Counts the ticks since RomOpen. The loop can only move forward, so table rows must stay in
  // ascending VI order.
  uint32_t vi = 0;
  for (const Expect& e : table) {
    while (vi < e.vi) {
      plugin_vi_tick();
      ++vi;
    }
    // Reads within one VI all see the same words, however many there are.
    for (int poll = 0; poll < 3; ++poll) {
      EXPECT_EQ(keys(0), e.p1) << "VI " << e.vi;
      EXPECT_EQ(keys(1), e.p2) << "VI " << e.vi;
      EXPECT_EQ(keys(2), 0u) << "VI " << e.vi;
      EXPECT_EQ(keys(3), e.p4) << "VI " << e.vi;
    }
  }

  // A new run counts from its own RomOpen.
  input_plugin.RomOpen();
  EXPECT_EQ(keys(0), 0u);
}

TEST_F(InputPluginTest, ScriptPlugsInOnlyTheControllersItNames) {
  // The highest column used on any line decides: the second word appears first at VI 3, yet
  // controller two is present from the start. The line for VI 0 applies without a tick.
  start("0 0001\n3 0002 0003\n");
  EXPECT_EQ(controllers[0].present, 1);
  EXPECT_EQ(controllers[1].present, 1);
  EXPECT_EQ(controllers[2].present, 0);
  EXPECT_EQ(controllers[0].pak, PAK_MEMPAK);
  EXPECT_EQ(controllers[2].pak, PAK_NONE);
  EXPECT_EQ(keys(0), 1u);
}

TEST_F(InputPluginTest, BadScriptsAreReportedAndReadAsNoButtons) {
  struct Case {
    const char* text;
    const char* reason;
  };
  // The first case has a valid line for VI 0, yet the test expects 0 and not 0x80: one bad line
  // discards the whole script. Nine hexadecimal digits and 99999999999 both exceed 32 bits.
  const Case cases[] = {
      {"0 0080\nten 0040\n", "line 2"},
      {"1 00G0\n", "not a hexadecimal"},
      {"1 123456789\n", "not a hexadecimal"},
      {"1 1 2 3 4 5\n", "more than four"},
      {"7\n", "no button word"},
      {"99999999999 1\n", "not a VI number"},
  };
  for (const Case& c : cases) {
    // Capturing starts before start(), because the report comes out while it binds and opens the
    // ROM.
    testing::internal::CaptureStderr();
    start(c.text);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(script_.string()), std::string::npos) << c.text;
    EXPECT_NE(err.find(c.reason), std::string::npos) << c.text << " gave: " << err;
    EXPECT_EQ(controllers[0].present, 1);
    EXPECT_EQ(keys(0), 0u) << c.text;
    input_plugin.WM_KeyDown('X', 0);  // the keyboard does not leak into a scripted run
    EXPECT_EQ(keys(0), 0u);
    input_plugin.WM_KeyUp('X', 0);
  }

  testing::internal::CaptureStderr();
  setenv("TARVANE_INPUT_SCRIPT", (script_.string() + ".missing").c_str(), 1);
  bind_plugins();
  input_plugin.RomOpen();
  EXPECT_NE(testing::internal::GetCapturedStderr().find(".missing"), std::string::npos);
  EXPECT_EQ(keys(0), 0u);
}

TEST_F(InputPluginTest, KeyboardDrivesControllerOne) {
  start(nullptr);
  EXPECT_EQ(controllers[0].present, 1);
  EXPECT_EQ(controllers[1].present, 0);
  EXPECT_EQ(keys(0), 0u);

  input_plugin.WM_KeyDown('X', 0);     // A
  input_plugin.WM_KeyDown(0x0D, 0);    // Enter: Start
  input_plugin.WM_KeyDown(0x25, 0);    // left arrow
  input_plugin.WM_KeyDown(0x26, 0);    // up arrow
  // The stick sits above the buttons: -80 becomes the byte 0xB0 in bits 16 to 23, and 80 becomes
  // 0x50 in bits 24 to 31, together 0x50B00000.
  EXPECT_EQ(keys(0), BUTTON_A | BUTTON_START | uint32_t(uint8_t(-80)) << 16 | 80u << 24);
  EXPECT_EQ(keys(1), 0u);

  input_plugin.WM_KeyDown(0x27, 0);  // right cancels left
  input_plugin.WM_KeyUp(0x26, 0);
  input_plugin.WM_KeyUp(0x0D, 0);
  // Left and right are both still held here and sum to zero, and up is released, so both stick
  // bytes are 0.
  EXPECT_EQ(keys(0), uint32_t(BUTTON_A));
  input_plugin.WM_KeyUp('X', 0);
  input_plugin.WM_KeyUp(0x25, 0);
  input_plugin.WM_KeyUp(0x27, 0);
  input_plugin.WM_KeyDown(0x12345, 0);  // not a key code: ignored
  EXPECT_EQ(keys(0), 0u);
}

}  // namespace
