// The test-ROM toolchain: the checksum algorithm against third-party
// cartridges, the layout of a ROM it built, and the packer's refusals.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "paths.h"
#include "temp_dir.h"
#include "tests/roms/tools/cic_checksum.h"

namespace fs = std::filesystem;
using romtool::read_be32;

namespace {


std::string packer() { return testpaths::bin_dir() + "/rom_packer"; }

// Runs a shell command with its output discarded. The result is the exit status, or -1 when the
// shell did not exit normally.
int run(const std::string& cmd) {
  const int rc = std::system((cmd + " >/dev/null 2>&1").c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

}  // namespace

TEST(RomToolchain, ChecksumsMatchThirdPartyCartridges) {
  const fs::path dir = fs::path(testpaths::third_party()) / "krom/CPUTest/CPU";
  if (!fs::is_directory(dir)) GTEST_SKIP() << "third-party test ROMs not found at " << dir;
  int checked = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (e.path().extension() != ".N64") continue;
    const auto rom = read_bytes(e.path());
    const auto sums = romtool::cic6102_checksums(rom.data(), rom.size());
    // Has to be an ASSERT, since the optional is dereferenced on the next lines.
    ASSERT_TRUE(sums) << e.path();
    EXPECT_EQ(sums->crc1, read_be32(&rom[0x10])) << e.path();
    EXPECT_EQ(sums->crc2, read_be32(&rom[0x14])) << e.path();
    ++checked;
  }
  // Without this, a directory that holds no .N64 file would let the test pass with nothing
  // compared.
  EXPECT_GT(checked, 0);
  // Too short to hold the checksummed megabyte.
  std::vector<uint8_t> small(0x100FFF);
  // 0x100FFF is one byte less than 0x1000 + 0x100000, the header and boot area plus one megabyte,
  // so the exact limit is tested.
  EXPECT_FALSE(romtool::cic6102_checksums(small.data(), small.size()));
}

TEST(RomToolchain, BuiltRomLayout) {
  const fs::path path = fs::path(testpaths::built_roms()) / "smoke.z64";
  if (!fs::exists(path)) GTEST_SKIP() << "no MIPS cross toolchain: " << path << " not built";
  const auto rom = read_bytes(path);
  // Stops the test before the fixed offsets below could index past the end of a short file.
  ASSERT_GE(rom.size(), 0x101000u);
  EXPECT_EQ(read_be32(&rom[0x00]), 0x80371240u);
  EXPECT_EQ(read_be32(&rom[0x04]), 0x0000000Fu);  // clock rate
  EXPECT_EQ(read_be32(&rom[0x08]), 0x80000400u);  // entry point
  // The sums are recomputed from the file, so the stored words are checked against its present
  // content, not against constants that change with each rebuild.
  const auto sums = romtool::cic6102_checksums(rom.data(), rom.size());
  EXPECT_EQ(read_be32(&rom[0x10]), sums->crc1);
  EXPECT_EQ(read_be32(&rom[0x14]), sums->crc2);
  // Internal name, zero padded to 20 bytes; country code.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&rom[0x20]), 20),
            std::string("TARVANE SMOKE\0\0\0\0\0\0\0", 20));
  EXPECT_EQ(rom[0x3E], 'E');
  // Boot stub parameter block: program length and entry point.
  EXPECT_EQ(read_be32(&rom[0x48]), 0x54564253u);
  const uint32_t length = read_be32(&rom[0x4C]);
  EXPECT_GT(length, 0u);
  EXPECT_EQ(length % 8, 0u);
  // The program is stored from offset 0x1000, so offset plus length must stay within the file.
  EXPECT_LE(0x1000 + length, rom.size());
  // Must equal the entry point in the header at 0x08.
  EXPECT_EQ(read_be32(&rom[0x50]), 0x80000400u);
  // The program: its first instruction sets the stack (lui $29, 0x8030).
  EXPECT_EQ(read_be32(&rom[0x1000]), 0x3C1D8030u);
}

TEST(RomToolchain, PackerRefusesBadInput) {
  const std::string runtime = TARVANE_ROM_RUNTIME_DIR;
  const std::string boot = runtime + "/boot.elf";
  const fs::path smoke = fs::path(testpaths::built_roms()) / "smoke.z64";
  if (!fs::exists(boot) || !fs::exists(smoke)) GTEST_SKIP() << "no MIPS cross toolchain";
  TempDir scratch;
  const fs::path tmp = scratch.path();
  // Shared by the refusal cases, so a file left behind by one would also make the following ones
  // fail.
  const std::string out = (tmp / "out.z64").string();
  struct Case {
    const char* what;
    std::string args;
  } cases[] = {
      {"name longer than 20", " --boot " + boot + " --program " + smoke.string() +
                                  " --name ABCDEFGHIJKLMNOPQRSTU --country E"},
      {"empty name", " --boot " + boot + " --program " + smoke.string() + " --name '' --country E"},
      {"bad country", " --boot " + boot + " --program " + smoke.string() + " --name X --country EE"},
      {"program not an ELF", " --boot " + boot + " --program " + smoke.string() + " --name X --country E"},
      {"program linked elsewhere (boot stub as program)",
       " --boot " + boot + " --program " + boot + " --name X --country E"},
      {"missing file", " --boot " + boot + " --program /nonexistent.elf --name X --country E"},
  };
  for (const auto& c : cases) {
    // Exactly 1 is required: a shell that cannot find the packer returns 127, and a run that did
    // not exit normally gives -1, so neither passes as a refusal.
    EXPECT_EQ(run(packer() + c.args + " --output " + out), 1) << c.what;
    EXPECT_FALSE(fs::exists(out)) << c.what;
  }
  // --check notices a wrong checksum.
  auto rom = read_bytes(smoke);
  // The untouched ROM must pass first; otherwise the failure expected below could have another
  // cause.
  EXPECT_EQ(run(packer() + " --check " + smoke.string()), 0);
  // One flipped bit inside the checksummed megabyte, which starts at 0x1000. The stored sums stay
  // as they were and so no longer match.
  rom[0x2000] ^= 1;
  const fs::path bad = tmp / "bad.z64";
  // The temporary stream is closed at the end of this statement, so the bytes are in the file
  // before the packer opens it.
  std::ofstream(bad, std::ios::binary).write(reinterpret_cast<const char*>(rom.data()), rom.size());
  EXPECT_EQ(run(packer() + " --check " + bad.string()), 1);
}
