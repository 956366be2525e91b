#include "platform/paths.h"

#include <unistd.h>

#include <filesystem>
#include <gtest/gtest.h>

#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

struct ProgramDirOverride {
  explicit ProgramDirOverride(const std::string& d) { set_program_dir(d); }
  ~ProgramDirOverride() { set_program_dir(""); }
};

TEST(Paths, ExecutableDirectoryEndsInSlash) {
  std::string exe = executable_dir();
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(exe.back(), '/');
  EXPECT_TRUE(fs::exists(exe + "tests_platform")) << exe;  // this test program
  std::string prog = program_dir();
  EXPECT_EQ(prog.back(), '/');
}

// Restores an environment variable when the test ends.
struct EnvOverride {
  std::string name, old;
  bool had;
  EnvOverride(const char* n, const std::string& value) : name(n) {
    const char* o = std::getenv(n);
    had = o != nullptr;
    if (had) old = o;
    setenv(n, value.c_str(), 1);
  }
  ~EnvOverride() { had ? setenv(name.c_str(), old.c_str(), 1) : unsetenv(name.c_str()); }
};

TEST(Paths, UnwritableExecutableDirectoryFallsBackToUserData) {
  TempDir dir;
  EXPECT_EQ(program_dir_for(dir.path()), dir.path() + "/");
  // Not writable even for root: its parent is a regular file.
  std::string blocked = dir.write("file", "") + "/sub";
  {
    EnvOverride xdg("XDG_DATA_HOME", dir / "data");
    EXPECT_EQ(program_dir_for(blocked), dir.path() + "/data/tarvane/");
    EXPECT_TRUE(fs::is_directory(dir / "data/tarvane"));
  }
  {
    EnvOverride xdg("XDG_DATA_HOME", "relative/ignored");
    EnvOverride home("HOME", dir / "home");
    EXPECT_EQ(program_dir_for(blocked), dir.path() + "/home/.local/share/tarvane/");
  }
}

TEST(Paths, OverrideAddsSlash) {
  TempDir dir;
  ProgramDirOverride o(dir.path());
  EXPECT_EQ(program_dir(), dir.path() + "/");
  EXPECT_EQ(program_subdir(ProgramDir::Save), dir.path() + "/Save/");
}

TEST(Paths, CanonicalDirectoriesAreCreatedOnceWhateverTheCase) {
  TempDir dir;
  ProgramDirOverride o(dir.path());
  dir.mkdir("save");    // copied from Windows in lower case
  dir.mkdir("Plugin");  // and with a capital
  ASSERT_TRUE(ensure_program_dirs());
  std::vector<std::string> made;
  for (auto& e : fs::directory_iterator(dir.path())) made.push_back(e.path().filename().string());
  std::sort(made.begin(), made.end());
  EXPECT_EQ(made, (std::vector<std::string>{"Mempaks", "Plugin", "ScreenShots", "lang", "save"}));
  EXPECT_EQ(program_subdir(ProgramDir::Save), dir.path() + "/save/");
  EXPECT_EQ(program_subdir(ProgramDir::Plugin), dir.path() + "/Plugin/");
  EXPECT_EQ(program_subdir(ProgramDir::Lang), dir.path() + "/lang/");
}

TEST(Paths, ResolverFindsUniqueCaseInsensitiveMatch) {
  TempDir dir;
  dir.write("Save/Game (U).EEP", "x");
  dir.write("two/a.txt", "");
  dir.write("two/A.TXT", "");
  const std::string base = dir.path() + "/";
  struct Case { std::string in, out; };
  const Case cases[] = {
      {base + "Save/Game (U).EEP", base + "Save/Game (U).EEP"},  // exact
      {base + "save/game (u).eep", base + "Save/Game (U).EEP"},  // every level resolved
      {base + "SAVE/", base + "Save/"},
      {base + "save/new file.sra", base + "Save/new file.sra"},  // missing file keeps its name
      {base + "two/a.Txt", base + "two/a.Txt"},                  // two matches: as given
      {base + "nope/x/Y", base + "nope/x/Y"},
  };
  for (const Case& c : cases) EXPECT_EQ(resolve_path(c.in), c.out) << c.in;

  // Relative paths stay relative.
  std::error_code ec;
  fs::path old = fs::current_path();
  fs::current_path(dir.path());
  EXPECT_EQ(resolve_path("SAVE/game (u).eep"), "Save/Game (U).EEP");
  fs::current_path(old, ec);
}

TEST(Paths, DataDirectoryFallsBackToTheExecutablesOne) {
  TempDir dir;
  ProgramDirOverride o(dir.path());
  // No lang/ under the program directory: the test binary's directory is tried.
  std::string beside = executable_dir() + "lang/";
  EXPECT_EQ(data_subdir(ProgramDir::Lang), fs::is_directory(beside) ? beside : dir.path() + "/lang/");
  dir.mkdir("LANG");
  // An empty one (as ensure_program_dirs makes it) does not hide the shipped data.
  EXPECT_EQ(data_subdir(ProgramDir::Lang), fs::is_directory(beside) ? beside : dir.path() + "/LANG/");
  dir.write("LANG/own.lng", "[Info]\n");
  EXPECT_EQ(data_subdir(ProgramDir::Lang), dir.path() + "/LANG/");
  // The bundled plug-ins beside the executable are found with an empty plugin/ here.
  dir.mkdir("plugin");
  EXPECT_EQ(data_subdir(ProgramDir::Plugin), executable_dir() + "plugin/");
}

TEST(Paths, StoredPathsAndJoins) {
  EXPECT_EQ(stored_path("C:\\N64\\Save\\"), "C:/N64/Save/");
  EXPECT_EQ(stored_path("/home/u/roms"), "/home/u/roms");
  EXPECT_EQ(join_path("/a/", "b"), "/a/b");
  EXPECT_EQ(join_path("/a", "/b"), "/a/b");
  EXPECT_EQ(join_path("", "b"), "b");
}

}  // namespace
