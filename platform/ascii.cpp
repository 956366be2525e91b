/*
 * Compares and folds names byte by byte through ascii_lower, so bytes above 127 count by their
 * value alone and the locale has no say.
 */
#include "platform/ascii.h"

#include <algorithm>

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(static_cast<unsigned char>(a[i])) != ascii_lower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

bool iless(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = ascii_lower(static_cast<unsigned char>(a[i]));
    unsigned char y = ascii_lower(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y;
  }
  // All shared bytes are equal here, so the shorter name comes first: "rom" before "ROM2".
  return a.size() < b.size();
}

std::string to_lower_ascii(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(ascii_lower(static_cast<unsigned char>(c)));
  return r;
}

