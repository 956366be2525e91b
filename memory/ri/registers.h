// RDRAM interface and RDRAM configuration register blocks (binding layouts).
#pragma once
#include <cstddef>
#include <cstdint>

struct ri_register_block {
  uint32_t ri_mode;          // 0x00
  uint32_t ri_config;        // 0x04
  uint32_t ri_current_load;  // 0x08
  uint32_t ri_select;        // 0x0C
  uint32_t ri_refresh;       // 0x10
  uint32_t ri_latency;       // 0x14
  uint32_t ri_error;         // 0x18
  uint32_t ri_werror;        // 0x1C
};
static_assert(sizeof(ri_register_block) == 32);

struct rdram_register_block {
  uint32_t rdram_config;        // 0x00
  uint32_t rdram_device_id;     // 0x04
  uint32_t rdram_delay;         // 0x08
  uint32_t rdram_mode;          // 0x0C
  uint32_t rdram_ref_interval;  // 0x10
  uint32_t rdram_ref_row;       // 0x14
  uint32_t rdram_ras_interval;  // 0x18
  uint32_t rdram_min_interval;  // 0x1C
  uint32_t rdram_addr_select;   // 0x20
  uint32_t rdram_device_manuf;  // 0x24
};
static_assert(sizeof(rdram_register_block) == 40);

extern ri_register_block ri_register;
extern rdram_register_block rdram_register;
