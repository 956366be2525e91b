/*
 * Decodes header fields into numbers and text without keeping any state. The functions read at
 * fixed offsets with no length check, so the caller must supply the full header start, already in
 * console byte order.
 */
#include "rom/rom_header.h"

#include <cstdio>
#include <cstring>

uint32_t header_word(const uint8_t* h, size_t off) {
  return uint32_t(h[off]) << 24 | uint32_t(h[off + 1]) << 16 | uint32_t(h[off + 2]) << 8 |
         uint32_t(h[off + 3]);
}

std::string header_internal_name(const uint8_t* h) {
  const char* name = reinterpret_cast<const char*>(h + 0x20);
  // strnlen stops at 20 bytes because a full-length name has no zero byte after it.
  return std::string(name, strnlen(name, 20));
}

std::string header_code(const uint8_t* h) {
  char text[32];
  // The version byte widens the last part: letter 0x45 gives C45 with version 0 and C145 with
  // version 1.
  std::snprintf(text, sizeof text, "%08X-%08X-C%02X", header_crc1(h), header_crc2(h),
                unsigned(header_country_code(h)));
  return text;
}

VideoStandard video_standard(uint8_t letter) {
  switch (letter) {
    case '7': case 'A': case 'E': case 'J':
      return VideoStandard::Ntsc;
    case 'D': case 'F': case 'I': case 'P': case 'S': case 'U': case 'X': case 'Y':
      return VideoStandard::Pal;
    default:
      return VideoStandard::Unclassified;
  }
}

std::string country_report_line(uint16_t code) {
  switch (code) {
    case 0x44: return "Country : Germany\n";
    case 0x45: return "Country : United States\n";
    case 0x4A: return "Country : Japan\n";
    case 0x50: return "European cartridge\n";
    case 0x55: return "Country : Australie\n";
    default: {
      char line[32];
      std::snprintf(line, sizeof line, "Country Code : %x\n", unsigned(code));
      return line;
    }
  }
}
