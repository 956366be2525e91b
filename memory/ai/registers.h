// Audio interface register block (binding layout).
#pragma once
#include <cstddef>
#include <cstdint>

struct ai_register_block {
  uint32_t ai_dram_addr;  // 0x00
  uint32_t ai_len;        // 0x04
  uint32_t ai_control;    // 0x08
  uint32_t ai_status;     // 0x0C
  uint32_t ai_dacrate;    // 0x10
  uint32_t ai_bitrate;    // 0x14
  uint32_t next_delay;    // queued buffer delay
  uint32_t next_len;      // queued buffer length
  uint32_t current_delay;
  uint32_t current_len;
};
static_assert(sizeof(ai_register_block) == 40);

extern ai_register_block ai_register;
