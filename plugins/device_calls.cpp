/*
 * Copies each entry of the given table into the matching global that device code calls through.
 * Calling it again replaces the whole set, null entries included.
 */
#include "plugins/device_calls.h"

#include "memory/plugin_calls.h"

void point_device_calls(const DeviceCallTargets& t) {
  gfx_vi_status_changed = t.vi_status_changed;
  gfx_vi_width_changed = t.vi_width_changed;
  gfx_process_rdp_list = t.process_rdp_list;
  rsp_do_cycles = t.do_rsp_cycles;
  audio_len_changed = t.ai_len_changed;
  audio_dacrate_changed = t.ai_dacrate_changed;
  input_get_keys = t.get_keys;
  input_controller_command = t.controller_command;
  input_read_controller = t.read_controller;
}
