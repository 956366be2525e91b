#include "platform/atomic_file.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <gtest/gtest.h>

#include "temp_dir.h"

namespace fs = std::filesystem;

// fsync is wrapped for this test program: while a watch is set, a flush of
// the watched directory records what the target file held at that moment,
// and can be made to fail. Every other call goes to the C library.
namespace {
struct FsyncWatch {
  std::string dir;     // canonical directory to watch; empty: none
  std::string target;  // file whose contents are recorded
  bool fail = false;
  int dir_flushes = 0;
  std::string target_at_flush;
} g_watch;

void watch(const std::string& dir, const std::string& target) {
  g_watch = FsyncWatch{};
  g_watch.dir = std::filesystem::canonical(dir).string();
  g_watch.target = target;
}

std::string fd_path(int fd) {
  char link[64], buf[PATH_MAX];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, size_t(n)) : std::string();
}
}  // namespace

extern "C" int fsync(int fd) {
  using Fn = int (*)(int);
  static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "fsync"));
  if (!g_watch.dir.empty() && fd_path(fd) == g_watch.dir) {
    ++g_watch.dir_flushes;
    g_watch.target_at_flush = read_text(g_watch.target);
    if (g_watch.fail) {
      errno = EIO;
      return -1;
    }
  }
  return real(fd);
}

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

// What surrounds the target survives its replacement: its permissions, a
// symbolic link to it (written through, not replaced), and a file that a
// link planted at the temporary's name points to (never followed).
TEST(AtomicFile, ReplacementKeepsModeLinksAndNeverFollowsTheTemporary) {
  TempDir dir;
  const std::string secret = dir.write("secret.sra", "private");
  ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
  ASSERT_TRUE(write_file_atomic(secret, std::string("still private")));
  struct stat st;
  ASSERT_EQ(stat(secret.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);

  const std::string real = dir.write("elsewhere/game.eep", "old");
  const std::string link = (dir / "game.eep");
  fs::create_symlink(real, link);
  ASSERT_TRUE(write_file_atomic(link, std::string("new")));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(read_text(real), "new");

  const std::string victim = dir.write("victim.txt", "untouched");
  const std::string target = dir / "state.st";
  fs::create_symlink(victim, target + ".tmp");
  ASSERT_TRUE(write_file_atomic(target, std::string("state")));
  EXPECT_EQ(read_text(victim), "untouched");
  EXPECT_EQ(read_text(target), "state");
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

// Root passes every access check, so the writer looks at the mode bits too:
// these hold for root and for other users alike.
TEST(AtomicFile, ReadOnlyTargetIsNotReplaced) {
  TempDir dir;
  for (mode_t mode : {0444, 0400, 0000, 0555}) {
    std::string path = dir.write("save.sra", "precious");
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(write_file_atomic(path, std::string("lost"))) << std::oct << mode;
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Could not write " + path), std::string::npos) << err;
    EXPECT_NE(err.find("read-only"), std::string::npos) << err;
    chmod(path.c_str(), 0644);
    EXPECT_EQ(read_text(path), "precious") << std::oct << mode;
    EXPECT_FALSE(fs::exists(path + ".tmp"));
  }
  // Any write bit is enough (here the owner's), and a missing file is made.
  std::string path = dir.write("owner.sra", "old");
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  EXPECT_TRUE(write_file_atomic(path, std::string("new")));
  EXPECT_EQ(read_text(path), "new");
  EXPECT_TRUE(write_file_atomic(dir / "fresh.sra", std::string("made")));
  EXPECT_EQ(read_text(dir / "fresh.sra"), "made");
}

TEST(AtomicFile, DirectoryIsFlushedAfterTheRename) {
  TempDir dir;
  std::string path = dir.write("game.st0", "old");
  watch(dir.path(), path);
  EXPECT_TRUE(write_file_atomic(path, std::string("new")));
  EXPECT_EQ(g_watch.dir_flushes, 1);
  EXPECT_EQ(g_watch.target_at_flush, "new") << "flushed after the new name was in place";

  // A failed flush is a failed write: the name may not survive a power cut.
  g_watch.fail = true;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(write_file_atomic(path, std::string("newer")));
  std::string err = testing::internal::GetCapturedStderr();
  g_watch = FsyncWatch{};
  EXPECT_NE(err.find("Could not write " + path + " (fsync directory"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(path + ".tmp"));

  // A bare file name is flushed in the current directory.
  const fs::path old_cwd = fs::current_path();
  fs::current_path(dir.path());
  watch(dir.path(), dir / "bare.cfg");
  EXPECT_TRUE(write_file_atomic("bare.cfg", std::string("x")));
  const int flushes = g_watch.dir_flushes;
  g_watch = FsyncWatch{};
  fs::current_path(old_cwd);
  EXPECT_EQ(flushes, 1);
}

}  // namespace
