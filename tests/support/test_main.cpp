// main() of every test program: the environment the tests need whatever
// runs them (ctest, a shell, a debugger), then GoogleTest.
#include <gtest/gtest.h>

#include <cstdlib>

// SDL, and fontconfig and D-Bus under Qt, keep some allocations for the
// life of the process.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libSDL2-2.0.so\nleak:libfontconfig.so\nleak:libdbus-1.so\n";
}

int main(int argc, char** argv) {
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
