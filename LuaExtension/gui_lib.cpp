// Libraries wgui and gui. Each script state keeps its own drawing settings
// in a userdata in its registry (the stock pen, brush and font at every
// start); every drawing call hands the ones it needs to the shared surface,
// so scripts never see each other's settings.
#include "LuaExtension/gui_lib.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <type_traits>

#include "LuaExtension/lua_host.h"
#include "LuaExtension/lua_libs.h"

namespace {

// Not owned here, and null until a surface is installed, so each use tests it first.
GuiSurface* g_surface = nullptr;

struct Drawing {
  GuiPen pen;
  GuiBrush brush;
  GuiTextStyle text;
};
// Lua frees a userdata as plain memory and runs no destructor, so a member that owns memory, such
// as a std::string, would leak.
static_assert(std::is_trivially_destructible_v<Drawing>, "kept in a userdata without a finaliser");

const char kDrawingKey = 0;  // its address keys the settings in the registry

// The pointer stays valid after the pop because the registry still holds the userdata. luaL_error
// does not return, so a null d is never dereferenced.
Drawing& drawing_of(lua_State* L) {
  lua_pushlightuserdata(L, const_cast<char*>(&kDrawingKey));
  lua_rawget(L, LUA_REGISTRYINDEX);
  auto* d = static_cast<Drawing*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  if (!d) luaL_error(L, "the drawing library is not open in this state");
  return *d;
}

struct NamedColor {
  const char* name;
  GuiColor color;
};
// "clear" has the same value as "black", 0: a GuiColor carries no transparency. Absent fills and
// pens are the hollow and null flags instead.
constexpr NamedColor kColorTable[] = {
    {"white", gui_rgb(255, 255, 255)}, {"black", gui_rgb(0, 0, 0)},       {"clear", gui_rgb(0, 0, 0)},
    {"gray", gui_rgb(128, 128, 128)},  {"red", gui_rgb(255, 0, 0)},       {"orange", gui_rgb(255, 128, 0)},
    {"yellow", gui_rgb(255, 255, 0)},  {"chartreuse", gui_rgb(128, 255, 0)}, {"green", gui_rgb(0, 255, 0)},
    {"teal", gui_rgb(0, 255, 128)},    {"cyan", gui_rgb(0, 255, 255)},    {"blue", gui_rgb(0, 0, 255)},
    {"purple", gui_rgb(128, 0, 255)},
};

uint32_t hex_digit(char c) {
  if (c >= '0' && c <= '9') return uint32_t(c - '0');
  if (c >= 'a' && c <= 'f') return uint32_t(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return uint32_t(c - 'A' + 10);
  return 0;
}

// Calls into the surface never let an exception reach Lua: a failure
// raises "not enough memory" once the call has returned.
template <class F>
int with_surface(lua_State* L, F&& f) {
  bool ok = true;
  // With no surface installed f is skipped and the call succeeds, so a script that draws still
  // runs.
  if (GuiSurface* s = g_surface) {
    try {
      f(*s);
    } catch (...) {
      ok = false;
    }
  }
  if (!ok) return luaL_error(L, "not enough memory");
  return 0;
}
// Drawing happens only while the target is taken.
template <class F>
int draw(lua_State* L, F&& f) {
  // Callers read and check their arguments before this point, so a bad argument raises an error
  // even while the target is not taken. f runs before draw returns, which lets it refer to the
  // caller's locals.
  return with_surface(L, [&f](GuiSurface& s) {
    if (s.taken()) f(s);
  });
}

// Exact match, in lower case: "NULL" given to setpen or setbk is looked up as a colour and gives
// 0, black. setbrush compares without regard to case instead.
bool is_null(const char* text) { return std::strcmp(text, "null") == 0; }

// ---- Settings -------------------------------------------------------------------------
int l_setbrush(lua_State* L) {
  const char* colour = luaL_checkstring(L, 1);
  Drawing& d = drawing_of(L);
  // Starting from the stock brush clears a hollow flag left by an earlier "null".
  d.brush = GuiBrush{};
  if (same_text_ignoring_case(colour, "null")) d.brush.hollow = true;
  else d.brush.color = parse_gui_color(colour);
  return 0;
}

int l_setpen(lua_State* L) {
  const char* colour = luaL_checkstring(L, 1);
  const int width = opt_integer(L, 2, 1);
  // Fetched after both arguments are read, so a wrong argument leaves the old pen in place. A null
  // pen ignores the width given.
  Drawing& d = drawing_of(L);
  d.pen = GuiPen{};
  if (is_null(colour)) {
    d.pen.null = true;
  } else {
    d.pen.color = parse_gui_color(colour);
    d.pen.width = width;
  }
  return 0;
}

int l_setcolor(lua_State* L) {
  drawing_of(L).text.color = parse_gui_color(luaL_checkstring(L, 1));
  return 0;
}

int l_setbk(lua_State* L) {
  const char* colour = luaL_checkstring(L, 1);
  // Changes just the two background fields, since the font and the text colour live in the same
  // record and must survive.
  GuiTextStyle& t = drawing_of(L).text;
  if (is_null(colour)) {
    t.opaque = false;
    t.background = 0;
  } else {
    t.opaque = true;
    t.background = parse_gui_color(colour);
  }
  return 0;
}

// The size is in points. Size 12 at 96 dpi gives 12 x 96 / 72 = 16, stored as -16; a missing size
// gives 0, the default height.
int l_setfont(lua_State* L) {
  const int size = opt_integer(L, 1, 0);
  const char* face = luaL_optstring(L, 2, "MS Gothic");
  const char* style = luaL_optstring(L, 3, "");
  Drawing& d = drawing_of(L);
  // A fresh font, so style letters of an earlier setfont do not carry over.
  GuiFont f;
  // The height is fixed now, with the current dpi; 96 stands in when there is no surface.
  f.height = gui_font_height(size, g_surface ? g_surface->dpi_y() : 96);
  std::snprintf(f.face, sizeof f.face, "%s", face);  // at most 31 characters
  for (const char* c = style; *c; ++c) {
    switch (*c) {
      case 'a': f.antialiased = true; break;
      case 'b': f.bold = true; break;
      case 'i': f.italic = true; break;
      case 's': f.strike_out = true; break;
      case 'u': f.underline = true; break;
      default: break;
    }
  }
  d.text.font = f;
  return 0;
}

// ---- Drawing ---------------------------------------------------------------------------
int l_text(lua_State* L) {
  const int x = check_integer(L, 1);
  const int y = check_integer(L, 2);
  const char* text = luaL_checkstring(L, 3);
  const GuiTextStyle style = drawing_of(L).text;
  return draw(L, [&](GuiSurface& s) { s.text(style, x, y, text); });
}

// A rectangle field read as a number (missing or not a number: 0).
int rect_field(lua_State* L, int table, const char* name) {
  lua_getfield(L, table, name);
  const int v = standard_integer(lua_tonumber(L, -1));
  lua_pop(L, 1);
  return v;
}

// Added in 64 bits, where two ints cannot overflow, then limited to the int range: 2147483647 + 1
// stays 2147483647.
int32_t clamp_sum(int a, int b) {
  const int64_t s = int64_t(a) + b;
  return int32_t(s < INT32_MIN ? INT32_MIN : s > INT32_MAX ? INT32_MAX : s);
}

// The rectangle table comes in two forms: edges l, t, r, b or a corner with a size l, t, w, h. So
// {l=10, t=20, w=100, h=50} gives right 110 and bottom 70. When both r and w are present, r
// decides and w and h are ignored.
int l_drawtext(lua_State* L) {
  const char* text = luaL_checkstring(L, 1);
  uint32_t format = kTextWordBreak;
  GuiRect r;
  if (!lua_istable(L, 2)) {
    format |= kTextNoClip;
  } else {
    r.left = rect_field(L, 2, "l");
    r.top = rect_field(L, 2, "t");
    // Presence is tested apart from the value, because rect_field gives 0 both for a missing field
    // and for a real 0.
    lua_getfield(L, 2, "r");
    const bool has_right = !lua_isnil(L, -1);
    lua_getfield(L, 2, "w");
    const bool has_width = !lua_isnil(L, -1);
    lua_pop(L, 2);
    if (has_right) {
      r.right = rect_field(L, 2, "r");
      r.bottom = rect_field(L, 2, "b");
    } else if (has_width) {
      r.right = clamp_sum(r.left, rect_field(L, 2, "w"));
      r.bottom = clamp_sum(r.top, rect_field(L, 2, "h"));
    } else {
      // Only a corner is known: right and bottom stay 0, so clipping to the rectangle is turned
      // off.
      format |= kTextNoClip;
    }
  }
  if (!lua_isnoneornil(L, 3)) {
    // Letters add to the word-break flag set above, which stays on; unknown letters are skipped.
    for (const char* c = luaL_checkstring(L, 3); *c; ++c) {
      switch (*c) {
        case 'b': format |= kTextBottom; break;
        case 'c': format |= kTextCenter; break;
        case 'e': format |= kTextWordEllipsis; break;
        case 'r': format |= kTextRight; break;
        case 's': format |= kTextSingleLine; break;
        case 'v': format |= kTextVCenter; break;
        default: break;
      }
    }
  }
  const GuiTextStyle style = drawing_of(L).text;
  return draw(L, [&](GuiSurface& s) { s.draw_text(style, text, r, format); });
}

GuiRect check_rect(lua_State* L) {
  GuiRect r;
  r.left = check_integer(L, 1);
  r.top = check_integer(L, 2);
  r.right = check_integer(L, 3);
  r.bottom = check_integer(L, 4);
  return r;
}

int l_rect(lua_State* L) {
  const GuiRect r = check_rect(L);
  const Drawing d = drawing_of(L);
  return draw(L, [&](GuiSurface& s) { s.rectangle(d.pen, d.brush, r); });
}

int l_ellipse(lua_State* L) {
  const GuiRect r = check_rect(L);
  const Drawing d = drawing_of(L);
  return draw(L, [&](GuiSurface& s) { s.ellipse(d.pen, d.brush, r); });
}

// Bounds the point array that l_polygon keeps on the C++ stack.
constexpr int kMaxPolygonPoints = 255;

int l_polygon(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  const int n = int(lua_objlen(L, 1));
  if (n > kMaxPolygonPoints)
    return luaL_error(L, "wgui.polygon: too many points (%d < %d)", kMaxPolygonPoints + 1, n);
  // A plain array needs no cleanup, so the luaL_error inside the loop can leave the function
  // without leaking.
  GuiPoint points[kMaxPolygonPoints];
  for (int i = 0; i < n; ++i) {
    lua_rawgeti(L, 1, i + 1);
    if (!lua_istable(L, -1)) return luaL_error(L, "%s expected, got %s", "table", luaL_typename(L, -1));
    lua_rawgeti(L, -1, 1);
    // The first push moved the point's table from -1 to -2.
    lua_rawgeti(L, -2, 2);
    points[i].x = standard_integer(lua_tonumber(L, -2));
    points[i].y = standard_integer(lua_tonumber(L, -1));
    // Drops y, x and the point's table, so the stack does not grow with the number of points.
    lua_pop(L, 3);
  }
  const Drawing d = drawing_of(L);
  return draw(L, [&](GuiSurface& s) { s.polygon(d.pen, d.brush, points, size_t(n)); });
}

int l_line(lua_State* L) {
  const int x1 = check_integer(L, 1);
  const int y1 = check_integer(L, 2);
  const int x2 = check_integer(L, 3);
  const int y2 = check_integer(L, 4);
  const GuiPen pen = drawing_of(L).pen;
  return draw(L, [&](GuiSurface& s) { s.line(pen, x1, y1, x2, y2); });
}

// ---- The target ------------------------------------------------------------------------
int l_info(lua_State* L) {
  int w = 0, h = 0;
  // Uses with_surface, not draw, so the size is reported even while the target is not taken.
  // Without a surface both values stay 0.
  with_surface(L, [&](GuiSurface& s) { s.size(w, h); });
  lua_createtable(L, 0, 2);
  lua_pushnumber(L, w);
  lua_setfield(L, -2, "width");
  lua_pushnumber(L, h);
  lua_setfield(L, -2, "height");
  return 1;
}

int l_resize(lua_State* L) {
  const int w = check_integer(L, 1);
  const int h = check_integer(L, 2);
  return with_surface(L, [&](GuiSurface& s) { s.resize(w, h); });
}

int l_register(lua_State* L) { return register_callback(L, 'S'); }

const luaL_Reg kWgui[] = {
    {"setbrush", l_setbrush}, {"setpen", l_setpen},   {"setcolor", l_setcolor},
    {"setbk", l_setbk},       {"setfont", l_setfont}, {"text", l_text},
    {"drawtext", l_drawtext}, {"rect", l_rect},       {"ellipse", l_ellipse},
    {"polygon", l_polygon},   {"line", l_line},       {"info", l_info},
    {"resize", l_resize},     {nullptr, nullptr},
};
const luaL_Reg kGui[] = {{"register", l_register}, {nullptr, nullptr}};

}  // namespace

void install_gui_surface(GuiSurface* surface) { g_surface = surface; }
GuiSurface* gui_surface() { return g_surface; }

bool compose_script_drawing(uint8_t* pixels, GuiPixels layout, int width, int height, size_t stride,
                            bool bottom_up, uint64_t frame_serial) {
  // Read once, so the null test and the call use the same pointer.
  GuiSurface* s = g_surface;
  return s && s->compose(pixels, layout, width, height, stride, bottom_up, frame_serial);
}

GuiColor parse_gui_color(const char* text) {
  if (text[0] == '#') {
    const size_t n = std::strlen(text);
    // Times 17 repeats the digit: f is 15 x 17 = 255 and 8 is 136, so "#f80" gives 255, 136, 0.
    if (n == 4) return gui_rgb(hex_digit(text[1]) * 17, hex_digit(text[2]) * 17, hex_digit(text[3]) * 17);
    // Two digits make one byte, high digit first: "80" is 8 << 4 | 0 = 128.
    if (n == 7)
      return gui_rgb(hex_digit(text[1]) << 4 | hex_digit(text[2]), hex_digit(text[3]) << 4 | hex_digit(text[4]),
                     hex_digit(text[5]) << 4 | hex_digit(text[6]));
    return 0;
  }
  for (const NamedColor& c : kColorTable)
    if (same_text_ignoring_case(text, c.name)) return c.color;
  return 0;
}

int gui_font_height(int points, int dpi) {
  // MulDiv(points, dpi, 72): rounded, halves away from zero; -1 when the
  // result does not fit.
  const int64_t product = int64_t(points) * dpi;
  // Adding 36, half of 72, rounds the division. It works on the magnitude so that both signs round
  // alike: 9 points at 100 dpi is 12.5, (900 + 36) / 72 = 13, and -9 points gives -13 before the
  // final negation.
  const int64_t magnitude = ((product < 0 ? -product : product) + 36) / 72;
  const int64_t q = product < 0 ? -magnitude : magnitude;
  const int64_t div = (q < INT32_MIN || q > INT32_MAX) ? -1 : q;
  return int(-div);
}

void open_gui_libraries(lua_State* L) {
  lua_pushlightuserdata(L, const_cast<char*>(&kDrawingKey));
  // lua_newuserdata returns raw memory, so the placement new is what sets the stock values. The
  // key pushed before it and this userdata are the pair that lua_rawset takes off the stack.
  new (lua_newuserdata(L, sizeof(Drawing))) Drawing{};
  lua_rawset(L, LUA_REGISTRYINDEX);
  luaL_register(L, "wgui", kWgui);
  lua_pop(L, 1);
  luaL_register(L, "gui", kGui);
  lua_pop(L, 1);
}

void install_gui_library() {
  script_services.open_gui_libraries = open_gui_libraries;
  // These functions read g_surface when they are called, so a surface installed or replaced later
  // is picked up.
  script_services.screen_callbacks_allowed = [] { return g_surface && g_surface->taken(); };
  script_services.take_drawing_target = [] {
    if (g_surface) g_surface->take();
  };
  script_services.release_drawing_target = [] {
    if (g_surface) g_surface->release();
  };
}
