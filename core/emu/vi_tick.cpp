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

// AVI capture's screen hook; installed by the capture issue. Null until then.
void (*capture_screen_hook)() = nullptr;
// The scripts' per-VI callbacks (with whether the screen was updated);
// installed by the script host.
void (*script_vi_hook)(bool screen_updated) = nullptr;

namespace {
uint32_t g_run_vis = 0;
}

void vi_event() {
  plugin_vi_tick();
  // The scripts' maximum-speed mode skips the screen updates.
  const bool update = !run_state.script_speed_max.load(std::memory_order_relaxed);
  if (update) gfx_plugin.UpdateScreen();
  if (script_vi_hook) script_vi_hook(update);
  if (capture_screen_hook) capture_screen_hook();
  vi_tick();
  ++g_run_vis;
  if (shell_hooks.on_vi) shell_hooks.on_vi(g_run_vis);
}

void reset_vi_bookkeeping() {
  g_run_vis = 0;
  g_last_vi_time = 0;
  g_window_start = 0;
  g_window_vis = 0;
  g_fps_start = 0;
  g_fps_frames = 0;
}
