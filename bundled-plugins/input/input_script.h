// Scripted input: a text file of lines "VI HEXWORD [HEXWORD...]", the button
// words of controllers 1 to 4 from that VI on.
//
// VI is a decimal count of vertical interrupts since the ROM was opened
// (the first frame is VI 0). Each line sets all four words; controllers
// not named on a line read 0. A line holds effect until a line with a
// later VI; of two lines with the same VI the later one counts. Words are
// 1 to 8 hexadecimal digits with an optional 0x prefix. Blank lines and
// text after '#' are ignored.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct InputScriptLine {
  uint32_t vi = 0;
  std::array<uint32_t, 4> words{};
};

struct InputScript {
  std::vector<InputScriptLine> lines;  // sorted by VI, one line per VI
  int controllers = 0;                 // most words on any line (0 when empty)

  // The words in effect at a VI (all 0 before the first line).
  std::array<uint32_t, 4> at(uint32_t vi) const;
};

// Parses script text; false and "line N: reason" on the first bad line.
bool parse_input_script(const std::string& text, InputScript& out, std::string& error);

// Reads and parses a script file; false and a reason naming the file.
bool load_input_script(const std::string& path, InputScript& out, std::string& error);
