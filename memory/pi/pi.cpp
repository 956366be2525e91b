// Peripheral interface: cartridge DMA, status and the bus timing registers.
#include "core/events/events.h"
#include "memory/device_page.h"
#include "memory/dma.h"
#include "memory/mi/registers.h"
#include "memory/pi/registers.h"

namespace {

void pi_write(uint32_t offset, uint32_t value) {
  switch (offset) {
    case 0x08:
      pi_register.pi_rd_len_reg = value;
      pi_dma_to_cart();
      break;
    case 0x0C:
      pi_register.pi_wr_len_reg = value;
      pi_dma_to_rdram();
      break;
    case 0x10:
      if (value & 0x2) MI_register.mi_intr_reg &= ~MI_INTR_PI;
      recheck_interrupts();
      break;
    case 0x14: case 0x18: case 0x1C: case 0x20:
    case 0x24: case 0x28: case 0x2C: case 0x30:
      map_cell(pi_map, offset) = value & 0xFF;
      break;
    default: map_cell(pi_map, offset) = value; break;
  }
}

// STATUS is never stored: a narrow write decides from its own bytes alone,
// so a byte write reaches the clear bit only at the register's last byte.
uint32_t pi_base(uint32_t offset) { return offset == 0x10 ? 0 : map_cell(pi_map, offset); }

using Page = RegisterPage<&pi_map, pi_write, pi_base>;

}  // namespace

const DeviceHandlers pi_handlers = Page::handlers;
