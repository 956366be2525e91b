#include "cop0.h"

#include "dma.h"
#include "memory/sp/dma_rows.h"
#include "state.h"

namespace {

constexpr uint32_t MI_INTR_SP = 0x01;
constexpr uint32_t MI_INTR_DP = 0x20;

enum : uint32_t {
  SP_HALT = 0x1,
  SP_BROKE = 0x2,
  SP_INTR_BREAK = 0x40,
};

void raise_mi(uint32_t bit) {
  *rsp_info.mi_intr |= bit;
  if (rsp_info.check_interrupts) rsp_info.check_interrupts();
}

// A clear bit and a set bit for one flag: clear first, so both together set.
void apply_pair(uint32_t& reg, uint32_t value, uint32_t clear, uint32_t set, uint32_t flag) {
  if (value & clear) reg &= ~flag;
  if (value & set) reg |= flag;
}

void write_sp_status(uint32_t value) {
  uint32_t s = *rsp_info.sp_status;
  apply_pair(s, value, 0x1, 0x2, SP_HALT);
  if (value & 0x4) s &= ~SP_BROKE;
  if (value & 0x8) *rsp_info.mi_intr &= ~MI_INTR_SP;
  apply_pair(s, value, 0x20, 0x40, 0x20);
  apply_pair(s, value, 0x80, 0x100, SP_INTR_BREAK);
  for (uint32_t n = 0; n < 8; ++n) apply_pair(s, value, 0x200u << (2 * n), 0x400u << (2 * n), 0x80u << n);
  *rsp_info.sp_status = s;
  if (value & 0x10) raise_mi(MI_INTR_SP);
  if (value & 0x8 && rsp_info.check_interrupts) rsp_info.check_interrupts();
  if (s & SP_HALT) rsp.halted = true;
}

// DPC STATUS bits: 0 XBUS_DMEM_DMA, 1 freeze, 2 flush; the writes clear
// and set them in pairs. The RDP's counters are not kept (always 0).
void write_dpc_status(uint32_t value) {
  uint32_t s = *rsp_info.dpc_status;
  apply_pair(s, value, 0x1, 0x2, 0x1);
  apply_pair(s, value, 0x4, 0x8, 0x2);
  apply_pair(s, value, 0x10, 0x20, 0x4);
  *rsp_info.dpc_status = s;
}

}  // namespace

uint32_t cop0_read(uint32_t reg) {
  switch (reg & 15) {
    case 0: return sp_dma_mem_position();
    case 1: return sp_dma_dram_position();
    case 2: return sp_dma_len_done(*rsp_info.sp_rd_len);
    case 3: return sp_dma_len_done(*rsp_info.sp_wr_len);
    case 4: return *rsp_info.sp_status;
    case 5: return *rsp_info.sp_dma_full;
    case 6: return *rsp_info.sp_dma_busy;
    case 7: {
      // Reading the semaphore takes it.
      const uint32_t v = *rsp_info.sp_semaphore;
      *rsp_info.sp_semaphore = 1;
      return v;
    }
    case 8: return *rsp_info.dpc_start;
    case 9: return *rsp_info.dpc_end;
    case 10: return *rsp_info.dpc_current;
    case 11: return *rsp_info.dpc_status;
    case 12: return *rsp_info.dpc_clock;
    case 13: return *rsp_info.dpc_bufbusy;
    case 14: return *rsp_info.dpc_pipebusy;
    default: return *rsp_info.dpc_tmem;
  }
}

void cop0_write(uint32_t reg, uint32_t value) {
  switch (reg & 15) {
    case 0: *rsp_info.sp_mem_addr = value & 0x1FF8; break;
    case 1: *rsp_info.sp_dram_addr = value & 0xFFFFF8; break;
    case 2: sp_dma_read(value); break;
    case 3: sp_dma_write(value); break;
    case 4: write_sp_status(value); break;
    case 7: *rsp_info.sp_semaphore = 0; break;
    case 8:
      *rsp_info.dpc_start = value & 0xFFFFF8;
      *rsp_info.dpc_current = *rsp_info.dpc_start;
      break;
    case 9:
      // The list from CURRENT to END goes to the graphics plug-in, which
      // reads it from RDRAM, or from data memory when XBUS_DMEM_DMA is set.
      *rsp_info.dpc_end = value & 0xFFFFF8;
      if (rsp_info.process_rdp_list) rsp_info.process_rdp_list();
      raise_mi(MI_INTR_DP);
      break;
    case 11: write_dpc_status(value); break;
    default: break;  // DMA_FULL, DMA_BUSY and the RDP counters are read-only
  }
}

void cop0_break() {
  uint32_t& s = *rsp_info.sp_status;
  s |= SP_HALT | SP_BROKE;
  rsp.halted = true;
  if (s & SP_INTR_BREAK) raise_mi(MI_INTR_SP);
}
