#include "screen_text.h"

#include <cstring>
#include <map>
#include <sstream>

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
  if (image.width < g.x0 || g.cell_w == 0 || g.cell_h == 0) return "the grid lies outside the screen";
  const uint32_t columns = (image.width - g.x0) / g.cell_w;
  if (g.y0 + uint64_t(lines.size()) * g.cell_h > image.height)
    return "the screen has fewer rows than the expected text";

  const Cell blank = background_cell(image, g);
  std::map<char, Cell> glyph;        // first cell seen for each character
  std::map<Cell, char> owner;        // which character a glyph belongs to
  std::ostringstream problems;
  int reported = 0;
  auto report = [&](uint32_t row, uint32_t col, const std::string& what) {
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
      const auto seen = glyph.find(ch);
      if (seen == glyph.end()) {
        const auto other = owner.find(c);
        if (other != owner.end() && other->second != ch) {
          report(row, col, std::string("expected '") + ch + "', the glyph is '" + other->second + "'");
          continue;
        }
        glyph[ch] = c;
        owner[c] = ch;
      } else if (seen->second != c) {
        const auto other = owner.find(c);
        report(row, col,
               std::string("expected '") + ch + "', " +
                   (other != owner.end() ? std::string("the glyph is '") + other->second + "'"
                                         : std::string("another glyph than elsewhere")));
      }
    }
  }
  if (reported > 12) problems << "(" << reported - 12 << " more)\n";
  return problems.str();
}

}  // namespace thirdparty
