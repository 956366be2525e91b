/*
 * Turns a DAC register value into a rate in Hz and unpacks sound buffers from console memory into
 * interleaved 16-bit samples.
 */
#include "samples.h"

#include <cstring>

uint32_t dac_frequency(int32_t system, uint32_t dacrate) {
  uint64_t clock;
  switch (system) {
    case 0: clock = 48681812; break;
    case 1: clock = 49656530; break;
    case 2: clock = 48628316; break;
    default: return 0;
  }
  return uint32_t(clock / (uint64_t(dacrate) + 1));
}

void append_ai_buffer(const uint8_t* rdram, uint32_t addr, uint32_t len, std::vector<int16_t>& out) {
  if (!rdram) return;
  len &= 0x3FFF8;
  addr &= 0xFFFFF8;
  out.reserve(out.size() + len / 2);
  for (uint32_t i = 0; i < len; i += 4) {
    uint32_t word;  // console word: left sample in the high half
    // The mask applies to each word's address, so a buffer running past 8 MB continues at address
    // 0.
    std::memcpy(&word, rdram + ((addr + i) & 0x7FFFFC), 4);
    out.push_back(int16_t(uint16_t(word >> 16)));
    out.push_back(int16_t(uint16_t(word)));
  }
}
