/*
 * Steps the speed percentage up and down within its limits and converts it to a frame period,
 * which update_frame_period publishes through the atomic.
 */
#include "settings/speed.h"

#include "settings/settings.h"

std::atomic<double> frame_period{1000.0 / 60.0};
static_assert(std::atomic<double>::is_always_lock_free);

int speed_up(int percent) {
  if (percent >= kSpeedMax) return kSpeedMax;
  int step = percent < 50 ? 5 : percent < 100 ? 10 : percent < 200 ? 25 : 50;
  int r = percent + step;
  return r > kSpeedMax ? kSpeedMax : r;
}

int slow_down(int percent) {
  if (percent <= kSpeedMin) return kSpeedMin;
  // Each band includes its upper edge here and its lower edge in speed_up, so steps reverse: 100
  // goes up to 125, and 125 comes back to 100.
  int step = percent > 200 ? 50 : percent > 100 ? 25 : percent > 50 ? 10 : 5;
  int r = percent - step;
  return r < kSpeedMin ? kSpeedMin : r;
}

double frame_period_ms(int percent, bool use_modifier, bool pal) {
  if (!use_modifier) percent = 100;
  if (percent < 1) percent = 1;
  double rate = pal ? 50.0 : 60.0;
  return 1000.0 / (percent * rate / 100.0);
}

void update_frame_period(bool pal) {
  frame_period.store(frame_period_ms(settings.fps_modifier, settings.use_fps_modifier != 0, pal),
                     std::memory_order_relaxed);
}
