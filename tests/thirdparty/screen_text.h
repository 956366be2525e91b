// Reading the text a ROM draws with a fixed-cell font, without knowing the
// font: the screen is cut into cells on a grid and checked against the
// expected lines for consistency. Blank characters must be blank cells
// (background only), every cell of one character must hold the same pixels,
// and cells of different characters must differ. A wrong word therefore
// shows up as a glyph that equals another character's, or as blanks in the
// wrong places, as long as the screen holds enough other text.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "screen_compare.h"

namespace thirdparty {

struct TextGrid {
  uint32_t x0 = 0, y0 = 0;  // top left of the first cell
  uint32_t cell_w = 8, cell_h = 8;
};

// Empty when the screen shows `lines` (line i on cell row i, from column 0;
// cells past the end of a line must be blank up to the screen's right
// edge); otherwise a description of the cells that disagree.
std::string check_screen_text(const screen::Image& image, const TextGrid& grid,
                              const std::vector<std::string>& lines);

}  // namespace thirdparty
