// The RDP's view of RDRAM: 8 MB held by the host as 32-bit words in host
// order (console byte A at offset A ^ 3, half-word at A ^ 2), plus the
// hidden bits.
//
// Hidden bits. RDRAM has nine bits per byte; the CPU never sees the ninth,
// the RDP uses it: two per 16-bit word carry the low coverage bits of a
// 16-bit colour pixel (its third is the pixel's alpha bit) or the low delta-Z
// bits of a Z pixel. The host's RDRAM has no room for them, so this plug-in
// keeps them in its own table, one byte per RDRAM half-word, bits 1..0 used.
// The RDP reads and writes them with every pixel; the VI reads them for its
// coverage filter. Writes by the CPU, the RSP and DMA do not change them (the
// plug-in cannot see those writes); the table is cleared at every ROM start.
// Bit 2 marks a half-word the RDP has written: for the others the VI takes
// the hidden bits as set, so that a picture the CPU drew shows full coverage.
#pragma once
#include <cstdint>
#include <cstring>

namespace rdp {

constexpr uint32_t kRdramSize = 0x800000;
constexpr uint32_t kRdramMask = kRdramSize - 1;

struct Rdram {
  uint8_t* words = nullptr;    // the host's RDRAM
  uint8_t* hidden = nullptr;   // kRdramSize / 2 bytes, ours
};
extern Rdram g_rdram;

inline uint8_t rd8(uint32_t a) { return g_rdram.words[(a & kRdramMask) ^ 3]; }
inline void wr8(uint32_t a, uint8_t v) { g_rdram.words[(a & kRdramMask) ^ 3] = v; }

inline uint16_t rd16(uint32_t a) {
  uint16_t v;
  std::memcpy(&v, g_rdram.words + ((a & kRdramMask & ~1u) ^ 2), 2);
  return v;
}
inline void wr16(uint32_t a, uint16_t v) {
  std::memcpy(g_rdram.words + ((a & kRdramMask & ~1u) ^ 2), &v, 2);
}

inline uint32_t rd32(uint32_t a) {
  uint32_t v;
  std::memcpy(&v, g_rdram.words + (a & kRdramMask & ~3u), 4);
  return v;
}
inline void wr32(uint32_t a, uint32_t v) { std::memcpy(g_rdram.words + (a & kRdramMask & ~3u), &v, 4); }

inline uint8_t hidden_bits(uint32_t a) { return g_rdram.hidden[(a & kRdramMask) >> 1] & 3; }
inline void set_hidden_bits(uint32_t a, uint8_t v) { g_rdram.hidden[(a & kRdramMask) >> 1] = uint8_t(4 | (v & 3)); }
// The hidden bits as the VI reads them (3 where the RDP never wrote).
inline uint8_t shown_hidden_bits(uint32_t a) {
  const uint8_t v = g_rdram.hidden[(a & kRdramMask) >> 1];
  return (v & 4) ? v & 3 : 3;
}

}  // namespace rdp
