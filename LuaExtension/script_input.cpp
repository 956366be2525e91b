/*
 * Routes controller reads through the scripts. Whichever hook delivers a word, script_input
 * publishes it, runs the callbacks and may swap in a pending override. Installing keeps a PIF
 * input hook that is already set.
 */
#include "LuaExtension/script_input.h"

#include "LuaExtension/lua_host.h"
#include "memory/pif/pif.h"
#include "movie/recorder.h"
#include "plugins/plugin_host.h"

uint32_t script_last_input[4] = {};
ControllerOverride script_override[4];
uint64_t script_input_count = 0;
int script_current_controller = 0;

void script_input(int port, uint32_t* word) {
  const bool controller = port >= 0 && port < 4;
  if (controller) script_last_input[port] = *word;
  script_current_controller = port;
  lua_call_input_callbacks(port);
  ++script_input_count;
  lua_host_work();
  // Tested after the callbacks and the host's work, so an override set by either applies to this
  // same read; clearing pending makes it serve once.
  if (controller && script_override[port].pending) {
    *word = script_override[port].word;
    script_last_input[port] = *word;
    script_override[port].pending = false;
  }
}

namespace {

// Button reads without a movie recorder: the plug-in's word, then the
// scripts.
void buttons_hook(int port, uint32_t* keys) {
  input_plugin.GetKeys(port, keys);
  script_input(port, keys);
}

// A raw-data controller's reply bytes are the button word, low byte first.
void raw_hook(int port, uint8_t* reply) {
  uint32_t word = uint32_t(reply[0]) | uint32_t(reply[1]) << 8 | uint32_t(reply[2]) << 16 |
                  uint32_t(reply[3]) << 24;
  script_input(port, &word);
  // Written back even when unchanged, which is how an override reaches the reply.
  for (int b = 0; b < 4; ++b) reply[b] = uint8_t(word >> (8 * b));
}

}  // namespace

void install_script_input() {
  movie_services.script_input = script_input;
  pif_raw_input_hook = raw_hook;
  if (!pif_input_hook) pif_input_hook = buttons_hook;
}
