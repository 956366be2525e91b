/*
 * Keeps a private copy of the last frame a plug-in presented, so other threads can read it while
 * new ones arrive. Plug-ins reach present() through the record; readers copy out under the same
 * mutex.
 */
#include "plugins/host_video.h"

#include <cstring>
#include <mutex>

uint32_t host_vi_count = 0;

namespace {

std::mutex g_mutex;
VideoFrame g_frame;
bool g_valid = false;
std::function<void()> g_listener;

void present(void*, const uint8_t* rgba, int32_t width, int32_t height, int32_t stride) {
  if (!rgba || width <= 0 || height <= 0 || width > kHostVideoMaxSide ||
      height > kHostVideoMaxSide || stride < width * 4)
    return;
  std::function<void()> listener;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    const size_t row = size_t(width) * 4;
    g_frame.rgba.resize(row * size_t(height));
    // Removes row padding: at width 320 and stride 1536, each row copies 1280 bytes.
    for (int32_t y = 0; y < height; ++y)
      std::memcpy(g_frame.rgba.data() + row * size_t(y), rgba + size_t(stride) * size_t(y), row);
    g_frame.width = width;
    g_frame.height = height;
    ++g_frame.serial;
    g_valid = true;
    listener = g_listener;
  }
  // Runs a copy after the lock is released, so the listener may itself fetch the frame without
  // deadlocking.
  if (listener) listener();
}

HostVideo g_record = {sizeof(HostVideo), HOST_VIDEO_VERSION, nullptr, &present, &host_vi_count};

}  // namespace

HostVideo* host_video() { return &g_record; }

bool host_video_last_frame(VideoFrame& out) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_valid) return false;
  out = g_frame;
  return true;
}

bool host_video_frame_info(int& width, int& height, uint64_t& serial) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_valid) return false;
  width = g_frame.width;
  height = g_frame.height;
  serial = g_frame.serial;
  return true;
}

// The serial is kept, so frames after a reset never reuse an earlier number.
void host_video_reset() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_frame.rgba.clear();
  g_frame.width = g_frame.height = 0;
  g_valid = false;
}

void host_video_set_listener(std::function<void()> listener) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_listener = std::move(listener);
}
