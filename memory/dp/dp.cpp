// RDP command registers: a command list ends at END, which hands it to the
// graphics plug-in.
#include "core/events/events.h"
#include "memory/device_page.h"
#include "memory/dp/registers.h"
#include "memory/mi/registers.h"
#include "plugins/plugin_host.h"

namespace {

void rebuild_status() {
  const dpc_register_block& d = dpc_register;
  const uint8_t flags[11] = {d.xbus_dmem_dma, d.freeze,   d.flush,    d.start_glck,
                             d.tmem_busy,     d.pipe_busy, d.cmd_busy, d.cbuf_busy,
                             d.dma_busy,      d.end_valid, d.start_valid};
  uint32_t v = 0;
  for (int n = 0; n < 11; ++n) v |= uint32_t(flags[n]) << n;
  dpc_register.dpc_status = v;
}

void write_status(uint32_t value) {
  dpc_register.w_dpc_status = value;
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
