/*
 * Checks that the stop and result-file options are parsed, are reset by a later parse, and report
 * a missing value.
 */
#include <gtest/gtest.h>

#include "main/cli/command_line.h"

namespace {

TEST(CommandLine, StopWhenDoneAndDumpResult) {
  CommandLine c;
  std::string err;
  ASSERT_TRUE(parse_command_line({"--headless", "--Stop-When-Done", "--dump-result", "Out/R.txt", "t.z64"}, c, err))
      << err;
  EXPECT_TRUE(c.stop_when_done);
  EXPECT_EQ(c.dump_result, "Out/R.txt");
  // Reuses the filled c on purpose: values from the first parse must not survive.
  ASSERT_TRUE(parse_command_line({"t.z64"}, c, err));
  EXPECT_FALSE(c.stop_when_done);
  EXPECT_FALSE(c.dump_result);
  EXPECT_FALSE(parse_command_line({"t.z64", "--dump-result"}, c, err));
  EXPECT_NE(err.find("--dump-result"), std::string::npos) << err;
}

}  // namespace
