// The memory library's breakpoint and trace logger functions.
//
// A breakpoint function is kept as a reference in the script's registry
// (luaL_ref), one per registration, so removing one registration never
// changes which function another calls. The references are freed where a
// registration goes while the state is alive: the script's own removal and
// the script's stop (release_script_breakpoints, before lua_close).
#include <map>
#include <new>
#include <string>

#include "LuaExtension/breakpoints.h"
#include "LuaExtension/lua_host.h"
#include "LuaExtension/lua_libs.h"
#include "LuaExtension/trace_logger.h"
#include "core/ui/ui_services.h"

namespace {

struct ScriptBreak {
  lua_State* L;
  int ref;
};
// Emulation thread only (scripts and breakpoints run there).
std::map<BreakHandle, ScriptBreak>& script_breaks() {
  static std::map<BreakHandle, ScriptBreak> breaks;
  return breaks;
}

// Calls the referenced function with the address (and, for memory
// breakpoints, the access size). A failure stops the script, which closes
// L: nothing here touches L after the call.
void call_break_function(lua_State* L, int ref, bool memory, uint32_t addr, uint32_t size) {
  if (!lua_checkstack(L, 3)) return;
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
  lua_pushnumber(L, addr);
  if (memory) lua_pushnumber(L, size);
  call_script_function(L, memory ? 2 : 1);
}

// Registers the function referenced by ref; null on success, else the
// error text (the caller frees the reference and raises it).
const char* add_script_break(lua_State* L, BreakKind kind, uint32_t addr, int ref) {
  try {
    const bool memory = kind == BreakKind::read || kind == BreakKind::write;
    const BreakAdded r = add_breakpoint(kind, addr, L, [L, ref, memory](uint32_t a, uint32_t size) {
      call_break_function(L, ref, memory, a, size);
    });
    if (r.error != BreakError::none) return break_error_text(kind, r.error);
    try {
      script_breaks()[r.handle] = ScriptBreak{L, ref};
    } catch (...) {
      remove_breakpoint(r.handle);
      throw;
    }
    return nullptr;
  } catch (const std::bad_alloc&) {
    return "not enough memory";
  }
}

// Removes the first registration of L at addr; the reference it held, if
// the registration was L's, comes back for freeing. Null on success.
const char* remove_script_break(lua_State* L, BreakKind kind, uint32_t addr, int* ref) {
  *ref = LUA_NOREF;
  const BreakHandle h = find_breakpoint(kind, addr, L);
  if (!h) return break_error_text(kind, BreakError::not_found);
  remove_breakpoint(h);
  auto& breaks = script_breaks();
  const auto it = breaks.find(h);
  if (it != breaks.end()) {
    *ref = it->second.ref;
    breaks.erase(it);
  }
  return nullptr;
}

// (address, function [, remove]); the kind is the upvalue.
int l_break(lua_State* L) {
  const BreakKind kind = BreakKind(lua_tointeger(L, lua_upvalueindex(1)));
  const uint32_t addr = check_u32(L, 1);
  luaL_checktype(L, 2, LUA_TFUNCTION);
  const char* error;
  if (lua_toboolean(L, 3)) {
    int ref;
    error = remove_script_break(L, kind, addr, &ref);
    luaL_unref(L, LUA_REGISTRYINDEX, ref);
  } else {
    lua_pushvalue(L, 2);
    const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    error = add_script_break(L, kind, addr, ref);
    if (error) luaL_unref(L, LUA_REGISTRYINDEX, ref);
  }
  if (error) return luaL_error(L, "%s", error);
  return 0;
}

// The logger's file as a name: a string as it is, a number as "%.14g"
// text, anything else the default name. False when out of memory.
bool trace_file_name(lua_State* L, std::string* name) {
  try {
    if (lua_type(L, 1) == LUA_TSTRING) {
      size_t n = 0;
      const char* s = lua_tolstring(L, 1, &n);
      name->assign(s, n);
    } else if (lua_type(L, 1) == LUA_TNUMBER) {
      *name = trace_number_file_name(lua_tonumber(L, 1));
    } else {
      *name = kTraceScriptFileName;
    }
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Starts the logger; 0 started, 1 refused by the core, 2 the file could
// not be opened (the text is in the console and the log).
int start_trace(lua_State* L, bool append) {
  try {
    std::string name, error;
    if (!trace_file_name(L, &name)) return 2;
    if (!trace_core_allowed()) return 1;
    if (trace_start(name, append, &error)) return 0;
    const std::string line = "memory.trace: " + error;
    log_line(LogLevel::Error, line);
    const std::string console = line + "\r\n";
    script_console(L, console.data(), console.size());
    return 2;
  } catch (const std::bad_alloc&) {
    return 2;
  }
}

// trace(file [, append]): nil, false or nothing stops the logger. A file
// that cannot be opened leaves the logger stopped and says so in the
// console; the script goes on.
int l_trace(lua_State* L) {
  if (!lua_toboolean(L, 1)) {
    trace_stop();
    return 0;
  }
  if (start_trace(L, lua_toboolean(L, 2) != 0) == 1) return luaL_error(L, "%s", kTraceCoreRefusal);
  return 0;
}

int l_tracemode(lua_State* L) {
  trace_set_binary(lua_toboolean(L, 1) != 0);
  return 0;
}

struct Binding {
  BreakKind kind;
  const char* names[2];
};
const Binding kBreakFunctions[] = {
    {BreakKind::marker, {"syncbreak", "registerexec"}},
    {BreakKind::exec, {"pcbreak"}},
    {BreakKind::read, {"readbreak", "registerread"}},
    {BreakKind::write, {"writebreak", "registerwrite"}},
};

}  // namespace

void open_break_functions(lua_State* L) {
  // One function object per kind, under each of its names.
  for (const Binding& b : kBreakFunctions) {
    lua_pushinteger(L, lua_Integer(b.kind));
    lua_pushcclosure(L, l_break, 1);
    for (const char* name : b.names) {
      if (!name) break;
      lua_pushvalue(L, -1);
      lua_setfield(L, -3, name);
    }
    lua_pop(L, 1);
  }
  lua_pushcfunction(L, l_trace);
  lua_setfield(L, -2, "trace");
  lua_pushcfunction(L, l_tracemode);
  lua_setfield(L, -2, "tracemode");
}

void release_script_breakpoints(lua_State* L) {
  remove_breakpoints_of(L);
  auto& breaks = script_breaks();
  for (auto it = breaks.begin(); it != breaks.end();) {
    if (it->second.L != L) {
      ++it;
      continue;
    }
    luaL_unref(L, LUA_REGISTRYINDEX, it->second.ref);
    it = breaks.erase(it);
  }
}
