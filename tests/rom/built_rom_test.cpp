// A cartridge built by the test-ROM toolchain loads with the identity its
// header gives.
#include <gtest/gtest.h>

#include <filesystem>

#include "memory/memory.h"
#include "paths.h"
#include "rom/rom_database.h"
#include "rom/rom_image.h"
#include "rom_fixtures.h"

namespace {

TEST(BuiltRom, LoadsWithItsHeaderIdentity) {
  const std::string path = testpaths::built_roms() + "/smoke.z64";
  // The image is built outside this test, so its absence skips the test instead of failing it.
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no MIPS cross toolchain: " << path << " not built";
  const romtest::Bytes file = read_bytes(path);
  ASSERT_GE(file.size(), 0x101000u);

  RecordingUi ui;
  free_rom_database();
  // The old database is dropped and the path names a file that is not meant to exist, so the good
  // name must come from the header's name with the unknown suffix.
  set_rom_database_path(testpaths::built_roms() + "/no-database-here.ini");
  testing::internal::CaptureStdout();
  const int result = load_rom_image(path);
  const std::string out = testing::internal::GetCapturedStdout();
  // Reset before the result is asserted, because a failed assertion leaves the test at once and
  // the path would remain set for the tests that follow.
  set_rom_database_path("");
  ASSERT_EQ(result, 0) << out;

  EXPECT_EQ(rom_size, file.size());
  EXPECT_EQ(header_internal_name(rom_header), "TARVANE SMOKE");
  EXPECT_EQ(header_country_letter(rom_header), 'E');
  EXPECT_EQ(video_standard(header_country_letter(rom_header)), VideoStandard::Ntsc);
  EXPECT_EQ(header_pc(rom_header), 0x80000400u);
  EXPECT_STREQ(rom_identity.good_name, "TARVANE SMOKE (unknown rom)");
  EXPECT_NE(out.find("Country : United States\n"), std::string::npos) << out;
  uint8_t digest[16];
  md5_digest(file.data(), file.size(), digest);
  // The digest the loader stored must equal one computed here over the file's own bytes.
  EXPECT_EQ(rom_identity.md5, md5_text(digest));
  close_rom_image();
}

}  // namespace
