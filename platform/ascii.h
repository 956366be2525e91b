// ASCII letter-case helpers for the names Windows compares without regard
// to case (INI sections and keys, file names, recent ROMs).
#pragma once
#include <string>
#include <string_view>

// 'A'-'Z' to 'a'-'z'; every other byte unchanged (no locale).
inline unsigned char ascii_lower(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

bool iequals(std::string_view a, std::string_view b);
bool iless(std::string_view a, std::string_view b);  // a before b, case-insensitively
std::string to_lower_ascii(std::string_view s);
