// Peripheral interface register block (binding layout).
#pragma once
#include <cstddef>
#include <cstdint>

struct pi_register_block {
  uint32_t pi_dram_addr_reg;     // 0x00
  uint32_t pi_cart_addr_reg;     // 0x04
  uint32_t pi_rd_len_reg;        // 0x08
  uint32_t pi_wr_len_reg;        // 0x0C
  uint32_t read_pi_status_reg;   // 0x10
  uint32_t pi_bsd_dom1_lat_reg;  // 0x14
  uint32_t pi_bsd_dom1_pwd_reg;  // 0x18
  uint32_t pi_bsd_dom1_pgs_reg;  // 0x1C
  uint32_t pi_bsd_dom1_rls_reg;  // 0x20
  uint32_t pi_bsd_dom2_lat_reg;  // 0x24
  uint32_t pi_bsd_dom2_pwd_reg;  // 0x28
  uint32_t pi_bsd_dom2_pgs_reg;  // 0x2C
  uint32_t pi_bsd_dom2_rls_reg;  // 0x30
};
static_assert(sizeof(pi_register_block) == 52);

extern pi_register_block pi_register;
