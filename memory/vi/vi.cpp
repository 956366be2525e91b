// Video interface: the current line counter and the mode registers that the
// graphics plug-in follows.
#include "core/events/events.h"
#include "core/r4300/state.h"
#include "memory/device_page.h"
#include "memory/mi/registers.h"
#include "plugins/plugin_host.h"
#include "memory/vi/registers.h"

namespace {

// The half-line counter from the count register's distance to the next VI.
void update_current() {
  sync_count();
  // The subtraction wraps while COUNT is still short of next_vi, and adding the delay brings it
  // back to the counts since the previous VI. With COUNT 130000, next_vi 700000 and a delay of
  // 600000 that is 30000, or 20 half-lines; vi_field 1 then makes the register 21.
  const uint32_t lines = (r4300.cop0[CP0_COUNT] - next_vi + vi_register.vi_delay) / 1500;
  vi_register.vi_current = (lines & ~1u) | vi_field;
}

void vi_write(uint32_t offset, uint32_t value) {
  switch (offset) {
    case 0x00:
      // The plug-in is told only of a real change, and after the new value is stored.
      if (vi_register.vi_status != value) {
        vi_register.vi_status = value;
        gfx_plugin.ViStatusChanged();
      }
      break;
    case 0x08:
      if (vi_register.vi_width != value) {
        vi_register.vi_width = value;
        gfx_plugin.ViWidthChanged();
      }
      break;
    case 0x10:
      // A write here acknowledges the VI interrupt; the value itself is dropped.
      MI_register.mi_intr_reg &= ~MI_INTR_VI;
      recheck_interrupts();
      break;
    default: map_cell(vi_map, offset) = value; break;
  }
}

uint32_t vi_base(uint32_t offset) { return map_cell(vi_map, offset); }

using Page = RegisterPage<&vi_map, vi_write, vi_base>;

bool reads_current(uint32_t width) {
  const uint32_t off = address & 0xFFFF;
  // A doubleword read at 0x10 covers this register and the next one.
  return width == 8 ? off == 0x10 : (off & 0xFFFC) == 0x10;
}

template <int Width> void vi_read() {
  // The register is computed only on demand, so it must be refreshed before reg_read() picks it
  // up.
  if (reads_current(Width)) update_current();
  *rdword = reg_read(vi_map, Width);
}

}  // namespace

const DeviceHandlers vi_handlers = {vi_read<1>,   vi_read<2>,    vi_read<4>,    vi_read<8>,
                                    Page::write8, Page::write16, Page::write32, Page::write64};
