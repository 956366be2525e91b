// RDP command and span register blocks (binding layouts).
#pragma once
#include <cstddef>
#include <cstdint>

struct dpc_register_block {
  uint32_t dpc_start;     // 0x00
  uint32_t dpc_end;       // 0x04
  uint32_t dpc_current;   // 0x08
  uint32_t w_dpc_status;  // status write latch
  uint32_t dpc_status;    // 0x0C
  uint8_t xbus_dmem_dma;
  uint8_t freeze;
  uint8_t flush;
  uint8_t start_glck;
  uint8_t tmem_busy;
  uint8_t pipe_busy;
  uint8_t cmd_busy;
  uint8_t cbuf_busy;
  uint8_t dma_busy;
  uint8_t end_valid;
  uint8_t start_valid;
  uint8_t filler;
  uint32_t dpc_clock;     // 0x10
  uint32_t dpc_bufbusy;   // 0x14
  uint32_t dpc_pipebusy;  // 0x18
  uint32_t dpc_tmem;      // 0x1C
};
static_assert(sizeof(dpc_register_block) == 48);

struct dps_register_block {
  uint32_t dps_tbist;         // 0x00
  uint32_t dps_test_mode;     // 0x04
  uint32_t dps_buftest_addr;  // 0x08
  uint32_t dps_buftest_data;  // 0x0C
};
static_assert(sizeof(dps_register_block) == 16);

extern dpc_register_block dpc_register;
extern dps_register_block dps_register;
