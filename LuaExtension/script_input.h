// The scripts' view of the controller reads: the last input of each
// controller, the joypad.set overrides and the count of reads.
#pragma once
#include <cstdint>

struct ControllerOverride {
  uint32_t word = 0;     // kept between calls of joypad.set
  bool pending = false;  // used by the next read of the controller
};

// Per controller (index 0-3). Emulation thread.
extern uint32_t script_last_input[4];
extern ControllerOverride script_override[4];
// Controller reads handled by the scripting input path since the start.
extern uint64_t script_input_count;
// The controller of the read going on now (0-3).
extern int script_current_controller;

// One read of controller `port`: the word becomes its last input, the
// scripts' input callbacks run with the port, the count grows, the host
// does its queued work, and a pending override replaces the word (and the
// last input). The movie recorder calls it for every read it handles; the
// raw-data path through the reply bytes.
void script_input(int port, uint32_t* word);

// The "I" callbacks with the controller index.
void lua_call_input_callbacks(int port);

// Hooks script_input into the controller reads: the raw-data path, the
// movie recorder's reads, and the PIF's input hook while no recorder has
// taken it.
void install_script_input();
