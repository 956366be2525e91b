// print, printx and tostringex. These work on the Lua stack only (no C++
// objects): the standard tostring they call may raise errors.
#include <cstdio>

#include "LuaExtension/lua_libs.h"

namespace {

// Pushes string.format("%q", s) of the string at idx.
void push_quoted(lua_State* L, int idx) {
  size_t n = 0;
  const char* s = lua_tolstring(L, idx, &n);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  luaL_addchar(&b, '"');
  for (size_t i = 0; i < n; ++i) {
    const char c = s[i];
    switch (c) {
      case '"':
      case '\\':
      case '\n':
        luaL_addchar(&b, '\\');
        luaL_addchar(&b, c);
        break;
      case '\r': luaL_addlstring(&b, "\\r", 2); break;
      case '\0': luaL_addlstring(&b, "\\000", 4); break;
      default: luaL_addchar(&b, c); break;
    }
  }
  luaL_addchar(&b, '"');
  luaL_pushresult(&b);
}

// Pushes what the standard tostring gives for the value at idx (the
// library's own, kept as the running function's upvalue, whatever the
// script did to the global).
void push_tostring(lua_State* L, int idx) {
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_pushvalue(L, idx);
  lua_call(L, 1, 1);
  if (!lua_isstring(L, -1)) luaL_error(L, "'tostring' must return a string to 'print'");
}

// Pushes the table form of the value at idx; visited is the index of the
// table of tables seen so far in this conversion.
void push_table_form(lua_State* L, int idx, int visited);

void push_table(lua_State* L, int t, int visited) {
  lua_pushvalue(L, t);
  lua_rawget(L, visited);
  const bool seen = lua_toboolean(L, -1) != 0;
  lua_pop(L, 1);
  if (seen) {
    lua_pushliteral(L, "{...}");
    return;
  }
  lua_pushvalue(L, t);
  lua_pushboolean(L, 1);
  lua_rawset(L, visited);

  lua_pushliteral(L, "{");  // the text so far, at acc
  const int acc = lua_gettop(L);
  int entries = 0;
  lua_pushnil(L);
  while (lua_next(L, t) != 0) {
    // Stack: acc, key, value.
    const int key = lua_gettop(L) - 1;
    const int value = key + 1;
    lua_pushvalue(L, acc);
    if (entries > 0) {
      lua_pushliteral(L, ", ");
      lua_concat(L, 2);
    }
    const bool in_sequence =
        lua_type(L, key) == LUA_TNUMBER && lua_tonumber(L, key) == double(entries + 1);
    if (!in_sequence) {
      if (lua_type(L, key) == LUA_TSTRING) {
        lua_pushvalue(L, key);
      } else {
        lua_pushliteral(L, "[");
        push_table_form(L, key, visited);
        lua_pushliteral(L, "]");
        lua_concat(L, 3);
      }
      lua_pushliteral(L, "=");
      lua_concat(L, 3);
    }
    push_table_form(L, value, visited);
    lua_concat(L, 2);
    lua_replace(L, acc);
    lua_pop(L, 1);  // the value; the key stays for lua_next
    ++entries;
  }
  lua_pushliteral(L, "}");
  lua_concat(L, 2);
}

void push_table_form(lua_State* L, int idx, int visited) {
  luaL_checkstack(L, 8, "table too deep");
  switch (lua_type(L, idx)) {
    case LUA_TSTRING: push_quoted(L, idx); break;
    case LUA_TTABLE: push_table(L, idx, visited); break;
    default: push_tostring(L, idx); break;
  }
}

// Pushes one argument's conversion: strings as they are, the rest in the
// table form with a fresh table of visited tables; with hex, numbers as
// "%X" of the number truncated to 32 bits.
void push_converted(lua_State* L, int idx, bool hex) {
  const int t = lua_type(L, idx);
  if (t == LUA_TSTRING) {
    lua_pushvalue(L, idx);
  } else if (hex && t == LUA_TNUMBER) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%X",
                  unsigned(uint32_t(uint64_t(truncate_to_i64(lua_tonumber(L, idx))))));
    lua_pushstring(L, buf);
  } else {
    lua_newtable(L);
    const int visited = lua_gettop(L);
    push_table_form(L, idx, visited);
    lua_remove(L, visited);
  }
}

// Leaves the joined conversions of all arguments on top.
void push_joined(lua_State* L, bool hex) {
  const int n = lua_gettop(L);
  lua_pushliteral(L, "");
  for (int i = 1; i <= n; ++i) {
    if (i > 1) {
      lua_pushliteral(L, "\t");
      lua_concat(L, 2);
    }
    push_converted(L, i, hex);
    lua_concat(L, 2);
  }
}

int print_joined(lua_State* L, bool hex) {
  push_joined(L, hex);
  lua_pushliteral(L, "\r\n");
  lua_concat(L, 2);
  size_t length = 0;
  const char* text = lua_tolstring(L, -1, &length);
  script_console(L, text, length);
  return 0;
}

int l_print(lua_State* L) { return print_joined(L, false); }
int l_printx(lua_State* L) { return print_joined(L, true); }
int l_tostringex(lua_State* L) {
  push_joined(L, false);
  return 1;
}

}  // namespace

void open_print_functions(lua_State* L) {
  const luaL_Reg functions[] = {{"print", l_print}, {"printx", l_printx}, {"tostringex", l_tostringex}};
  for (const luaL_Reg& f : functions) {
    lua_getglobal(L, "tostring");
    lua_pushcclosure(L, f.func, 1);
    lua_setglobal(L, f.name);
  }
}
