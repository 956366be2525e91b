/*
 * Gives every plug-in pointer a do-nothing stub of the same signature as its starting value, so
 * device code can call through it without a null test before any plug-in is bound.
 */
#include "memory/plugin_calls.h"

namespace {
void nothing() {}
uint32_t cycles_back(uint32_t cycles) { return cycles; }
void nothing_system(int) {}
void no_keys(int, uint32_t*) {}
void no_command(int, uint8_t*) {}
}  // namespace


void (*gfx_vi_status_changed)() = nothing;
void (*gfx_vi_width_changed)() = nothing;
void (*gfx_process_rdp_list)() = nothing;
uint32_t (*rsp_do_cycles)(uint32_t) = cycles_back;
void (*audio_len_changed)() = nothing;
void (*audio_dacrate_changed)(int) = nothing_system;
void (*input_get_keys)(int, uint32_t*) = no_keys;
void (*input_controller_command)(int, uint8_t*) = no_command;
void (*input_read_controller)(int, uint8_t*) = no_command;
