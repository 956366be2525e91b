#include "memory/sp/sp.h"

#include "core/events/events.h"
#include "memory/device_page.h"
#include "memory/dma.h"
#include "memory/sp/dma_rows.h"
#include "memory/mi/registers.h"
#include "plugins/plugin_host.h"
#include "memory/sp/registers.h"

void (*fps_tick_hook)() = nullptr;

void sp_rebuild_status() {
  const sp_register_block& s = sp_register;
  const uint8_t signals[8] = {s.signal0, s.signal1, s.signal2, s.signal3,
                              s.signal4, s.signal5, s.signal6, s.signal7};
  uint32_t v = s.halt | (uint32_t(s.broke) << 1) | (uint32_t(s.dma_busy) << 2) |
               (uint32_t(s.dma_full) << 3) | (uint32_t(s.io_full) << 4) |
               (uint32_t(s.single_step) << 5) | (uint32_t(s.intr_break) << 6);
  for (int n = 0; n < 8; ++n) v |= uint32_t(signals[n]) << (7 + n);
  sp_register.sp_status_reg = v;
}

namespace {

constexpr uint32_t kTaskKindOffset = 0xFC0;
enum : uint32_t { TASK_GRAPHICS = 1, TASK_AUDIO = 2 };

void set_mi(uint32_t bits, bool on) {
  if (on) MI_register.mi_intr_reg |= bits;
  else MI_register.mi_intr_reg &= ~bits;
  recheck_interrupts();
}

void apply_status_bits(uint32_t value) {
  sp_register_block& s = sp_register;
  if (value & 0x1) s.halt = 0;
  if (value & 0x2) s.halt = 1;
  if (value & 0x4) s.broke = 0;
  if (value & 0x8) set_mi(MI_INTR_SP, false);
  if (value & 0x10) set_mi(MI_INTR_SP, true);
  apply_flag_pair(s.single_step, value, 0x20, 0x40);
  apply_flag_pair(s.intr_break, value, 0x80, 0x100);
  uint8_t* signals[8] = {&s.signal0, &s.signal1, &s.signal2, &s.signal3,
                         &s.signal4, &s.signal5, &s.signal6, &s.signal7};
  for (int n = 0; n < 8; ++n) apply_flag_pair(*signals[n], value, 0x200u << (2 * n), 0x400u << (2 * n));
}

// The plug-in runs the task at a PC inside instruction memory; the bits
// above are kept for the game.
void run_rsp() {
  const uint32_t high = rsp_register.rsp_pc & 0xFFFFF000;
  rsp_register.rsp_pc &= 0xFFF;
  rsp_plugin.DoRspCycles(100);
  rsp_register.rsp_pc |= high;
}

bool frame_buffer_watch_available() { return fb_read_fn && fb_write_fn && fb_get_info_fn; }

void start_task() {
  const uint32_t kind = load32(SP_DMEM, kTaskKindOffset);
  run_rsp();
  if (kind == TASK_GRAPHICS) {
    if (fps_tick_hook) fps_tick_hook();
    MI_register.mi_intr_reg &= ~(MI_INTR_SP | MI_INTR_DP);
    sp_register.sp_status_reg &= ~0x303u;
    sync_count();
    add_event(SP_INT, 1000);
    add_event(DP_INT, 1000);
    // Puts the plain RDRAM handlers back over the previous frame buffers,
    // asks for the new ones and watches them.
    if (frame_buffer_watch_available()) update_frame_buffer_watch();
  } else if (kind == TASK_AUDIO) {
    MI_register.mi_intr_reg &= ~MI_INTR_SP;
    sp_register.sp_status_reg &= ~0x303u;
    sync_count();
    add_event(SP_INT, 4000);
  } else {
    sp_register.sp_status_reg &= ~0x203u;
    sync_count();
    add_event(SP_INT, 0);
  }
}

// The RSP plug-in and the task start change the status word itself; the
// flags follow it before a write applies its bits, so nothing they set or
// cleared is undone by the rebuild.
void flags_from_status() {
  sp_register_block& s = sp_register;
  const uint32_t v = s.sp_status_reg;
  uint8_t* flags[15] = {&s.halt,    &s.broke,   &s.dma_busy, &s.dma_full, &s.io_full,
                        &s.single_step, &s.intr_break, &s.signal0, &s.signal1, &s.signal2,
                        &s.signal3, &s.signal4, &s.signal5, &s.signal6, &s.signal7};
  for (int n = 0; n < 15; ++n) *flags[n] = (v >> n) & 1;
}

void write_status(uint32_t value) {
  sp_register.w_sp_status_reg = value;
  flags_from_status();
  apply_status_bits(value);
  sp_rebuild_status();
  if ((value & 0x5) && !sp_register.halt && !sp_register.broke) start_task();
}

void sp_write(uint32_t offset, uint32_t value) {
  switch (offset) {
    case 0x08:
      sp_register.sp_rd_len_reg = value;
      sp_dma_to_rsp();
      break;
    case 0x0C:
      sp_register.sp_wr_len_reg = value;
      sp_dma_to_rdram();
      break;
    case 0x10: write_status(value); break;
    case 0x14:
    case 0x18:
      break;
    case 0x1C: sp_register.sp_semaphore_reg = 0; break;
    default: map_cell(sp_map, offset) = value; break;
  }
}

uint32_t sp_base(uint32_t offset) {
  return offset == 0x10 ? sp_register.w_sp_status_reg : map_cell(sp_map, offset);
}

using Page = RegisterPage<&sp_map, sp_write, sp_base>;

// The word a read of a register gives: the DMA engine's addresses and
// lengths as it left them; the others as they are held.
uint32_t read_word(uint32_t offset) {
  switch (offset & 0xFFFC) {
    case 0x00: return sp_dma_position.mem_addr;
    case 0x04: return sp_dma_position.dram_addr;
    case 0x08: return sp_dma_len_done(sp_register.sp_rd_len_reg);
    case 0x0C: return sp_dma_len_done(sp_register.sp_wr_len_reg);
    default: return map_cell(sp_map, offset);
  }
}

// Reading SEMAPHORE returns it and then takes it.
template <int Width> void sp_read() {
  const uint32_t off = address & 0xFFFF;
  const bool semaphore = Width == 8 ? off == 0x18 : (off & 0xFFFC) == 0x1C;
  const uint32_t v = read_word(off);
  switch (Width) {
    case 1: *rdword = pick_byte(v, off); break;
    case 2: *rdword = pick_half(v, off); break;
    case 4: *rdword = v; break;
    default: *rdword = (uint64_t(v) << 32) | read_word(off + 4); break;
  }
  if (semaphore) sp_register.sp_semaphore_reg = 1;
}

}  // namespace

const DeviceHandlers sp_handlers = {sp_read<1>,   sp_read<2>,    sp_read<4>,    sp_read<8>,
                                    Page::write8, Page::write16, Page::write32, Page::write64};
