// MIPS interface register block. Field order, widths and size are binding:
// savestates store the block whole and scripts get its address.
#pragma once
#include <cstddef>
#include <cstdint>

struct MI_register_block {
  uint32_t w_mi_init_mode_reg;  // init-mode write latch
  uint32_t mi_init_mode_reg;    // MI_MODE (0x00)
  uint8_t init_length;
  uint8_t init_mode;
  uint8_t ebus_test_mode;
  uint8_t RDRAM_reg_mode;
  uint32_t mi_version_reg;      // MI_VERSION (0x04)
  uint32_t mi_intr_reg;         // MI_INTR (0x08)
  uint32_t mi_intr_mask_reg;    // MI_INTR_MASK (0x0C)
  uint32_t w_mi_intr_mask_reg;  // mask write latch
  uint8_t SP_intr_mask;
  uint8_t SI_intr_mask;
  uint8_t AI_intr_mask;
  uint8_t VI_intr_mask;
  uint8_t PI_intr_mask;
  uint8_t DP_intr_mask;
  uint8_t filler[2];
};
static_assert(sizeof(MI_register_block) == 36);
static_assert(offsetof(MI_register_block, mi_version_reg) == 12);
static_assert(offsetof(MI_register_block, SP_intr_mask) == 28);

// MI interrupt bits (MI_INTR and MI_INTR_MASK).
enum : uint32_t {
  MI_INTR_SP = 0x01,
  MI_INTR_SI = 0x02,
  MI_INTR_AI = 0x04,
  MI_INTR_VI = 0x08,
  MI_INTR_PI = 0x10,
  MI_INTR_DP = 0x20,
};

extern MI_register_block MI_register;
