// Global 32-bit bit arithmetic and floating-point bit patterns.
#include "LuaExtension/lua_libs.h"

namespace {

// A double holds every 32-bit unsigned value exactly, so results are not rounded and are never
// negative.
int push_u32(lua_State* L, uint32_t v) {
  lua_pushnumber(L, double(v));
  return 1;
}

int l_and(lua_State* L) { return push_u32(L, check_u32(L, 1) & check_u32(L, 2)); }
int l_or(lua_State* L) { return push_u32(L, check_u32(L, 1) | check_u32(L, 2)); }
int l_xor(lua_State* L) { return push_u32(L, check_u32(L, 1) ^ check_u32(L, 2)); }
// NOT of 0 is 4294967295, not -1, because the complement is taken in unsigned 32 bits.
int l_not(lua_State* L) { return push_u32(L, ~check_u32(L, 1)); }

// n >= 0: logical right shift by n mod 32; n < 0: left shift by -n mod 32.
int l_shift(lua_State* L) {
  const uint32_t x = check_u32(L, 1);
  const int64_t n = int64_t(luaL_checkinteger(L, 2));
  if (n >= 0) return push_u32(L, x >> (n & 31));
  // Negating in unsigned arithmetic stays defined even for the smallest int64_t; n = -4 shifts
  // left by 4.
  return push_u32(L, x << ((uint64_t(0) - uint64_t(n)) & 31));
}

// (x >> s mod 32) & ((1 << n mod 32) - 1): n = 32 gives 0.
int l_bits(lua_State* L) {
  const uint32_t x = check_u32(L, 1);
  const uint32_t s = check_u32(L, 2) & 31;
  const uint32_t n = check_u32(L, 3) & 31;
  // x = 0x1234, s = 4, n = 8 gives 0x123 & 0xFF = 0x23.
  return push_u32(L, (x >> s) & ((uint32_t(1) << n) - 1));
}

int l_mtc1(lua_State* L) {
  lua_pushnumber(L, double(bits_as<float>(check_u32(L, 1))));
  return 1;
}

int l_dmtc1(lua_State* L) {
  lua_pushnumber(L, bits_as<double>(check_hi_lo(L, 1)));
  return 1;
}

// Narrowing to float comes first and may round; 1.0 gives 0x3F800000.
int l_mfc1(lua_State* L) { return push_u32(L, bits_as<uint32_t>(float(luaL_checknumber(L, 1)))); }

int l_dmfc1(lua_State* L) {
  push_hi_lo(L, bits_as<uint64_t>(double(luaL_checknumber(L, 1))));
  return 1;
}

int l_cvt_d_l(lua_State* L) {
  // The cast reads the 64 bits as signed; magnitudes above 2^53 may round in the double.
  lua_pushnumber(L, double(int64_t(check_hi_lo(L, 1))));
  return 1;
}

const luaL_Reg kFunctions[] = {
    {"AND", l_and},   {"OR", l_or},       {"XOR", l_xor},     {"NOT", l_not},
    {"SHIFT", l_shift}, {"BITS", l_bits}, {"MTC1", l_mtc1},   {"DMTC1", l_dmtc1},
    {"MFC1", l_mfc1}, {"DMFC1", l_dmfc1}, {"CVT_D_L", l_cvt_d_l},
};

}  // namespace

void open_bit_functions(lua_State* L) {
  // The range loop takes its length from the array, so kFunctions has no null end entry.
  for (const luaL_Reg& r : kFunctions) lua_register(L, r.name, r.func);
}
