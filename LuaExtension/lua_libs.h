// The pieces every script state is given, and the helpers the libraries
// share. Library functions are C functions called by Lua: they check their
// arguments before any C++ object exists, keep C++ work in functions that
// return before a Lua error is raised, and never let an exception escape.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

// Globals: print, printx, tostringex (lua_print.cpp).
void open_print_functions(lua_State* L);
// Globals: AND, OR, XOR, NOT, SHIFT, BITS, MTC1, DMTC1, MFC1, DMFC1, CVT_D_L.
void open_bit_functions(lua_State* L);
// Libraries, opened in this order after the standard ones.
void open_emu_library(lua_State* L);
void open_memory_library(lua_State* L);
void open_input_library(lua_State* L);
void open_joypad_library(lua_State* L);
void open_savestate_library(lua_State* L);
// The memory library's breakpoint and trace logger functions, set into the
// table on the stack top (break_lib.cpp).
void open_break_functions(lua_State* L);
// Takes out every breakpoint of the script running in L and frees their
// references; the host calls it when the script stops, before lua_close.
void release_script_breakpoints(lua_State* L);

// Appends text to the console of the script running in L.
void script_console(lua_State* L, const char* text, size_t length);

// ---- Conversions ------------------------------------------------------------------
// A number truncated toward zero to a 64-bit integer; NaN gives 0 and values
// outside the range the host's indefinite integer (INT64_MIN), never UB.
inline int64_t truncate_to_i64(double d) {
  if (d != d) return 0;
  if (d >= 9223372036854775808.0 || d < -9223372036854775808.0) return INT64_MIN;
  return int64_t(d);
}
// The standard integer conversion of arguments read as integers: rounded
// to the nearest integer (halves to even), as the 32-bit integer store of
// the processor the scripts were written for does; NaN and values outside
// the 32-bit range give its indefinite integer (INT32_MIN), never UB.
inline int32_t standard_integer(double d) {
  if (!(d > -2147483649.0 && d < 2147483648.0)) return INT32_MIN;  // NaN too
  const double r = std::nearbyint(d);
  if (r < -2147483648.0 || r > 2147483647.0) return INT32_MIN;
  return int32_t(r);
}
inline int32_t check_integer(lua_State* L, int arg) { return standard_integer(luaL_checknumber(L, arg)); }
inline int32_t opt_integer(lua_State* L, int arg, int32_t def) {
  return lua_isnoneornil(L, arg) ? def : check_integer(L, arg);
}
// An address or integer argument: truncated, then its low 32 bits.
inline uint32_t check_u32(lua_State* L, int arg) {
  return uint32_t(uint64_t(truncate_to_i64(luaL_checknumber(L, arg))));
}
// Pushes {hi, lo} (two unsigned 32-bit numbers).
inline void push_hi_lo(lua_State* L, uint64_t v) {
  lua_createtable(L, 2, 0);
  lua_pushnumber(L, double(uint32_t(v >> 32)));
  lua_rawseti(L, -2, 1);
  lua_pushnumber(L, double(uint32_t(v)));
  lua_rawseti(L, -2, 2);
}
// Reads {hi, lo} at arg (a table; each element truncated to 32 bits, a
// missing one counting as 0).
inline uint64_t check_hi_lo(lua_State* L, int arg) {
  luaL_checktype(L, arg, LUA_TTABLE);
  lua_rawgeti(L, arg, 1);
  lua_rawgeti(L, arg, 2);
  const uint64_t hi = uint32_t(uint64_t(truncate_to_i64(lua_tonumber(L, -2))));
  const uint64_t lo = uint32_t(uint64_t(truncate_to_i64(lua_tonumber(L, -1))));
  lua_pop(L, 2);
  return hi << 32 | lo;
}
// Text of a console/log argument: a string as it is, a number with
// "%.14g"; null for any other value.
inline const char* text_argument(lua_State* L, int arg, size_t* length) {
  const int t = lua_type(L, arg);
  if (t != LUA_TSTRING && t != LUA_TNUMBER) return nullptr;
  return lua_tolstring(L, arg, length);  // numbers use LUA_NUMBER_FMT, "%.14g"
}
// ASCII letter case ignored.
inline bool same_text_ignoring_case(const char* a, const char* b) {
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
  for (; *a && *b; ++a, ++b)
    if (lower(*a) != lower(*b)) return false;
  return *a == *b;
}
template <class T, class F>
inline T bits_as(F f) {
  static_assert(sizeof(T) == sizeof(F));
  T t;
  std::memcpy(&t, &f, sizeof t);
  return t;
}
