// Tarvane's audio plug-in: plays the AI buffers through SDL2 at the DAC rate
// the game sets.
//
// The emulation thread (AiLenChanged) copies each buffer into a pending
// queue and never waits; the sound thread (AiUpdate) hands pending frames
// to SDL while SDL holds less than kQueuedSeconds of sound. Both queues are
// bounded: when the sound falls behind, the oldest pending frames are
// dropped. Without an audio device (or with SDL_AUDIODRIVER=dummy) the
// plug-in stays silent and harmless.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <vector>

#include "plugin_info.h"
#include "plugins/plugin_api.h"
#include "samples.h"

namespace {

constexpr double kPendingSeconds = 0.5;
constexpr double kQueuedSeconds = 0.1;

AudioInfo g_info;
bool g_have_info = false;

std::mutex g_mutex;
std::condition_variable g_wake;
std::vector<int16_t> g_pending;  // interleaved stereo frames not yet given to SDL
bool g_sdl_ready = false;        // audio subsystem initialised
SDL_AudioDeviceID g_device = 0;
uint32_t g_frequency = 0;        // of the open device; 0 = none
int32_t g_system = 0;            // last system given to AiDacrateChanged
bool g_reported = false;         // one line about a missing device is enough

size_t frames_allowed(double seconds) {
  const double f = g_frequency ? g_frequency : 44100;
  return std::max<size_t>(size_t(f * seconds), 4096);
}

// Caller holds g_mutex.
void close_device() {
  if (g_device) SDL_CloseAudioDevice(g_device);
  g_device = 0;
  g_frequency = 0;
}

// Caller holds g_mutex. Opens the device for the frequency; the pending
// frames are kept.
void open_device(uint32_t frequency) {
  close_device();
  if (!g_sdl_ready) return;
  if (frequency < 1000 || frequency > 200000) return;  // not a playable rate
  SDL_AudioSpec want{};
  want.freq = int(frequency);
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = nullptr;
  SDL_AudioSpec have{};
  g_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!g_device) {
    if (!g_reported) std::fprintf(stderr, "Tarvane Audio: no sound device: %s\n", SDL_GetError());
    g_reported = true;
    return;
  }
  g_frequency = frequency;
  SDL_PauseAudioDevice(g_device, 0);
}

// Caller holds g_mutex.
void shut_down() {
  close_device();
  g_pending.clear();
  if (g_sdl_ready) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  g_sdl_ready = false;
  // The host's threads are not SDL's: free what SDL keeps for this one.
  SDL_TLSCleanup();
}

}  // namespace

extern "C" {

void GetDllInfo(PluginInfo* info) { describe_plugin(info, PLUGIN_TYPE_AUDIO, "Tarvane Audio (SDL)"); }

int32_t InitiateAudio(AudioInfo info) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_info = info;
  g_have_info = true;
  return 1;
}

void RomOpen(void) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_pending.clear();
  g_reported = false;
  if (!g_sdl_ready) {
    // The program handles SIGINT and SIGTERM itself (closing the ROM in
    // order); SDL must not take them over.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
      g_sdl_ready = true;
    } else {
      std::fprintf(stderr, "Tarvane Audio: no sound: %s\n", SDL_GetError());
      g_reported = true;
    }
  }
  if (g_have_info && g_info.ai_dacrate && *g_info.ai_dacrate)
    open_device(dac_frequency(g_system, *g_info.ai_dacrate));
}

void RomClosed(void) {
  std::lock_guard<std::mutex> lock(g_mutex);
  shut_down();
}

void CloseDLL(void) {
  std::lock_guard<std::mutex> lock(g_mutex);
  shut_down();
}

void AiDacrateChanged(int32_t system) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_system = system;
  if (!g_have_info || !g_info.ai_dacrate) return;
  const uint32_t frequency = dac_frequency(system, *g_info.ai_dacrate);
  if (frequency != g_frequency || !g_device) open_device(frequency);
}

void AiLenChanged(void) {
  if (!g_have_info || !g_info.ai_len || !g_info.ai_dram_addr) return;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    append_ai_buffer(g_info.rdram, *g_info.ai_dram_addr, *g_info.ai_len, g_pending);
    const size_t limit = frames_allowed(kPendingSeconds) * 2;
    if (g_pending.size() > limit)
      g_pending.erase(g_pending.begin(), g_pending.end() - std::ptrdiff_t(limit));
  }
  g_wake.notify_one();
}

// The sound thread's turn: moves pending frames to SDL as far as its queue
// allows. With wait set it first waits (at most 10 ms) for frames to move,
// so a sound thread calling it in a loop does not spin.
void AiUpdate(int32_t wait) {
  std::unique_lock<std::mutex> lock(g_mutex);
  if (wait)
    g_wake.wait_for(lock, std::chrono::milliseconds(10), [] { return !g_pending.empty(); });
  if (!g_device) {
    g_pending.clear();
    return;
  }
  const size_t queued_frames = SDL_GetQueuedAudioSize(g_device) / 4;
  const size_t room = frames_allowed(kQueuedSeconds) - std::min(queued_frames, frames_allowed(kQueuedSeconds));
  const size_t frames = std::min(room, g_pending.size() / 2);
  if (frames) {
    SDL_QueueAudio(g_device, g_pending.data(), Uint32(frames * 4));
    g_pending.erase(g_pending.begin(), g_pending.begin() + std::ptrdiff_t(frames * 2));
  }
  SDL_TLSCleanup();  // the sound thread may end after any call
  if (wait && frames == 0 && !g_pending.empty()) {
    // SDL's queue is full: give it time to play.
    lock.unlock();
    SDL_Delay(5);
  }
}

uint32_t AiReadLength(void) {
  std::lock_guard<std::mutex> lock(g_mutex);
  size_t frames = g_pending.size() / 2;
  if (g_device) frames += SDL_GetQueuedAudioSize(g_device) / 4;
  return uint32_t(std::min<size_t>(frames * 4, 0x3FFF8));
}

}  // extern "C"
