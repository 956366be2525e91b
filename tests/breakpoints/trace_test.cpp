// The trace logger on the trace ROM (tests/roms/trace): its text and binary
// files against a trace written by hand from the ROM's listing, buffering,
// appending, and the refusals.
#include "LuaExtension/trace_logger.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "LuaExtension/breakpoints.h"
#include "core/emu/run_state.h"
#include "core/emu/test_entry.h"
#include "core/r4300/state.h"
#include "paths.h"
#include "recording_ui.h"
#include "rom/rom_image.h"
#include "rom_runner.h"
#include "temp_dir.h"

namespace {

constexpr uint32_t kEntry = 0x80000400;
// Must change together with the golden file and with the table in the binary test, which has one
// record for each of these instructions.
constexpr uint64_t kGoldenInstructions = 20;  // the lines of trace.golden

// Sets the core for each test and puts the logger, its format and the breakpoints back afterwards,
// since all of them are global.
class TraceTest : public ::testing::TestWithParam<CoreKind> {
 protected:
  void SetUp() override {
    saved_core_ = core_selector;
    core_selector = GetParam();
  }
  void TearDown() override {
    // Stopped here, while dir_ still exists: the fixture's members are destroyed only after
    // TearDown, and an open log would otherwise outlast its directory.
    trace_stop();
    trace_set_binary(false);
    remove_all_breakpoints();
    core_selector = saved_core_;
  }
  // Boots the trace ROM and runs it up to its first instruction.
  void boot_to_entry() {
    const std::string rom_path = romtest::built_rom("trace");
    if (load_rom_image(rom_path) != 0) GTEST_SKIP() << "no trace ROM (" << rom_path << ")";
    ASSERT_TRUE(test_boot_rom(GetParam()));
    // The logger is started only after this, so the instructions that run before the ROM's entry
    // are not in the trace. The stop comes before the entry instruction executes, which makes it
    // the first line.
    ASSERT_EQ(test_run({.max_instructions = 1'000'000, .stop_address = kEntry}), TestStop::Address);
  }
  static std::string golden() {
    return read_text(testpaths::rom_sources() + "/trace/trace.golden");
  }
  TempDir dir_;
  int saved_core_ = CORE_PURE_INTERPRETER;
};

TEST_P(TraceTest, TextTraceOfTheRomMatchesTheHandWrittenOne) {
  boot_to_entry();
  if (IsSkipped()) return;
  const std::string path = dir_ / "trace.log";
  std::string error;
  ASSERT_TRUE(trace_start(path, false, &error)) << error;
  EXPECT_STREQ(trace_menu_text(), "Stop &Trace Logger");
  test_run({.max_instructions = kGoldenInstructions});
  trace_stop();
  EXPECT_STREQ(trace_menu_text(), "Start &Trace Logger");
  // Without this check an empty golden file would match an empty trace.
  ASSERT_FALSE(golden().empty());
  EXPECT_EQ(read_text(path), golden());
}

TEST_P(TraceTest, BinaryTraceOfTheRom) {
  boot_to_entry();
  if (IsSkipped()) return;
  const std::string path = dir_ / "trace.bin";
  // The format is chosen before the logger starts and stays set until TearDown resets it.
  trace_set_binary(true);
  ASSERT_TRUE(trace_start(path, false));
  test_run({.max_instructions = kGoldenInstructions});
  trace_stop();
  // The records of trace.golden: address, word, then its values.
  const std::vector<std::vector<uint32_t>> records = {
      {0x80000400, 0x3c1d8030},
      {0x80000404, 0x27bdfff0, 0x80300000},
      {0x80000408, 0x34080002},
      {0x8000040c, 0x2508ffff, 2},
      {0x80000410, 0x1500fffe, 1},
      {0x80000414, 0xafa80004, 1, 0x802ffff4},
      {0x8000040c, 0x2508ffff, 1},
      {0x80000410, 0x1500fffe, 0},
      {0x80000414, 0xafa80004, 0, 0x802ffff4},
      {0x80000418, 0x8fa90004, 0x802ffff4},
      {0x8000041c, 0x00095080, 0},
      {0x80000420, 0x3c0c3fc0},
      {0x80000424, 0x448c1000, 0x3fc00000},
      {0x80000428, 0x46021100, 0x3fc00000},
      {0x8000042c, 0x0c000110},
      {0x80000430, 0x014c5821, 0, 0x3fc00000},
      {0x80000440, 0x03e00008, 0x80000434},
      {0x80000444, 0x00000000},
      {0x80000434, 0x0800010d},
      {0x80000438, 0x25080001, 0},
  };
  std::vector<uint32_t> want;
  // Records follow each other without separators or lengths; the instruction word decides how many
  // values come after it. The sw at 0x80000414 has two, the register and the address 0x802ffff0 +
  // 4, while the add.s at 0x80000428 reads f02 twice and lists it once.
  for (const auto& r : records) want.insert(want.end(), r.begin(), r.end());
  const std::vector<uint8_t> got = read_bytes(path);
  // Checked before the copy below, which takes got.size() bytes into a vector sized from the
  // expected words.
  ASSERT_EQ(got.size(), want.size() * 4);
  std::vector<uint32_t> words(want.size());
  std::memcpy(words.data(), got.data(), got.size());
  EXPECT_EQ(words, want);
}

TEST_P(TraceTest, BufferedLinesReachTheFileWhenStoppedAndAppendKeepsTheFile) {
  boot_to_entry();
  if (IsSkipped()) return;
  const std::string path = dir_.write("trace.log", "earlier\n");
  ASSERT_TRUE(trace_start(path, true));
  // The program ends in a loop: many more lines than one buffer.
  constexpr uint64_t kRun = 6000;
  // Every line has at least an address and an instruction word, 18 characters, so 6000 lines come
  // to more than 100000 bytes.
  test_run({.max_instructions = kRun});
  // Read while the logger is still running, to see how much has reached the file without the final
  // flush.
  const size_t before_stop = read_text(path).size();
  trace_stop();
  const std::string text = read_text(path);
  // rfind with position 0 tests for a prefix: the old line must come first, directly followed by
  // the golden lines.
  EXPECT_EQ(text.rfind("earlier\n" + golden(), 0), 0u);
  EXPECT_GT(text.size(), 65536u);
  EXPECT_LT(before_stop, text.size());  // the last block was still buffered
  size_t lines = 0;
  for (char c : text) lines += c == '\n';
  // One line for each instruction and one for "earlier". A block lost or written twice when a
  // buffer is flushed would change the count.
  EXPECT_EQ(lines, kRun + 1);
  EXPECT_EQ(text.back(), '\n');
}

TEST_P(TraceTest, MarkerWordIsTracedAsTheInstructionItStandsFor) {
  boot_to_entry();
  if (IsSkipped()) return;
  int calls = 0;
  // The fixture's address serves as the owner, which only has to be distinct. The marked word is
  // one of the golden instructions, so a trace showing the marker itself would differ from the
  // file.
  ASSERT_NE(add_breakpoint(BreakKind::marker, 0x80000420, this,
                           [&](uint32_t, uint32_t) { ++calls; }).handle, 0u);
  const std::string path = dir_ / "trace.log";
  ASSERT_TRUE(trace_start(path, false));
  test_run({.max_instructions = kGoldenInstructions});
  trace_stop();
  // Tracing does not keep the breakpoint from firing.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(read_text(path), golden());
}

// The recompiler is left out because trace_start refuses to run under it.
INSTANTIATE_TEST_SUITE_P(Cores, TraceTest, ::testing::Values(CORE_PURE_INTERPRETER, CORE_INTERPRETER),
                         [](const auto& info) {
                           return std::string(info.param == CORE_PURE_INTERPRETER ? "Pure"
                                                                                  : "Cached");
                         });

// Needs no ROM, because no instruction is run. RecordingUi collects the messages that the menu
// command would show, and each test selects its own core.
class TraceRefusals : public ::testing::Test {
 protected:
  void SetUp() override { saved_core_ = core_selector; }
  void TearDown() override {
    trace_stop();
    core_selector = saved_core_;
  }
  TempDir dir_;
  RecordingUi ui_;
  int saved_core_ = CORE_PURE_INTERPRETER;
};

TEST_F(TraceRefusals, UnderTheRecompiler) {
  core_selector = CORE_RECOMPILER;
  std::string error;
  EXPECT_FALSE(trace_start(dir_ / "t.log", false, &error));
  EXPECT_EQ(error, kTraceCoreRefusal);
  EXPECT_FALSE(trace_running());

  // The core is checked before the user is asked for a file name, so the chooser must not be
  // called.
  bool asked = false;
  trace_logger_command([&](const char*) {
    asked = true;
    return dir_ / "t.log";
  });
  EXPECT_FALSE(asked);
  ASSERT_EQ(ui_.messages().size(), 1u);
  EXPECT_EQ(ui_.messages()[0].title, "Error");
  EXPECT_EQ(ui_.messages()[0].text,
            "trace logging works only in (pure) interpreter core\n"
            "(Menu->Option->Settings->General->CPU Core->(Pure) Interpreter)");
  // Neither the direct start nor the menu command may leave an empty file behind after a refusal.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "t.log"));
}

TEST_F(TraceRefusals, MenuCommandStartsAndStopsAndFileErrorsAreShown) {
  core_selector = CORE_PURE_INTERPRETER;
  std::string offered;
  const std::string path = dir_.write("trace.log", "old content");
  // The same command starts and stops the logger. To start, it passes a suggested name to the
  // chooser and opens the path that comes back.
  trace_logger_command([&](const char* name) {
    offered = name;
    return path;
  });
  EXPECT_EQ(offered, "trace.log");
  EXPECT_TRUE(trace_running());
  EXPECT_TRUE(ui_.logged("Emulation Lock"));
  EXPECT_TRUE(ui_.logged("Emulation Unlock"));
  trace_logger_command([&](const char*) -> std::string {
    ADD_FAILURE() << "a running logger is stopped without a question";
    return "";
  });
  EXPECT_FALSE(trace_running());
  // The menu command starts without appending, so the old content goes. No instruction ran in
  // between, which leaves the file empty.
  EXPECT_EQ(read_text(path), "");  // replaced

  // An empty path means that the user cancelled: the logger stays off and no error is shown.
  trace_logger_command([](const char*) { return std::string(); });  // cancelled
  EXPECT_FALSE(trace_running());
  EXPECT_TRUE(ui_.messages().empty());

  // The directory does not exist, so opening fails. The logger must stay stopped, and the one
  // message has to name the path.
  trace_logger_command([&](const char*) { return dir_ / "missing/dir/trace.log"; });
  EXPECT_FALSE(trace_running());
  ASSERT_EQ(ui_.messages().size(), 1u);
  EXPECT_NE(ui_.messages()[0].text.find("missing/dir/trace.log"), std::string::npos);
}

}  // namespace
