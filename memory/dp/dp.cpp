// RDP command registers: a command list ends at END, which hands it to the
// graphics plug-in.
#include <array>

#include "core/events/events.h"
#include "memory/device_page.h"
#include "memory/dp/registers.h"
#include "memory/mi/registers.h"
#include "plugins/plugin_host.h"

namespace {

// The status flags in bit order.
std::array<uint8_t*, 11> status_flags() {
  dpc_register_block& d = dpc_register;
  return {&d.xbus_dmem_dma, &d.freeze,   &d.flush,    &d.start_glck, &d.tmem_busy, &d.pipe_busy,
          &d.cmd_busy,      &d.cbuf_busy, &d.dma_busy, &d.end_valid,  &d.start_valid};
}

void rebuild_status() {
  uint32_t v = 0;
  int n = 0;
  for (const uint8_t* f : status_flags()) v |= uint32_t(*f) << n++;
  dpc_register.dpc_status = v;
}

void write_status(uint32_t value) {
  dpc_register.w_dpc_status = value;
  // The graphics plug-in changes the status word itself; the flags follow
  // it before the write applies its bits.
  int n = 0;
  for (uint8_t* f : status_flags()) *f = (dpc_register.dpc_status >> n++) & 1;
  apply_flag_pair(dpc_register.xbus_dmem_dma, value, 0x1, 0x2);
  apply_flag_pair(dpc_register.freeze, value, 0x4, 0x8);
  apply_flag_pair(dpc_register.flush, value, 0x10, 0x20);
  rebuild_status();
}

void dpc_write(uint32_t offset, uint32_t value) {
  switch (offset) {
    case 0x00:
      dpc_register.dpc_start = value;
      dpc_register.dpc_current = value;
      break;
    case 0x04:
      dpc_register.dpc_end = value;
      gfx_plugin.ProcessRDPList();
      MI_register.mi_intr_reg |= MI_INTR_DP;
      recheck_interrupts();
      break;
    case 0x0C: write_status(value); break;
    case 0x08: case 0x10: case 0x14: case 0x18: case 0x1C: break;
    default: map_cell(dpc_map, offset) = value; break;
  }
}

uint32_t dpc_base(uint32_t offset) {
  return offset == 0x0C ? dpc_register.w_dpc_status : map_cell(dpc_map, offset);
}

using Page = RegisterPage<&dpc_map, dpc_write, dpc_base>;

}  // namespace

const DeviceHandlers dpc_handlers = Page::handlers;
