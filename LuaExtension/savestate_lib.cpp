// Library savestate: saving and loading savestate files by name, through
// the requests the emulation thread serves at its next opportunity.
#include <string>

#include "LuaExtension/lua_libs.h"
#include "savestate/savestate.h"

namespace {

// Each request replaces any save or load request still pending, from
// wherever it came; the path travels with the request, whatever its length.
bool request(SavestateKind kind, const char* path, size_t length) noexcept {
  try {
    drop_savestate_requests();
    post_savestate_request(kind, std::string(path, length));
    return true;
  } catch (...) {
    return false;
  }
}

int request_file(lua_State* L, SavestateKind kind) {
  size_t length = 0;
  const char* path = luaL_checklstring(L, 1, &length);  // a number reads as "%.14g"
  if (!request(kind, path, length)) return luaL_error(L, "not enough memory");
  return 0;
}

int l_savefile(lua_State* L) { return request_file(L, SavestateKind::save); }
int l_loadfile(lua_State* L) { return request_file(L, SavestateKind::load); }

const luaL_Reg kFunctions[] = {{"savefile", l_savefile}, {"loadfile", l_loadfile}, {nullptr, nullptr}};

}  // namespace

void open_savestate_library(lua_State* L) {
  luaL_register(L, "savestate", kFunctions);
  lua_pop(L, 1);
}
