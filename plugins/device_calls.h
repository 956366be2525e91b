// Points the device code's plug-in calls (memory/plugin_calls.h) at the
// entries bound last. Kept apart from plugin_host.cpp because that header
// declares its own copy of the controller record.
#pragma once
#include <cstdint>

struct DeviceCallTargets {
  void (*vi_status_changed)();
  void (*vi_width_changed)();
  void (*process_rdp_list)();
  uint32_t (*do_rsp_cycles)(uint32_t);
  void (*ai_len_changed)();
  void (*ai_dacrate_changed)(int);
  void (*get_keys)(int, uint32_t*);
  void (*controller_command)(int, uint8_t*);
  void (*read_controller)(int, uint8_t*);
};

void point_device_calls(const DeviceCallTargets& targets);
