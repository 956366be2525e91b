// Speed modifier (`Fps Modifier`, percent of the console's VI rate) and the
// frame period the speed limiter waits for.
#pragma once
#include <atomic>

constexpr int kSpeedMin = 5;
constexpr int kSpeedMax = 1000;
constexpr int kSpeedDefault = 100;

// One step of the speed-up / slow-down commands.
int speed_up(int percent);
int slow_down(int percent);

// 1000 / (percent x rate / 100) milliseconds, rate 50 for PAL and 60 for
// NTSC, percent 100 when the modifier is off. A percent below 1 (a hand-made
// settings file, a script) counts as 1 so the period stays finite.
double frame_period_ms(int percent, bool use_modifier, bool pal);

// The period the limiter uses; written by the window thread, read by the
// emulation thread at every VI.
extern std::atomic<double> frame_period;

// Recomputes frame_period from the settings for a ROM of the given video
// standard.
void update_frame_period(bool pal);
