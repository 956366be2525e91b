// A cartridge built like a current homebrew SDK's, whose boot stage sets
// the RDRAM chips up itself on a cold boot, started headless as a user
// would: it gets through its boot, its program runs and its picture shows.
#include <gtest/gtest.h>

#include <string>

#include "paths.h"
#include "run_program.h"
#include "screen_compare.h"
#include "temp_dir.h"

namespace {

constexpr const char* kSdkComplaint = "Your emulator is not accurate enough to run this ROM.";

TEST(RdramBoot, SdkStyleCartridgeBootsAndRuns) {
  const std::string rom = testpaths::built_roms() + "/boot_rdram.z64";
  TempDir scratch;
  const std::string dir = scratch.path();
  const std::string shot = dir + "/shot.png";
  // Exit status 0 with --stop-when-done: the program wrote its DONE word
  // within the frames; it prints its line only when every case passed.
  ProgramResult r = run_tarvane({"--headless", "--frames", "60", "--stop-when-done",
                                 "--screenshot", shot, rom},
                                {{"TARVANE_PROGRAM_DIR", dir}});
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find(kSdkComplaint), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("RDRAM: 8 MB in 4 chips\n"), std::string::npos) << r.out;

  std::string error;
  const auto picture = screen::read_png(shot, &error);
  ASSERT_TRUE(picture) << error;
  EXPECT_EQ(picture->width, 320u);
  size_t green = 0, other = 0;
  for (size_t i = 0; i + 2 < picture->rgb.size(); i += 3) {
    const uint8_t red = picture->rgb[i], g = picture->rgb[i + 1], blue = picture->rgb[i + 2];
    if (red == 0 && g == 0xFF && blue == 0) ++green;
    else if (red | g | blue) ++other;
  }
  EXPECT_GT(green, picture->rgb.size() / 3 / 4) << "the program's green bands";
  EXPECT_EQ(other, 0u);
}

}  // namespace
