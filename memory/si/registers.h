// Serial interface register block (binding layout).
#pragma once
#include <cstddef>
#include <cstdint>

struct si_register_block {
  uint32_t si_dram_addr;       // 0x00
  uint32_t si_pif_addr_rd64b;  // 0x04
  uint32_t si_pif_addr_wr64b;  // 0x10
  uint32_t si_status_reg;      // 0x18 (not si_status: <signal.h> has a macro of that name)
};
static_assert(sizeof(si_register_block) == 16);

extern si_register_block si_register;
