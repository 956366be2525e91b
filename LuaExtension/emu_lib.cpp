// Library emu: console and log output, callbacks, counters, pause and speed,
// internal addresses, and emu.exit for batch runs.
#include <string>

#include "LuaExtension/lua_host.h"
#include "LuaExtension/lua_libs.h"
#include "LuaExtension/script_input.h"
#include "core/emu/emu_thread.h"
#include "core/emu/run_state.h"
#include "core/ui/ui_services.h"
#include "memory/ai/registers.h"
#include "memory/dp/registers.h"
#include "memory/memory.h"
#include "memory/mi/registers.h"
#include "memory/pi/registers.h"
#include "memory/ri/registers.h"
#include "memory/si/registers.h"
#include "memory/sp/registers.h"
#include "memory/vi/registers.h"
#include "movie/recorder.h"
#include "rom/rom_image.h"
#include "settings/settings.h"
#include "settings/speed.h"

namespace {

// A null from text_argument means there is no text: nothing is printed and the call still
// succeeds.
int l_console(lua_State* L) {
  size_t n = 0;
  if (const char* s = text_argument(L, 1, &n)) script_console(L, s, n);
  return 0;
}

// The C++ side of the text functions; false when it failed (no exception
// leaves it).
template <class F>
bool guarded(F f) noexcept {
  // Callers raise the Lua error after this returns, because luaL_error does not come back to its
  // caller: by then the strings made inside f are already destroyed.
  try {
    f();
    return true;
  } catch (...) {
    return false;
  }
}

int l_debugview(lua_State* L) {
  size_t n = 0;
  const char* s = text_argument(L, 1, &n);
  if (!s) return 0;
  const bool ok = guarded([s, n] {
    const std::string text(s, n);
    // The log takes the text when no debug_view service is installed.
    if (script_services.debug_view) script_services.debug_view(text);
    else log_line(LogLevel::Normal, text);
  });
  return ok ? 0 : luaL_error(L, "not enough memory");
}

int l_statusbar(lua_State* L) {
  size_t n = 0;
  const char* s = text_argument(L, 1, &n);
  if (!s) return 0;
  const bool ok = guarded([s, n] { ui().status_text(0, std::string(s, n)); });
  return ok ? 0 : luaL_error(L, "not enough memory");
}

// The letter selects the kind of callback. 'S' is also what gui.register passes and 'I' what
// joypad.register passes, so either spelling registers the same kind.
int l_atvi(lua_State* L) { return register_callback(L, 'V'); }
int l_atupdatescreen(lua_State* L) { return register_callback(L, 'S'); }
int l_atinput(lua_State* L) { return register_callback(L, 'I'); }
int l_atstop(lua_State* L) { return register_callback(L, 'T'); }
int l_atwindowmessage(lua_State* L) { return register_callback(L, 'M'); }

int l_framecount(lua_State* L) {
  lua_pushnumber(L, movie_frame_counter());
  return 1;
}

int l_samplecount(lua_State* L) {
  lua_pushnumber(L, movie_sample_cursor());
  return 1;
}

int l_inputcount(lua_State* L) {
  lua_pushnumber(L, double(script_input_count));
  return 1;
}

bool paused() { return run_state.emulation_paused.load(std::memory_order_acquire) != 0; }

// No argument, nil or false: pause as the Pause command does (the
// emulation thread parks at its next interrupt, where the script queue is
// still served). Anything else: resume a paused run; the toolbar's pause
// and play buttons follow either way.
int l_pause(lua_State* L) {
  // Lua counts the number 0 as true, so emu.pause(0) resumes, while emu.pause() and
  // emu.pause(false) pause.
  const bool run = lua_toboolean(L, 1) != 0;
  const bool ok = guarded([run] {
    if (!run) {
      pause_emulation(0);
    } else if (paused() && run_state.emulation_running.load(std::memory_order_acquire)) {
      resume_emulation(0);
    } else if (shell_hooks.toolbar) {
      // Nothing to resume here: the run is not paused, or it is paused with no emulation running.
      // The run state stays as it is and the toolbar is told the current one.
      shell_hooks.toolbar(!paused(), paused());
    }
  });
  return ok ? 0 : luaL_error(L, "not enough memory");
}

int l_getpause(lua_State* L) {
  lua_pushboolean(L, paused());
  return 1;
}

int l_getspeed(lua_State* L) {
  lua_pushnumber(L, settings.fps_modifier.get());
  return 1;
}

int l_speed(lua_State* L) {
  const int percent = int(luaL_checkinteger(L, 1));
  settings.fps_modifier = percent;
  // Follows the store, so the update comes with the new percentage in place. With a null
  // rom_header the test stops early and passes false, as for a standard other than PAL.
  update_frame_period(rom_header && video_standard(header_country_letter(rom_header)) == VideoStandard::Pal);
  return 0;
}

int l_speedmode(lua_State* L) {
  const char* mode = luaL_checkstring(L, 1);
  // Another word changes nothing and raises no error.
  if (same_text_ignoring_case(mode, "normal")) run_state.script_speed_max.store(0);
  else if (same_text_ignoring_case(mode, "maximum")) run_state.script_speed_max.store(1);
  return 0;
}

// where is a function, not a stored address, so the location is looked up when a script asks for
// it.
struct Area {
  const char* name;
  const void* (*where)();
};
// rdram, SP_DMEM and PIF_RAM go without & because they already convert to a pointer to their data;
// the register entries give the address of the object itself.
const Area kAreas[] = {
    {"rdram", [] { return static_cast<const void*>(rdram); }},
    {"rdram_register", [] { return static_cast<const void*>(&rdram_register); }},
    {"MI_register", [] { return static_cast<const void*>(&MI_register); }},
    {"pi_register", [] { return static_cast<const void*>(&pi_register); }},
    {"sp_register", [] { return static_cast<const void*>(&sp_register); }},
    {"rsp_register", [] { return static_cast<const void*>(&rsp_register); }},
    {"si_register", [] { return static_cast<const void*>(&si_register); }},
    {"vi_register", [] { return static_cast<const void*>(&vi_register); }},
    {"ri_register", [] { return static_cast<const void*>(&ri_register); }},
    {"ai_register", [] { return static_cast<const void*>(&ai_register); }},
    {"dpc_register", [] { return static_cast<const void*>(&dpc_register); }},
    {"dps_register", [] { return static_cast<const void*>(&dps_register); }},
    {"SP_DMEM", [] { return static_cast<const void*>(SP_DMEM); }},
    {"PIF_RAM", [] { return static_cast<const void*>(PIF_RAM); }},
};

// An unknown name returns no value, which a script sees as nil. The address travels as a Lua
// number; as a double it is exact for integers up to 2^53.
int l_getaddress(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  for (const Area& a : kAreas)
    if (same_text_ignoring_case(name, a.name)) {
      lua_pushnumber(L, double(reinterpret_cast<uintptr_t>(a.where())));
      return 1;
    }
  return 0;
}

// emu.exit([code]): the ROM closes the normal way and a batch run exits
// with the code once the close is complete.
int l_exit(lua_State* L) {
  const lua_Integer code = luaL_optinteger(L, 1, 0);
  // Checked as lua_Integer, before the narrowing to int, so a large value cannot wrap into the
  // range: 255 passes, 256 raises.
  if (code < 0 || code > 255) return luaL_error(L, "exit code: 0-255");
  const bool ok = guarded([code] {
    // With no exit service the code goes unused and a running ROM is just closed.
    if (script_services.exit) script_services.exit(int(code));
    else if (rom_running()) stop_and_close_rom();
  });
  return ok ? 0 : luaL_error(L, "not enough memory");
}

// luaL_register reads up to the null pair, so new entries go above it.
const luaL_Reg kFunctions[] = {
    {"console", l_console},
    {"debugview", l_debugview},
    {"statusbar", l_statusbar},
    {"atvi", l_atvi},
    {"atupdatescreen", l_atupdatescreen},
    {"atinput", l_atinput},
    {"atstop", l_atstop},
    {"atwindowmessage", l_atwindowmessage},
    {"framecount", l_framecount},
    {"samplecount", l_samplecount},
    {"inputcount", l_inputcount},
    {"pause", l_pause},
    {"getpause", l_getpause},
    {"getspeed", l_getspeed},
    {"speed", l_speed},
    {"speedmode", l_speedmode},
    {"getaddress", l_getaddress},
    {"exit", l_exit},
    {nullptr, nullptr},
};

}  // namespace

void open_emu_library(lua_State* L) {
  luaL_register(L, "emu", kFunctions);
  // luaL_register leaves the library table on the stack; the pop restores the stack height.
  lua_pop(L, 1);
}
