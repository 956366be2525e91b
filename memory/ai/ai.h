// Audio interface: buffer timing and the hooks towards capture and sound.
#pragma once
#include <cstdint>
#include <optional>

enum : uint32_t { AI_STATUS_BUSY = 0x40000000, AI_STATUS_FULL = 0x80000000 };

// Capture hooks, called for every LEN write and every DACRATE change (with
// 0 NTSC, 1 PAL). Null calls the audio plug-in directly.
extern void (*ai_len_changed_hook)();
extern void (*ai_dacrate_changed_hook)(int system);

// The DAC's sample rate for a system value (0 NTSC, 1 PAL, 2 MPAL): its
// clock divided by DACRATE + 1, taken in 64 bits (a DACRATE of 0xFFFFFFFF
// gives 0 rather than a division by zero). nullopt for other systems.
std::optional<uint32_t> ai_dac_frequency(int system);

// Video standard of the running ROM by its header's country letter, as
// the audio plug-in's system value: 0 NTSC, 1 PAL, -1 any other letter or
// no ROM.
int rom_audio_system();
