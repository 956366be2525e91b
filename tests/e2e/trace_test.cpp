// The trace logger from the command line: --trace and --trace-binary.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "paths.h"
#include "run_program.h"
#include "temp_dir.h"

namespace {

// Runs one trace ROM with --trace and checks what lands in the trace file: the text form against a
// golden listing and across two interpreter cores, the binary form by its first record. The binary
// test then reuses the ROM for command lines that must fail. The fixture skips its tests when the
// ROM is missing.
std::string rom(const std::string& name) { return testpaths::built_roms() + "/" + name + ".z64"; }

class TraceOption : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(rom("trace"))) GTEST_SKIP() << "no trace ROM";
  }
  ProgramResult run(std::vector<std::string> args) {
    return run_tarvane(args, {{"TARVANE_PROGRAM_DIR", scratch.path()}});
  }
  TempDir scratch;
};

TEST_F(TraceOption, BothInterpretersWriteTheSameTraceFromTheBoot) {
  const std::string golden = read_text(testpaths::rom_sources() + "/trace/trace.golden");
  std::string traces[2];
  const char* cores[2] = {"pure", "interpreter"};
  for (int i = 0; i < 2; ++i) {
    const std::string path = scratch / (std::string(cores[i]) + ".log");
    const ProgramResult r =
        run({"--headless", "--frames", "2", "--core", cores[i], "--trace", path, rom("trace")});
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    traces[i] = read_text(path);
    // The boot stub's first instruction comes first (VI 1 comes two
    // instructions into it, hence two VIs), the program's listing follows
    // from its entry on.
    EXPECT_EQ(traces[i].rfind("a4000040: ", 0), 0u) << cores[i];
    // The leading newline ties the match to the start of a line, and entry + 1 steps over it. Only
    // golden.size() characters are compared, so the trace may go on after the listing.
    const size_t entry = traces[i].find("\n80000400: ");
    ASSERT_NE(entry, std::string::npos) << cores[i];
    EXPECT_EQ(traces[i].compare(entry + 1, golden.size(), golden), 0) << cores[i];
    EXPECT_EQ(traces[i].back(), '\n');
  }
  EXPECT_TRUE(traces[0] == traces[1]) << "the pure and the cached interpreter trace alike";
}

TEST_F(TraceOption, BinaryRecordsAndErrors) {
  const std::string path = scratch / "trace.bin";
  ProgramResult r = run({"--headless", "--frames", "2", "--core", "pure", "--trace", path,
                         "--trace-binary", rom("trace")});
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  const std::vector<uint8_t> bin = read_bytes(path);
  const std::vector<uint8_t> image = read_bytes(rom("trace"));
  // These sizes guard the reads below: 8 bytes for the address and instruction word of the first
  // record, and 0x44 because the ROM word takes bytes 0x40 to 0x43.
  ASSERT_GE(bin.size(), 8u);
  ASSERT_GE(image.size(), 0x44u);
  uint32_t first[2];
  // The record is read in the host's byte order, while the big-endian cartridge bytes have to be
  // put together by shifts.
  std::memcpy(first, bin.data(), 8);
  EXPECT_EQ(first[0], 0xA4000040u);
  // The boot stub's first word, as the cartridge holds it (big-endian).
  EXPECT_EQ(first[1], uint32_t(image[0x40]) << 24 | uint32_t(image[0x41]) << 16 |
                          uint32_t(image[0x42]) << 8 | image[0x43]);

  // Options that do not fit are refused with status 2: tracing on the recompiler, then
  // --trace-binary without --trace. A trace file that cannot be opened gives status 1 instead.
  r = run({"--headless", "--frames", "1", "--core", "recompiler", "--trace", path, rom("trace")});
  EXPECT_EQ(r.exit_status, 2) << r.err;
  r = run({"--headless", "--frames", "1", "--trace-binary", rom("trace")});
  EXPECT_EQ(r.exit_status, 2) << r.err;
  r = run({"--headless", "--frames", "1", "--core", "pure", "--trace", scratch / "no/such/dir.log",
           rom("trace")});
  EXPECT_EQ(r.exit_status, 1) << r.err;
  EXPECT_NE(r.err.find("Error: cannot open"), std::string::npos) << r.err;
}

}  // namespace
