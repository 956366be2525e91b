// Libraries input (the host's keyboard and mouse) and joypad (the emulated
// controllers' last input and the overrides of the next read).
#include <cstdio>

#include "LuaExtension/lua_host.h"
#include "LuaExtension/lua_libs.h"
#include "LuaExtension/script_input.h"

namespace {

// ---- input ----------------------------------------------------------------------
struct KeyName {
  int code;
  const char* name;
};
const KeyName kKeys[] = {
    {1, "leftclick"}, {2, "rightclick"}, {4, "middleclick"}, {8, "backspace"}, {9, "tab"},
    {13, "enter"}, {16, "shift"}, {17, "control"}, {18, "alt"}, {19, "pause"}, {20, "capslock"},
    {27, "escape"}, {32, "space"}, {33, "pageup"}, {34, "pagedown"}, {35, "end"}, {36, "home"},
    {37, "left"}, {38, "up"}, {39, "right"}, {40, "down"}, {45, "insert"}, {46, "delete"},
    {106, "numpad*"}, {107, "numpad+"}, {109, "numpad-"}, {110, "numpad."}, {111, "numpad/"},
    {144, "numlock"}, {145, "scrolllock"}, {186, "semicolon"}, {187, "plus"}, {188, "comma"},
    {189, "minus"}, {190, "period"}, {191, "slash"}, {192, "tilde"}, {219, "leftbracket"},
    {220, "backslash"}, {221, "rightbracket"}, {222, "quote"},
};

// Digits 0-9 at 48-57, letters A-Z at 65-90, numpad0-9 at 96-105, F1-F24 at
// 112-135; the rest from the table. Null for codes without a name.
const char* key_name(int code, char* buf, size_t size) {
  if (code >= 48 && code <= 57) std::snprintf(buf, size, "%c", char(code));
  else if (code >= 65 && code <= 90) std::snprintf(buf, size, "%c", char(code));
  else if (code >= 96 && code <= 105) std::snprintf(buf, size, "numpad%d", code - 96);
  else if (code >= 112 && code <= 135) std::snprintf(buf, size, "F%d", code - 111);
  else {
    for (const KeyName& k : kKeys)
      if (k.code == code) return k.name;
    return nullptr;
  }
  return buf;
}

// Takes the host's state in a function of its own: the copy is a plain
// record, so no C++ object is alive while the table is built.
bool read_host_input(HostInputState& out) noexcept {
  try {
    out = script_services.host_input ? script_services.host_input() : HostInputState{};
    return true;
  } catch (...) {
    return false;
  }
}

int l_get(lua_State* L) {
  HostInputState state;
  if (!read_host_input(state)) return luaL_error(L, "input.get: the key state is not available");
  lua_newtable(L);
  char buf[16];
  for (int code = 0; code < 256; ++code) {
    if (!state.down[code]) continue;
    const char* name = key_name(code, buf, sizeof buf);
    if (!name) continue;
    lua_pushboolean(L, 1);
    lua_setfield(L, -2, name);
  }
  lua_pushnumber(L, state.mouse_x);
  lua_setfield(L, -2, "xmouse");
  lua_pushnumber(L, state.mouse_y);
  lua_setfield(L, -2, "ymouse");
  return 1;
}

// The keys of a whose value in b is nil (a nil a counts as empty).
int l_diff(lua_State* L) {
  luaL_checktype(L, 2, LUA_TTABLE);
  lua_newtable(L);
  const int result = lua_gettop(L);
  if (lua_isnil(L, 1)) return 1;
  luaL_checktype(L, 1, LUA_TTABLE);
  lua_pushnil(L);
  while (lua_next(L, 1) != 0) {
    lua_pop(L, 1);
    lua_pushvalue(L, -1);
    lua_gettable(L, 2);
    const bool absent = lua_isnil(L, -1);
    lua_pop(L, 1);
    if (absent) {
      lua_pushvalue(L, -1);
      lua_pushboolean(L, 1);
      lua_settable(L, result);
    }
  }
  return 1;
}

// ---- joypad ---------------------------------------------------------------------
const char* const kButtons[14] = {"right", "left", "down", "up", "start", "Z", "B",
                                  "A", "Cright", "Cleft", "Cdown", "Cup", "R", "L"};

int l_joypad_get(lua_State* L) {
  const lua_Integer port = lua_isnoneornil(L, 1) ? 1 : luaL_checkinteger(L, 1);
  if (port < 1 || port > 4) return luaL_error(L, "port: 1-4");
  const uint32_t w = script_last_input[port - 1];
  lua_createtable(L, 0, 16);
  for (int b = 0; b < 14; ++b) {
    lua_pushboolean(L, (w >> b) & 1);
    lua_setfield(L, -2, kButtons[b]);
  }
  lua_pushnumber(L, int8_t(w >> 24));
  lua_setfield(L, -2, "Y");
  lua_pushnumber(L, int8_t(w >> 16));
  lua_setfield(L, -2, "X");
  return 1;
}

int l_joypad_set(lua_State* L) {
  lua_Integer port = 1;
  int buttons = 1;
  if (!lua_istable(L, 1)) {
    port = luaL_checkinteger(L, 1);
    buttons = 2;
  }
  if (port < 1 || port > 4) return luaL_error(L, "control: 1-4");
  luaL_checktype(L, buttons, LUA_TTABLE);
  ControllerOverride& o = script_override[port - 1];
  uint32_t w = o.word & 0xC000u;  // bits 14-15 keep their value
  for (int b = 0; b < 14; ++b) {
    lua_getfield(L, buttons, kButtons[b]);
    if (lua_toboolean(L, -1)) w |= 1u << b;
    lua_pop(L, 1);
  }
  // The stick axes by the standard integer conversion (rounded; any
  // number, however large, gives a defined result).
  lua_getfield(L, buttons, "Y");
  w |= uint32_t(uint8_t(standard_integer(lua_tonumber(L, -1)))) << 24;
  lua_getfield(L, buttons, "X");
  w |= uint32_t(uint8_t(standard_integer(lua_tonumber(L, -1)))) << 16;
  lua_pop(L, 2);
  o.word = w;
  o.pending = true;
  lua_pushvalue(L, buttons);
  return 1;
}

int l_joypad_register(lua_State* L) { return register_callback(L, 'I'); }

int l_joypad_count(lua_State* L) {
  lua_pushnumber(L, double(script_input_count));
  return 1;
}

const luaL_Reg kInput[] = {{"get", l_get}, {"diff", l_diff}, {nullptr, nullptr}};
const luaL_Reg kJoypad[] = {{"get", l_joypad_get},
                            {"set", l_joypad_set},
                            {"register", l_joypad_register},
                            {"count", l_joypad_count},
                            {nullptr, nullptr}};

}  // namespace

void open_input_library(lua_State* L) {
  luaL_register(L, "input", kInput);
  lua_pop(L, 1);
}

void open_joypad_library(lua_State* L) {
  luaL_register(L, "joypad", kJoypad);
  lua_pop(L, 1);
}
