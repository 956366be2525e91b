// The plug-in entry points the device code calls, and the controller
// records shared with the input plug-in. The plug-in host replaces the
// pointers when it binds the plug-ins; until then each does nothing
// (DoRspCycles returns its argument).
#pragma once
#include <cstdint>

// One controller port as the input plug-in describes it.
struct ControllerRecord {
  int32_t present;
  int32_t raw_data;  // the plug-in handles the controller protocol itself
  int32_t pak;       // 1 none, 2 controller pak, 3 rumble pak, 5 raw
};
enum : int32_t { PAK_NONE = 1, PAK_MEMPAK = 2, PAK_RUMBLE = 3, PAK_RAW = 5 };

extern ControllerRecord controllers[4];

// Graphics.
extern void (*gfx_vi_status_changed)();
extern void (*gfx_vi_width_changed)();
extern void (*gfx_process_rdp_list)();
// RSP.
extern uint32_t (*rsp_do_cycles)(uint32_t cycles);
// Audio (called through the capture hooks of memory/ai/ai.h).
extern void (*audio_len_changed)();
extern void (*audio_dacrate_changed)(int system);
// Input.
extern void (*input_get_keys)(int controller, uint32_t* keys);
extern void (*input_controller_command)(int channel, uint8_t* command);
extern void (*input_read_controller)(int channel, uint8_t* command);
