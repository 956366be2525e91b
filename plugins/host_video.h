// The host side of the video record every plug-in receives as its main
// window handle: the last frame the graphics plug-in presented, kept for the
// window, screenshots and capture, and the host's VI counter.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "plugins/plugin_api.h"

struct VideoFrame {
  std::vector<uint8_t> rgba;  // width * height * 4 bytes, rows top first, no padding
  int width = 0;
  int height = 0;
  uint64_t serial = 0;        // counts every frame presented since the program started
};

// The record to hand to plug-ins; lives for the whole program.
HostVideo* host_video();

// Copies the last presented frame into out; false (out untouched) when no
// frame was presented since the program started or the last reset. Safe
// from any thread while the emulation thread presents.
bool host_video_last_frame(VideoFrame& out);

// The size and serial of the last presented frame, without its pixels;
// false (outputs untouched) as for host_video_last_frame. Any thread.
bool host_video_frame_info(int& width, int& height, uint64_t& serial);

// Forgets the last frame (a new run starts without a picture).
void host_video_reset();

// Called on the presenting thread after each frame is stored (the window
// uses it to schedule a repaint). Empty function = no listener.
void host_video_set_listener(std::function<void()> listener);

// Largest picture side accepted from a plug-in; larger frames are refused.
constexpr int kHostVideoMaxSide = 4096;

// The VI counter shown to plug-ins through the record. The run loop calls
// plugin_vi_tick() once per vertical interrupt, before the screen hook.
extern uint32_t host_vi_count;
inline void plugin_vi_tick() { ++host_vi_count; }
