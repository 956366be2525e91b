// Per-VI bookkeeping: the speed limiter and the VI/s and FPS counters.
#include <cmath>
#include <cstdio>

#include "core/emu/emu_thread.h"
#include "core/emu/run_state.h"
#include "core/ui/ui_services.h"
#include "settings/settings.h"
#include "settings/speed.h"

namespace {
// Limiter window: paced against its start, restarted once a second.
uint32_t g_last_vi_time = 0;
uint32_t g_window_start = 0;
uint32_t g_window_vis = 0;
// FPS counter window.
uint32_t g_fps_start = 0;
uint32_t g_fps_frames = 0;

std::string rate_text(const char* fmt, uint32_t count, uint32_t elapsed) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, double(float(count * 1000.0 / elapsed)));
  return buf;
}
}  // namespace

// Movie recorder's VI hook (frame counter, input display, pause-at frame);
// installed by the movie issue. Null until then.
void (*movie_vi_hook)() = nullptr;

void vi_tick() {
  if (movie_vi_hook) movie_vi_hook();
  const bool show_vis = settings.show_vis.get() != 0;
  const bool limit = settings.limit_vis.get() != 0;
  if (!show_vis && !limit) return;

  ++g_window_vis;
  uint32_t now = now_ms();

  if (limit && run_state.fast_forward.load(std::memory_order_relaxed) &&
      !run_state.frame_advance.load(std::memory_order_relaxed) &&
      !run_state.script_speed_max.load(std::memory_order_relaxed)) {
    const double period = frame_period.load(std::memory_order_relaxed);
    if (period > double(uint32_t(now - g_last_vi_time))) {
      const uint32_t target = uint32_t(uint64_t(period * g_window_vis) + g_window_start);
      const uint32_t wait = target - now;
      if (wait >= 1 && wait <= 999) sleep_ms(wait);
      now = target;
    }
  }

  // The window restarts once a second whether or not the rate is shown, so
  // the limiter keeps pacing with the display off.
  const uint32_t elapsed = now - g_window_start;
  if (elapsed >= 1000) {
    if (show_vis)
      ui().status_text(settings.show_fps.get() ? 2 : 1,
                       rate_text("VI/s: %.1f", g_window_vis, elapsed));
    g_window_start = now_ms();
    g_window_vis = 0;
  }
  g_last_vi_time = now;
}

void fps_tick() {
  if (!settings.show_fps.get()) return;
  ++g_fps_frames;
  const uint32_t now = now_ms();
  const uint32_t elapsed = now - g_fps_start;
  if (elapsed >= 1000) {
    ui().status_text(1, rate_text("FPS: %.1f", g_fps_frames, elapsed));
    g_fps_start = now_ms();
    g_fps_frames = 0;
  }
}

// ---- The VI event's call-out: screen hook, then the bookkeeping ------------
#include "plugins/host_video.h"
#include "plugins/plugin_host.h"

// The scripts' per-VI callbacks: "V" at every VI, then "S" when the screen
// was updated. Installed by the script host; null until then.
void (*script_vi_hook)(bool screen_updated) = nullptr;

// AVI capture's screen hook (capture/capture.cpp): takes the finished
// picture, so it runs after the scripts' callbacks. Null without capture.
void (*capture_screen_hook)() = nullptr;
// True while a capture runs (null: never).
bool (*capture_active_hook)() = nullptr;

namespace {
uint32_t g_run_vis = 0;
uint32_t g_fast_forward_vis = 0;  // VIs while fast forward is held

// Whether this VI updates the screen: every VI normally and while a
// capture runs (each frame of the file must be its VI's picture); every
// eighth VI while fast forward is held; never in the scripts' maximum
// speed mode.
bool screen_update_due() {
  if (capture_active_hook && capture_active_hook()) return true;
  if (run_state.script_speed_max.load(std::memory_order_relaxed)) return false;
  if (run_state.fast_forward.load(std::memory_order_relaxed) == 0) return ++g_fast_forward_vis % 8 == 0;
  return true;
}
}  // namespace

void vi_event() {
  plugin_vi_tick();
  const bool update = screen_update_due();
  if (update) gfx_plugin.UpdateScreen();
  if (script_vi_hook) script_vi_hook(update);
  if (capture_screen_hook) capture_screen_hook();
  vi_tick();
  ++g_run_vis;
  if (shell_hooks.on_vi) shell_hooks.on_vi(g_run_vis);
}

uint32_t current_run_vi() { return g_run_vis + 1; }

void reset_vi_bookkeeping() {
  g_run_vis = 0;
  g_fast_forward_vis = 0;
  g_last_vi_time = 0;
  g_window_start = 0;
  g_window_vis = 0;
  g_fps_start = 0;
  g_fps_frames = 0;
}
