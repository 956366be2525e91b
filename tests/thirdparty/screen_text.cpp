/*
 * Cuts an RGB image into grid cells and checks them against the expected lines, learning each
 * character's glyph from its first accepted cell. The most frequent colour of the whole image
 * supplies the blank cell that spaces must match. Cells are visited row by row, so a later cell is
 * judged by what earlier ones taught, and mismatches collect as text that stays empty when all
 * agree.
 */
#include "screen_text.h"

#include <map>
#include <sstream>
#include <utility>

namespace thirdparty {
namespace {

using Cell = std::vector<uint8_t>;  // RGB of the cell's pixels, row by row

Cell cell_at(const screen::Image& img, const TextGrid& g, uint32_t col, uint32_t row) {
  Cell c;
  c.reserve(size_t(g.cell_w) * g.cell_h * 3);
  for (uint32_t y = 0; y < g.cell_h; ++y) {
    const uint8_t* p = img.pixel(g.x0 + col * g.cell_w, g.y0 + row * g.cell_h + y);
    c.insert(c.end(), p, p + size_t(g.cell_w) * 3);
  }
  return c;
}

// The colour most pixels have: the background the text is drawn on.
Cell background_cell(const screen::Image& img, const TextGrid& g) {
  // Colours are packed as 0xRRGGBB keys. The map is walked in ascending key order and only a
  // strictly larger count replaces the leader, so on a tie the numerically lowest colour wins.
  std::map<uint32_t, uint64_t> count;
  for (size_t i = 0; i + 2 < img.rgb.size(); i += 3)
    ++count[uint32_t(img.rgb[i]) << 16 | uint32_t(img.rgb[i + 1]) << 8 | img.rgb[i + 2]];
  uint32_t colour = 0;
  uint64_t most = 0;
  for (const auto& [c, n] : count)
    if (n > most) most = n, colour = c;
  Cell c(size_t(g.cell_w) * g.cell_h * 3);
  for (size_t i = 0; i < c.size(); i += 3) {
    c[i] = uint8_t(colour >> 16);
    c[i + 1] = uint8_t(colour >> 8);
    c[i + 2] = uint8_t(colour);
  }
  return c;
}

}  // namespace

std::string check_screen_text(const screen::Image& image, const TextGrid& g,
                              const std::vector<std::string>& lines) {
  // Tested before the subtraction below, which is unsigned and would wrap if x0 exceeded the
  // width; a zero cell_w would divide by zero.
  if (image.width < g.x0 || g.cell_w == 0 || g.cell_h == 0) return "the grid lies outside the screen";
  const uint32_t columns = (image.width - g.x0) / g.cell_w;
  if (g.y0 + uint64_t(lines.size()) * g.cell_h > image.height)
    return "the screen has fewer rows than the expected text";

  const Cell blank = background_cell(image, g);
  // The glyph first seen for each character (a screen holds a few dozen).
  std::vector<std::pair<char, Cell>> glyphs;
  auto glyph_of = [&](char ch) -> const Cell* {
    for (const auto& [c, cell] : glyphs)
      if (c == ch) return &cell;
    return nullptr;
  };
  auto owner_of = [&](const Cell& cell) -> const char* {
    for (const auto& [c, g] : glyphs)
      if (g == cell) return &c;
    return nullptr;
  };
  std::ostringstream problems;
  int reported = 0;
  auto report = [&](uint32_t row, uint32_t col, const std::string& what) {
    // Counting goes on past the twelfth problem while the text stops, so 15 mismatches give twelve
    // lines and then "(3 more)".
    if (++reported > 12) return;
    problems << "row " << row << " column " << col << " (\""
             << (row < lines.size() ? lines[row] : std::string()) << "\"): " << what << "\n";
  };

  for (uint32_t row = 0; row < lines.size(); ++row) {
    const std::string& line = lines[row];
    if (line.size() > columns) report(row, columns, "line longer than the screen");
    for (uint32_t col = 0; col < columns; ++col) {
      const char ch = col < line.size() ? line[col] : ' ';
      const Cell c = cell_at(image, g, col, row);
      if (ch == ' ') {
        if (c != blank) report(row, col, "expected blank, something is drawn");
        continue;
      }
      if (c == blank) {
        report(row, col, std::string("expected '") + ch + "', the cell is blank");
        continue;
      }
      const Cell* seen = glyph_of(ch);
      if (!seen) {
        // A new character may not take pixels that another already owns. Such a cell is reported
        // and not stored, so each stored glyph has one owner and owner_of has a single answer.
        if (const char* other = owner_of(c)) {
          report(row, col, std::string("expected '") + ch + "', the glyph is '" + *other + "'");
          continue;
        }
        glyphs.emplace_back(ch, c);
      } else if (*seen != c) {
        const char* other = owner_of(c);
        report(row, col,
               std::string("expected '") + ch + "', " +
                   (other ? std::string("the glyph is '") + *other + "'"
                          : std::string("another glyph than elsewhere")));
      }
    }
  }
  if (reported > 12) problems << "(" << reported - 12 << " more)\n";
  return problems.str();
}

}  // namespace thirdparty
