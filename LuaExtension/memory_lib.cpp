// Library memory: direct reads and writes of the RDRAM image, the
// processor registers, the core in use and code rebuilding (the breakpoint
// and trace logger functions are break_lib.cpp's).
//
// An address uses its low 23 bits as the offset into RDRAM (every address
// mirrors into it). Bytes are at offset ^ 3 and halfwords at offset ^ 2 so
// they read in the console's byte order; words and doublewords use the
// offset as it is. Each host byte an access touches wraps into RDRAM, so
// no access reaches past its end.
#include <cmath>
#include <cstdio>

#include "LuaExtension/breakpoints.h"
#include "LuaExtension/lua_libs.h"
#include "core/emu/run_state.h"
#include "core/r4300/state.h"
#include "memory/memory.h"
#include "recompiler/blocks.h"

namespace {

constexpr uint32_t kOffsetMask = kRdramSize - 1;

uint8_t* rdram_bytes() { return reinterpret_cast<uint8_t*>(rdram); }

// Host-order bytes at offset o, each wrapped into RDRAM, as a number.
uint32_t host_read(uint32_t o, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | rdram_bytes()[(o + uint32_t(i)) & kOffsetMask];
  return v;
}
void host_write(uint32_t o, int n, uint32_t v) {
  for (int i = 0; i < n; ++i) rdram_bytes()[(o + uint32_t(i)) & kOffsetMask] = uint8_t(v >> (8 * i));
}

uint32_t offset_of(uint32_t address) { return address & kOffsetMask; }

uint32_t read8(uint32_t a) { return host_read(offset_of(a) ^ 3, 1); }
uint32_t read16(uint32_t a) { return host_read(offset_of(a) ^ 2, 2); }
uint32_t read32(uint32_t a) { return host_read(offset_of(a), 4); }
uint64_t read64(uint32_t a) { return uint64_t(read32(a)) << 32 | read32(a + 4); }
void write8(uint32_t a, uint32_t v) { host_write(offset_of(a) ^ 3, 1, v); }
void write16(uint32_t a, uint32_t v) { host_write(offset_of(a) ^ 2, 2, v); }
void write32(uint32_t a, uint32_t v) { host_write(offset_of(a), 4, v); }
void write64(uint32_t a, uint64_t v) {
  write32(a, uint32_t(v >> 32));
  write32(a + 4, uint32_t(v));
}

int push(lua_State* L, double v) {
  lua_pushnumber(L, v);
  return 1;
}

int l_readbyte(lua_State* L) { return push(L, read8(check_u32(L, 1))); }
int l_readbytesigned(lua_State* L) { return push(L, int8_t(read8(check_u32(L, 1)))); }
int l_readword(lua_State* L) { return push(L, read16(check_u32(L, 1))); }
int l_readwordsigned(lua_State* L) { return push(L, int16_t(read16(check_u32(L, 1)))); }
int l_readdword(lua_State* L) { return push(L, read32(check_u32(L, 1))); }
int l_readdwordsigned(lua_State* L) { return push(L, int32_t(read32(check_u32(L, 1)))); }
int l_readqword(lua_State* L) {
  push_hi_lo(L, read64(check_u32(L, 1)));
  return 1;
}
int l_readfloat(lua_State* L) { return push(L, bits_as<float>(read32(check_u32(L, 1)))); }
int l_readdouble(lua_State* L) { return push(L, bits_as<double>(read64(check_u32(L, 1)))); }

int l_readsize(lua_State* L) {
  const uint32_t a = check_u32(L, 1);
  switch (luaL_checkinteger(L, 2)) {
    case 1: return push(L, read8(a));
    case 2: return push(L, read16(a));
    case 4: return push(L, read32(a));
    case 8: push_hi_lo(L, read64(a)); return 1;
    default: return luaL_error(L, "size: 1,2,4,8");
  }
}

// Range reads: n with its top bit set, l elements of `size` bytes from
// offset n - 0x80000000. The whole range lies inside RDRAM, checked in
// 64-bit arithmetic.
int read_range(lua_State* L, int size) {
  const uint32_t n = check_u32(L, 1) | 0x80000000u;
  const int64_t l = truncate_to_i64(luaL_checknumber(L, 2));
  if (l < 0 || l > int64_t(kRdramSize) || uint64_t(n) + uint64_t(l) * uint64_t(size) > 0x80800000u)
    return luaL_error(L, "range: 0x80000000 <= n + l < 0x80800000");
  lua_createtable(L, int(l), 0);
  for (int64_t i = 0; i < l; ++i) {
    const uint32_t a = n + uint32_t(i) * uint32_t(size);
    lua_pushnumber(L, size == 1 ? read8(a) : size == 2 ? read16(a) : read32(a));
    lua_rawseti(L, -2, int(i + 1));
  }
  return 1;
}
int l_loadbytes(lua_State* L) { return read_range(L, 1); }
int l_loadhalfs(lua_State* L) { return read_range(L, 2); }
int l_loadwords(lua_State* L) { return read_range(L, 4); }

int l_writebyte(lua_State* L) {
  write8(check_u32(L, 1), check_u32(L, 2));
  return 0;
}
int l_writeword(lua_State* L) {
  write16(check_u32(L, 1), check_u32(L, 2));
  return 0;
}
int l_writedword(lua_State* L) {
  write32(check_u32(L, 1), check_u32(L, 2));
  return 0;
}
int l_writeqword(lua_State* L) {
  write64(check_u32(L, 1), check_hi_lo(L, 2));
  return 0;
}
int l_writefloat(lua_State* L) {
  write32(check_u32(L, 1), bits_as<uint32_t>(float(lua_tonumber(L, 2))));
  return 0;
}
int l_writedouble(lua_State* L) {
  write64(check_u32(L, 1), bits_as<uint64_t>(double(lua_tonumber(L, 2))));
  return 0;
}
int l_writesize(lua_State* L) {
  const uint32_t a = check_u32(L, 1);
  switch (luaL_checkinteger(L, 2)) {
    case 1: write8(a, uint32_t(int32_t(luaL_checkinteger(L, 3)))); return 0;
    case 2: write16(a, uint32_t(int32_t(luaL_checkinteger(L, 3)))); return 0;
    case 4: write32(a, check_u32(L, 3)); return 0;
    case 8: write64(a, check_hi_lo(L, 3)); return 0;
    default: return luaL_error(L, "size: 1,2,4,8");
  }
}

// ---- Registers ------------------------------------------------------------------
constexpr int kCop0First = 32, kHi = 64, kLo = 65, kFcr0 = 66, kFcr31 = 67, kPc = 68,
              kBreakValue = 69, kWriteBreakValue = 70, kFpuFirst = 71, kLastRegister = 102;

const char* const kRegisterNames[kFpuFirst] = {
    "r0", "at", "v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2", "t3", "t4", "t5", "t6", "t7",
    "s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "t8", "t9", "k0", "k1", "gp", "sp", "s8", "ra",
    "index", "random", "entrylo0", "entrylo1", "context", "pagemask", "wired", "reserved7",
    "badvaddr", "count", "entryhi", "compare", "status", "cause", "epc", "previd", "config",
    "lladdr", "watchlo", "watchhi", "xcontext", "reserved21", "reserved22", "reserved23",
    "reserved24", "reserved25", "perr", "cacheerr", "taglo", "taghi", "errorepc", "reserved31",
    "hi", "lo", "fcr0", "fcr31", "pc", "break_value", "writebreak_value",
};

// The register number of a name; -1 when unknown. A name starting with
// "f" that is none of the names is "f" and a decimal number 0-31.
int register_by_name(const char* name) {
  for (int i = 0; i < kFpuFirst; ++i)
    if (same_text_ignoring_case(name, kRegisterNames[i])) return i;
  if (name[0] != 'f' && name[0] != 'F') return -1;
  if (!name[1]) return -1;
  int n = 0;
  for (const char* p = name + 1; *p; ++p) {
    if (*p < '0' || *p > '9' || n > 31) return -1;
    n = n * 10 + (*p - '0');
  }
  return n <= 31 ? kFpuFirst + n : -1;
}

int check_register(lua_State* L) {
  int r = -1;
  if (lua_type(L, 1) == LUA_TNUMBER) r = int(lua_tointeger(L, 1));
  else if (lua_type(L, 1) == LUA_TSTRING) r = register_by_name(lua_tostring(L, 1));
  if (r < 0 || r > kLastRegister) luaL_error(L, "unknown register");
  return r;
}

int check_size(lua_State* L, int arg) {
  const lua_Integer size = luaL_checkinteger(L, arg);
  if (size < 0 || size > 64) luaL_error(L, "size 0 - 64");
  return int(size);
}

uint64_t size_mask(int size) { return size >= 64 ? ~uint64_t(0) : (uint64_t(1) << size) - 1; }

[[noreturn]] void core_error(lua_State* L) {
  luaL_error(L, kBreakCoreRefusal, "(get PC)");
  __builtin_unreachable();
}

// The 64-bit storage a plain register names, with the bits it has.
struct Plain {
  uint64_t value;
  int width;
};

// Reads a register other than the FPU registers; raises its errors.
Plain read_plain(lua_State* L, int r) {
  if (r < kCop0First) return {uint64_t(r4300.gpr[r]), 64};
  if (r < kHi) return {r4300.cop0[r - kCop0First], 32};
  switch (r) {
    case kHi: return {uint64_t(r4300.hi), 64};
    case kLo: return {uint64_t(r4300.lo), 64};
    case kFcr0: return {r4300.fcr0, 32};
    case kFcr31: return {r4300.fcr31, 32};
    case kPc:
      if (recompiler_mode) core_error(L);
      return {pure_interpreter ? r4300.interp_addr : (r4300.PC ? r4300.PC->addr : 0), 32};
    case kBreakValue: {
      uint64_t v = 0;
      if (!break_value_get(&v)) luaL_error(L, "break_value");
      return {v, 64};
    }
    default: {  // kWriteBreakValue
      uint64_t v = 0;
      uint32_t size = 0;
      if (!writebreak_value_get(&v, &size)) luaL_error(L, "writebreak_value");
      return {v, int(size * 8)};
    }
  }
}

void write_plain(lua_State* L, int r, uint64_t v) {
  if (r < kCop0First) {
    if (r != 0) r4300.gpr[r] = int64_t(v);  // GPR 0 stays 0, as the cores rely on
    return;
  }
  if (r < kHi) {
    r4300.cop0[r - kCop0First] = uint32_t(v);
    return;
  }
  switch (r) {
    case kHi: r4300.hi = int64_t(v); return;
    case kLo: r4300.lo = int64_t(v); return;
    case kFcr0: r4300.fcr0 = uint32_t(v); return;
    case kFcr31: r4300.fcr31 = uint32_t(v); return;
    case kPc:
      // A block core's record addresses are decoded state: only the pure
      // interpreter's fetch address can be set.
      if (!pure_interpreter) core_error(L);
      r4300.interp_addr = uint32_t(v);
      return;
    case kBreakValue:
      if (!break_value_set(v)) luaL_error(L, "break_value");
      return;
    default:
      if (!writebreak_value_set(v)) luaL_error(L, "writebreak_value");
      return;
  }
}

int check_fpu_size(lua_State* L, int size) {
  if (size != 32 && size != 64) luaL_error(L, "get cop1 register size must be 32 or 64");
  return size;
}

int l_getreg(lua_State* L) {
  const int r = check_register(L);
  int size = lua_gettop(L) == 2 ? check_size(L, 2) : 32;
  if (r >= kFpuFirst) {
    const int f = r - kFpuFirst;
    if (check_fpu_size(L, size) == 32) {
      float s;
      std::memcpy(&s, r4300.fpr_s[f], 4);
      lua_pushnumber(L, double(s));
    } else {
      double d;
      std::memcpy(&d, r4300.fpr_d[f], 8);
      lua_pushnumber(L, d);
    }
    return 1;
  }
  if (r == kFcr0 || r == kFcr31) size = size > 32 ? 32 : size;
  const Plain p = read_plain(L, r);
  const uint64_t v = p.value & size_mask(size);
  if (size > 32) push_hi_lo(L, v);
  else lua_pushnumber(L, double(uint32_t(v)));
  return 1;
}

int l_setreg(lua_State* L) {
  const int r = check_register(L);
  const bool sized = lua_gettop(L) == 3;
  int size = sized ? check_size(L, 2) : 32;
  const int value = sized ? 3 : 2;
  if (r >= kFpuFirst) {
    const int f = r - kFpuFirst;
    const double d = lua_tonumber(L, value);
    if (check_fpu_size(L, size) == 32) {
      const float s = float(d);
      std::memcpy(r4300.fpr_s[f], &s, 4);
    } else {
      std::memcpy(r4300.fpr_d[f], &d, 8);
    }
    return 0;
  }
  if (r == kFcr0 || r == kFcr31) size = size > 32 ? 32 : size;
  // The new low bits, checked before the register is touched.
  const uint64_t bits = size > 32 ? check_hi_lo(L, value) : uint64_t(check_u32(L, value));
  const uint64_t mask = size_mask(size);
  // Registers that can only be read whole (the break values) are not read
  // first: that would use up the break's permission.
  uint64_t old = 0;
  if (r != kBreakValue && r != kWriteBreakValue && mask != ~uint64_t(0)) old = read_plain(L, r).value;
  write_plain(L, r, (old & ~mask) | (bits & mask));
  return 0;
}

int l_getcore(lua_State* L) { return push(L, recompiler_mode ? 0 : pure_interpreter ? 2 : 1); }

// A block core rebuilds the page's records; the pure interpreter decodes
// every instruction as it runs and keeps no blocks.
int l_recompile(lua_State* L) {
  const uint32_t a = check_u32(L, 1);
  if (pure_interpreter || !blocks) return 0;
  PageBlock* b = page_block_for(a);
  b->start = a & 0xFFFFF000u;
  b->end = b->start + 0x1000;
  init_page_block(b);
  return 0;
}

int l_recompilenextall(lua_State*) {
  if (invalid_code) std::memset(invalid_code, 1, 0x100000);
  return 0;
}

struct Names {
  lua_CFunction f;
  const char* names[4];
};
const Names kFunctions[] = {
    {l_readbyte, {"LBU", "readbyte"}},
    {l_readbytesigned, {"LB", "readbytesigned"}},
    {l_readword, {"LHU", "readword"}},
    {l_readwordsigned, {"LH", "readwordsigned"}},
    {l_readdword, {"LWU", "readdword"}},
    {l_readdwordsigned, {"LW", "readdwordsigned"}},
    {l_readqword, {"LDU", "LD", "readqword", "readqwordsigned"}},
    {l_readfloat, {"LWC1", "readfloat"}},
    {l_readdouble, {"LDC1", "readdouble"}},
    {l_readsize, {"loadsize", "readsize"}},
    {l_loadbytes, {"loadbytes", "readbyterange"}},
    {l_loadhalfs, {"loadhalfs"}},
    {l_loadwords, {"loadwords"}},
    {l_writebyte, {"SB", "writebyte"}},
    {l_writeword, {"SH", "writeword"}},
    {l_writedword, {"SW", "writedword", "writelong"}},
    {l_writeqword, {"SD", "writeqword"}},
    {l_writefloat, {"SWC1", "writefloat"}},
    {l_writedouble, {"SDC1", "writedouble"}},
    {l_writesize, {"storesize", "writesize"}},
    {l_getreg, {"reg", "getreg", "getregister"}},
    {l_setreg, {"setreg", "setregister"}},
    {l_getcore, {"getcore"}},
    {l_recompile, {"recompilenow", "recompile", "recompilenext"}},
    {l_recompilenextall, {"recompilenextall"}},
};
}  // namespace

void open_memory_library(lua_State* L) {
  lua_newtable(L);
  // One function object under all of its names.
  for (const Names& n : kFunctions) {
    lua_pushcfunction(L, n.f);
    for (const char* name : n.names) {
      if (!name) break;
      lua_pushvalue(L, -1);
      lua_setfield(L, -3, name);
    }
    lua_pop(L, 1);
  }
  open_break_functions(L);
  lua_setglobal(L, "memory");
}
