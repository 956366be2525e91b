/*
 * Turns one controller word into status text: the signed stick bytes come first, then the held
 * buttons in a fixed order. For example 0x00280080 has X = 40 and bit 7 set, which gives ">31 A".
 */
#include "movie/input_display.h"

#include <cstdio>

namespace {

// |v| scaled from 0-127 to 0-99, rounded toward zero; never 0 for v != 0.
int stick_value(int v) {
  // -128 becomes 128 and scales to 99, so two digits are enough; 1 scales to 0 and is shown as 1.
  const int a = v < 0 ? -v : v;
  const int s = a * 99 / 127;
  return s == 0 && a != 0 ? 1 : s;
}

// letters[i] belongs to bits[i], so both lists must keep the same order and hold n entries.
void append_held(std::string& out, uint32_t word, const char* letters, const int* bits, int n) {
  for (int i = 0; i < n; ++i)
    if (word & (1u << bits[i])) out += letters[i];
}

}  // namespace

std::string input_display_text(uint32_t word) {
  const int x = int8_t(uint8_t(word >> 16));
  const int y = int8_t(uint8_t(word >> 24));
  const char xl = x >= 0 ? '>' : '<';
  const char yl = y >= 0 ? '^' : 'v';
  char stick[32] = "";
  if (x && y) std::snprintf(stick, sizeof stick, "%c%d %c%d ", xl, stick_value(x), yl, stick_value(y));
  else if (x) std::snprintf(stick, sizeof stick, "%c%d ", xl, stick_value(x));
  else if (y) std::snprintf(stick, sizeof stick, "%c%d ", yl, stick_value(y));
  std::string out = stick;

  static const int kButtons[6] = {4, 5, 7, 6, 13, 12};
  append_held(out, word, "SZABLR", kButtons, 6);
  static const int kC[4] = {11, 10, 9, 8};
  if (word & 0x0F00u) {
    out += " C";
    append_held(out, word, "^v<>", kC, 4);
  }
  static const int kD[4] = {3, 2, 1, 0};
  if (word & 0x000Fu) {
    out += " D";
    append_held(out, word, "^v<>", kD, 4);
  }
  return out;
}
