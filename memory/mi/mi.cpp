// MIPS interface: mode register, interrupt collection and masking.
#include "core/events/events.h"
#include "core/r4300/state.h"
#include "memory/device_page.h"
#include "memory/mi/registers.h"

namespace {

// Packs the separate mode fields into the readable word. init_length is kept to 7 bits, so it
// cannot spill into bit 7: length 0x0F with init_mode 1 gives 0x8F.
void rebuild_mode() {
  MI_register.mi_init_mode_reg = MI_register.init_length | (uint32_t(MI_register.init_mode) << 7) |
                                 (uint32_t(MI_register.ebus_test_mode) << 8) |
                                 (uint32_t(MI_register.RDRAM_reg_mode) << 9);
}

void rebuild_mask() {
  MI_register.mi_intr_mask_reg =
      MI_register.SP_intr_mask | (uint32_t(MI_register.SI_intr_mask) << 1) |
      (uint32_t(MI_register.AI_intr_mask) << 2) | (uint32_t(MI_register.VI_intr_mask) << 3) |
      (uint32_t(MI_register.PI_intr_mask) << 4) | (uint32_t(MI_register.DP_intr_mask) << 5);
}

// The written word holds commands, laid out differently from the word that rebuild_mode makes for
// reading.
void write_mode(uint32_t value) {
  MI_register.w_mi_init_mode_reg = value;
  MI_register.init_length = uint8_t(value & 0x7F);
  apply_flag_pair(MI_register.init_mode, value, 0x80, 0x100);
  apply_flag_pair(MI_register.ebus_test_mode, value, 0x200, 0x400);
  // This bit is not stored as a mode: it drops the pending DP interrupt, and the interrupt state
  // is then evaluated again.
  if (value & 0x800) {
    MI_register.mi_intr_reg &= ~MI_INTR_DP;
    recheck_interrupts();
  }
  apply_flag_pair(MI_register.RDRAM_reg_mode, value, 0x1000, 0x2000);
  rebuild_mode();
}

// Each interrupt takes two bits here but one in the mask: DP uses 0x400 and 0x800, yet lands on
// 0x20.
void write_mask(uint32_t value) {
  MI_register.w_mi_intr_mask_reg = value;
  apply_flag_pair(MI_register.SP_intr_mask, value, 0x1, 0x2);
  apply_flag_pair(MI_register.SI_intr_mask, value, 0x4, 0x8);
  apply_flag_pair(MI_register.AI_intr_mask, value, 0x10, 0x20);
  apply_flag_pair(MI_register.VI_intr_mask, value, 0x40, 0x80);
  apply_flag_pair(MI_register.PI_intr_mask, value, 0x100, 0x200);
  apply_flag_pair(MI_register.DP_intr_mask, value, 0x400, 0x800);
  rebuild_mask();
  recheck_interrupts();
  // Count is synced before the comparison; an event due now, equality included, is served within
  // this write.
  sync_count();
  if (r4300.next_interrupt <= r4300.cop0[CP0_COUNT]) serve_event();
}

void mi_write(uint32_t offset, uint32_t value) {
  switch (offset) {
    case 0x00: write_mode(value); break;
    case 0x04:  // MI_VERSION
    case 0x08:  // MI_INTR
      break;
    case 0x0C: write_mask(value); break;
    default: map_cell(mi_map, offset) = value; break;
  }
}

// Gives the last written word for the two command registers. Their readable words have another
// layout, so a readable mask of 0x3F would be taken as the pairs of SP, SI and AI.
uint32_t mi_base(uint32_t offset) {
  switch (offset) {
    case 0x00: return MI_register.w_mi_init_mode_reg;
    case 0x0C: return MI_register.w_mi_intr_mask_reg;
    default: return map_cell(mi_map, offset);
  }
}

using Page = RegisterPage<&mi_map, mi_write, mi_base>;

}  // namespace

const DeviceHandlers mi_handlers = Page::handlers;
