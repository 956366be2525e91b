// The header checksums CRC1/CRC2 (ROM 0x10 and 0x14) of a cartridge whose
// boot code belongs to the CIC-6102 chip: computed over the 1 MiB that
// follows the boot code, big-endian words, seeded with 0xF8CA4DDC.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>

namespace romtool {

constexpr uint32_t kChecksumStart = 0x1000;
constexpr uint32_t kChecksumLength = 0x100000;
constexpr uint32_t kCic6102Seed = 0xF8CA4DDC;

struct HeaderChecksums {
  uint32_t crc1;
  uint32_t crc2;
};

inline uint32_t read_be32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

inline void write_be32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

// `rom` holds the image in big-endian byte order; nullopt when it is too
// short to contain the checksummed area.
inline std::optional<HeaderChecksums> cic6102_checksums(const uint8_t* rom, size_t size) {
  if (size < kChecksumStart + kChecksumLength) return std::nullopt;
  uint32_t t1 = kCic6102Seed, t2 = kCic6102Seed, t3 = kCic6102Seed;
  uint32_t t4 = kCic6102Seed, t5 = kCic6102Seed, t6 = kCic6102Seed;
  for (uint32_t i = kChecksumStart; i < kChecksumStart + kChecksumLength; i += 4) {
    const uint32_t d = read_be32(rom + i);
    if (t6 + d < t6) ++t4;
    t6 += d;
    t3 ^= d;
    const uint32_t s = d & 0x1F;
    const uint32_t r = s ? (d << s) | (d >> (32 - s)) : d;
    t5 += r;
    if (t2 > d) {
      t2 ^= r;
    } else {
      t2 ^= t6 ^ d;
    }
    t1 += t5 ^ d;
  }
  return HeaderChecksums{t6 ^ t4 ^ t3, t5 ^ t2 ^ t1};
}

}  // namespace romtool
