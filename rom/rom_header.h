// Fields of a cartridge header in console byte order. The first 64 bytes
// hold every field; the loaded ROM keeps a 4096-byte copy (with the boot
// code) in rom_header, the ROM browser reads 64 bytes into its own buffer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

constexpr size_t kRomHeaderSize = 4096;
constexpr size_t kRomHeaderStart = 64;

// A caller-owned copy of the first 64 header bytes (the header-only reader
// fills one without touching the running ROM's header).
struct RomHeaderStart {
  uint8_t bytes[kRomHeaderStart];
};

// The 32-bit big-endian number at offset off (off + 4 <= 64).
uint32_t header_word(const uint8_t* header, size_t off);
inline uint32_t header_clock_rate(const uint8_t* h) { return header_word(h, 0x04); }
inline uint32_t header_pc(const uint8_t* h) { return header_word(h, 0x08); }
inline uint32_t header_release(const uint8_t* h) { return header_word(h, 0x0C); }
inline uint32_t header_crc1(const uint8_t* h) { return header_word(h, 0x10); }
inline uint32_t header_crc2(const uint8_t* h) { return header_word(h, 0x14); }
inline uint32_t header_manufacturer(const uint8_t* h) { return header_word(h, 0x38); }
// The two stored bytes read as a little-endian number.
inline uint16_t header_cartridge_id(const uint8_t* h) { return uint16_t(h[0x3C] | h[0x3D] << 8); }
// Low byte: the country letter (byte 0x3E); high byte: the version byte.
inline uint16_t header_country_code(const uint8_t* h) { return uint16_t(h[0x3E] | h[0x3F] << 8); }
inline uint8_t header_country_letter(const uint8_t* h) { return h[0x3E]; }

// The internal name at 0x20: up to its first zero byte, at most 20 bytes.
std::string header_internal_name(const uint8_t* header);

// "%08X-%08X-C%02X" from CRC1, CRC2 and the 16-bit country code.
std::string header_code(const uint8_t* header);

enum class VideoStandard { Ntsc, Pal, Unclassified };
// "7", "A", "E", "J" are NTSC; "D", "F", "I", "P", "S", "U", "X", "Y" PAL.
VideoStandard video_standard(uint8_t country_letter);

// The country line of the header report, line end included.
std::string country_report_line(uint16_t country_code);
