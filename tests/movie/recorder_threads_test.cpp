// The recorder shared between the window thread (starts, stops, the
// read-only switch) and the emulation thread (controller reads, VIs,
// snapshot records): every word the game receives is the movie's or the
// plug-in's, never one of a movie that was stopped under it.
#include <atomic>
#include <thread>

#include "recorder_fixture.h"

namespace recorder_test {
namespace {

TEST_F(RecorderTest, StartsAndStopsOnAnotherThreadWhileTheGameReads) {
  constexpr uint32_t kSamples = 50;
  const std::string movie = write_test_movie("t.rzq", kSamples, 1000, kStartFromPowerOn);
  g_keys = {0xFFFF0000u, 0, 0, 0};  // the plug-in's word while no movie plays
  std::atomic<bool> done{false};
  std::atomic<uint32_t> bad{0};
  quietly([&] {
    std::thread window([&] {
      for (int i = 0; i < 200; ++i) {
        start_playback(movie);
        complete_reset();
        std::this_thread::yield();
        toggle_read_only();
        stop_playback();
      }
      done = true;
    });
    while (!done) {
      const uint32_t w = poll();
      const bool movies = w >= 1 && w <= kSamples;
      if (!movies && w != 0 && w != g_keys[0]) ++bad;
      movie_vi_tick();
      save_movie_snapshot();
      movie_input_display_text();
    }
    window.join();
  });
  EXPECT_EQ(bad.load(), 0u);
  EXPECT_EQ(recorder_state(), VCR_IDLE);
}

}  // namespace
}  // namespace recorder_test
