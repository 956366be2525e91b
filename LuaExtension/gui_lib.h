// The scripts' drawing libraries: wgui (pens, brushes, fonts, text and
// shapes over the game picture) and gui (the screen-update callbacks).
// They draw into the installed GuiSurface.
#pragma once
#include <cstdint>

#include "LuaExtension/gui_surface.h"

struct lua_State;

// A colour text: "#rgb" (each digit d is d x 17), "#rrggbb", or a name of
// the colour table looked up without regard to letter case. Unknown names,
// "#" texts of another length and non-digits (as 0) never fail.
GuiColor parse_gui_color(const char* text);

// The height of a font of `points` points on a target of `dpi` pixels per
// inch: -(points x dpi / 72) as a multiply-divide rounded to the nearest
// (halves away from zero); an overflow gives the divide's failure value -1,
// so the height 1.
int gui_font_height(int points, int dpi);

// Opens wgui and gui in a new script state with its drawing settings (the
// stock ones).
void open_gui_libraries(lua_State* L);

// Makes the script host open the libraries in every new state, take and
// release the installed surface with the first and last script window,
// and run the screen-update callbacks only while the surface is taken.
void install_gui_library();
