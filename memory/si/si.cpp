// Serial interface: DMA to and from PIF RAM and its interrupt.
#include "core/events/events.h"
#include "memory/device_page.h"
#include "memory/dma.h"
#include "memory/mi/registers.h"
#include "memory/si/registers.h"

namespace {

constexpr uint32_t kSiStatusInterrupt = 0x1000;

void si_write(uint32_t offset, uint32_t value) {
  switch (offset) {
    case 0x00: si_register.si_dram_addr = value; break;
    case 0x04:
      // Stored before the call because the DMA reads it back from the block; si_dram_addr must
      // already be set, as this write starts the transfer.
      si_register.si_pif_addr_rd64b = value;
      si_dma_to_rdram();
      break;
    case 0x10:
      si_register.si_pif_addr_wr64b = value;
      si_dma_to_pif();
      break;
    case 0x18:
      // The written value is ignored: any write drops the pending bit in both MI and SI, and
      // interrupts are rechecked only after both are clear.
      MI_register.mi_intr_reg &= ~MI_INTR_SI;
      si_register.si_status_reg &= ~kSiStatusInterrupt;
      recheck_interrupts();
      break;
    default: break;
  }
}

uint32_t si_base(uint32_t offset) { return map_cell(si_map, offset); }

using Page = RegisterPage<&si_map, si_write, si_base>;

}  // namespace

const DeviceHandlers si_handlers = Page::handlers;
