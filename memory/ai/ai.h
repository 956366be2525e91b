// Audio interface: buffer timing and the hooks towards capture and sound.
#pragma once
#include <cstdint>

enum : uint32_t { AI_STATUS_BUSY = 0x40000000, AI_STATUS_FULL = 0x80000000 };

// Capture hooks, called for every LEN write and every DACRATE change (with
// 0 NTSC, 1 PAL). Null calls the audio plug-in directly.
extern void (*ai_len_changed_hook)();
extern void (*ai_dacrate_changed_hook)(int system);

// Video standard of the running ROM by its header's country letter, as
// the audio plug-in's system value: 0 NTSC, 1 PAL, -1 any other letter or
// no ROM.
int rom_audio_system();
