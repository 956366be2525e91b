// The bundled RSP plug-in, set to hand tasks to the graphics and audio
// plug-ins bound before it, does so; the bundled audio plug-in plays AI buffers without ever
// blocking the emulation (SDL_AUDIODRIVER=dummy in the tests).
#include <gtest/gtest.h>

#include <cstdlib>

#include "memory/ai/registers.h"
#include "memory/memory.h"
#include "plugin_test_support.h"
#include "temp_dir.h"

namespace {

// The RSP plug-in's setting file with task hand-off on, for one test.
class RspHandOff {
 public:
  RspHandOff() {
    setenv("TARVANE_RSP_CONFIG", dir_.write("rsp.ini", "[RSP]\nTask Hand-off=1\n").c_str(), 1);
  }
  ~RspHandOff() { unsetenv("TARVANE_RSP_CONFIG"); }

 private:
  TempDir dir_;
};

TEST(RspPluginTest, TasksGoToTheGraphicsOrAudioPlugin) {
  RecordingUi ui;
  RspHandOff hand_off;
  // The fixture directory holds a copy of the bundled RSP plug-in.
  use_plugins(fixture_plugin_dir(), {"Fixture Graphics", "", "Fixture Audio", "Tarvane RSP"});
  search_plugins();
  fixture_reset("Fixture Graphics");
  fixture_reset("Fixture Audio");
  bind_plugins();
  ASSERT_EQ(bound_plugin_names[SLOT_RSP], "Tarvane RSP");

  struct Case {
    uint32_t type;
    int dlists, alists;
  };
  const Case cases[] = {{1, 1, 0}, {2, 0, 1}, {0, 0, 0}, {3, 0, 0}, {0xFFFFFFFF, 0, 0}};
  int dlists = 0, alists = 0;
  for (const Case& c : cases) {
    store32(SP_DMEM, 0xFC0, c.type);
    EXPECT_EQ(rsp_plugin.DoRspCycles(100), 100u);
    dlists += c.dlists;
    alists += c.alists;
    EXPECT_EQ(fixture_count("Fixture Graphics", "ProcessDList"), dlists) << "type " << c.type;
    EXPECT_EQ(fixture_count("Fixture Audio", "ProcessAList"), alists) << "type " << c.type;
  }
  store32(SP_DMEM, 0xFC0, 0);
  use_plugins("", {});
  bind_plugins();
}

TEST(DeviceCallsTest, DeviceWritesReachTheBoundPlugins) {
  RecordingUi ui;
  RspHandOff hand_off;
  use_plugins(fixture_plugin_dir(), {"Fixture Graphics", "Fixture Input", "Fixture Audio", "Tarvane RSP"});
  search_plugins();
  fixture_reset("Fixture Graphics");
  bind_plugins();
  build_memory_map();

  mem_write32(0xA4100004, 0x1000);  // DPC END
  EXPECT_EQ(fixture_count("Fixture Graphics", "ProcessRDPList"), 1);
  store32(SP_DMEM, 0xFC0, 1);       // a graphics task
  mem_write32(0xA4040010, 0x5);     // SP STATUS: clear halt and broke, the task starts
  EXPECT_EQ(fixture_count("Fixture Graphics", "ProcessDList"), 1);

  // Bound empty again, the devices call empty functions.
  use_plugins("", {});
  bind_plugins();
  mem_write32(0xA4100004, 0x2000);
  EXPECT_EQ(fixture_count("Fixture Graphics", "ProcessRDPList"), 1);
}

class AudioPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    use_bundled_plugins({"", "", "Tarvane Audio (SDL)", ""});
    search_plugins();
    bind_plugins();
    ASSERT_EQ(bound_plugin_names[SLOT_AUDIO], "Tarvane Audio (SDL)");
    ASSERT_NE(audio_plugin.AiUpdate, nullptr);
    ai_register = ai_register_block{};
    audio_plugin.RomOpen();
  }
  void TearDown() override {
    audio_plugin.RomClosed();
    audio_plugin.CloseDLL();
    use_plugins("", {});
    bind_plugins();
  }
  // One AI buffer of len bytes at addr, as the game would start it.
  static void play(uint32_t addr, uint32_t len) {
    ai_register.ai_dram_addr = addr;
    ai_register.ai_len = len;
    audio_plugin.AiLenChanged();
  }
  RecordingUi ui_;
};

TEST_F(AudioPluginTest, BuffersQueueBoundedAndDrainThroughTheSoundThreadsTurns) {
  ai_register.ai_dacrate = 48681812 / 32000 - 1;  // 32 kHz on NTSC
  audio_plugin.AiDacrateChanged(0);
  for (uint32_t i = 0; i < 0x1000; i += 4) store32(rdram, 0x10000 + i, 0x12345678);

  play(0x10000, 0x1000);  // 1024 frames
  EXPECT_EQ(audio_plugin.AiReadLength(), 0x1000u);
  // Far more than the half second the plug-in keeps: the emulation thread
  // never waits, and the oldest sound is dropped.
  for (int i = 0; i < 200; ++i) play(0x10000, 0x1000);
  EXPECT_LE(audio_plugin.AiReadLength(), 0x3FFF8u);
  EXPECT_GT(audio_plugin.AiReadLength(), 0u);
  // The sound thread's turns return (each waits at most a few ms).
  for (int i = 0; i < 5; ++i) audio_plugin.AiUpdate(1);
  audio_plugin.AiUpdate(0);
}

TEST_F(AudioPluginTest, AnyDacRateIsHarmless) {
  // 0xFFFFFFFF + 1 would divide by zero in 32 bits; 0 asks for a rate no
  // device plays; 2 is MPAL and 7 an unknown system.
  const struct {
    uint32_t dacrate;
    int32_t system;
  } cases[] = {{0xFFFFFFFF, 0}, {0, 0}, {0, 1}, {1520, 2}, {1520, 7}, {1000, 1}};
  for (const auto& c : cases) {
    ai_register.ai_dacrate = c.dacrate;
    audio_plugin.AiDacrateChanged(c.system);
    play(0x7FFFF8, 0x3FFFF);  // the largest length, at the very end of RDRAM
    audio_plugin.AiUpdate(1);
  }
  // Without a device nothing is kept waiting for one.
  ai_register.ai_dacrate = 0;
  audio_plugin.AiDacrateChanged(0);
  play(0, 0x100);
  audio_plugin.AiUpdate(1);
  EXPECT_EQ(audio_plugin.AiReadLength(), 0u);
}

}  // namespace
