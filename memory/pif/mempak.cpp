// Controller pak (memory card) images: the format of a new pak, the check
// byte of a 32-byte block, and the four paks in one save memory.
#include <cstring>

#include "memory/cart/save_files.h"
#include "memory/pif/pif.h"

uint8_t* mempak_image(int port) {
  return save_memory(SAVE_MEM_MEMPAK) + size_t(port) * kMempakSize;
}

uint8_t mempak_crc(const uint8_t* data32) {
  uint8_t r = 0;
  for (int i = 0; i <= 32; ++i) {
    const uint8_t byte = i < 32 ? data32[i] : 0;
    for (int bit = 7; bit >= 0; --bit) {
      const uint8_t x = (r & 0x80) ? 0x85 : 0;
      r = uint8_t((r << 1) | ((byte >> bit) & 1));
      r ^= x;
    }
  }
  return r;
}

void mempak_format(uint8_t* pak) {
  static const uint8_t id_block[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0x05, 0x1A, 0x5F, 0x13,
                                       0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                       0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                       0xFF, 0xFF, 0x01, 0xFF, 0x66, 0x25, 0x99, 0xCD};
  std::memset(pak, 0, 0x100);
  pak[0] = 0x81;
  for (int i = 1; i < 32; ++i) pak[i] = uint8_t(i);
  static const uint32_t id_copies[4] = {0x20, 0x60, 0x80, 0xC0};
  for (uint32_t at : id_copies) std::memcpy(pak + at, id_block, 32);
  for (uint32_t i = 0x100; i < kMempakSize; i += 2) {
    pak[i] = 0x00;
    pak[i + 1] = 0x03;
  }
  pak[0x101] = 0x71;
}
