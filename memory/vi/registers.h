// Video interface register block (binding layout).
#pragma once
#include <cstddef>
#include <cstdint>

struct vi_register_block {
  uint32_t vi_status;    // 0x00
  uint32_t vi_origin;    // 0x04
  uint32_t vi_width;     // 0x08
  uint32_t vi_v_intr;    // 0x0C
  uint32_t vi_current;   // 0x10
  uint32_t vi_burst;     // 0x14
  uint32_t vi_v_sync;    // 0x18
  uint32_t vi_h_sync;    // 0x1C
  uint32_t vi_leap;      // 0x20
  uint32_t vi_h_start;   // 0x24
  uint32_t vi_v_start;   // 0x28
  uint32_t vi_v_burst;   // 0x2C
  uint32_t vi_x_scale;   // 0x30
  uint32_t vi_y_scale;   // 0x34
  uint32_t vi_delay;     // counts between vertical interrupts
};
static_assert(sizeof(vi_register_block) == 60);
static_assert(offsetof(vi_register_block, vi_y_scale) == 0x34);

extern vi_register_block vi_register;
