#include "platform/atomic_file.h"

#include <filesystem>
#include <gtest/gtest.h>

#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

TEST(AtomicFile, ReplacesWholeFileAndLeavesNoTemporary) {
  TempDir dir;
  std::string path = dir.write("save.eep", "old contents that are longer");
  ASSERT_TRUE(write_file_atomic(path, std::string("new")));
  EXPECT_EQ(read_text(path), "new");
  EXPECT_FALSE(fs::exists(path + ".tmp"));

  std::vector<unsigned char> back;
  ASSERT_TRUE(read_file(path, back));
  EXPECT_EQ(std::string(back.begin(), back.end()), "new");
  EXPECT_FALSE(read_file(dir / "missing", back));
  EXPECT_TRUE(back.empty());
}

// Failures made so they also happen when the tests run as root, whom file
// permissions do not stop.
TEST(AtomicFile, FailedWriteKeepsTheOldFile) {
  TempDir dir;
  // The temporary cannot be created: a directory holds its name.
  std::string path = dir.write("a.sra", "precious");
  dir.mkdir("a.sra.tmp");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(write_file_atomic(path, std::string("lost")));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(read_text(path), "precious");
  EXPECT_NE(err.find(path), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << "one line";

  // The rename fails: the target is a non-empty directory. The temporary
  // is removed again.
  std::string target = dir.mkdir("b.fla");
  dir.write("b.fla/inside", "keep");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(write_file_atomic(target, std::string("x")));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(read_text(target + "/inside"), "keep");
  EXPECT_FALSE(fs::exists(target + ".tmp"));

  // The parent is a regular file.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(write_file_atomic(path + "/child", std::string("x")));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(read_text(path), "precious");
}

}  // namespace
