// COP0 register moves, ERET and the TLB operations, shared by the cores.
#include "core/r4300/cop0.h"

#include "core/emu/run_state.h"
#include "core/events/events.h"
#include "core/r4300/cop1.h"
#include "core/r4300/exception.h"
#include "core/r4300/state.h"
#include "core/r4300/tlb.h"

namespace {

constexpr uint32_t kFR = 0x04000000;
constexpr uint32_t kSoftwareInterrupts = 0x300;  // Cause and Status IP0, IP1
constexpr uint32_t kExceptionCode = 0x7C;

uint32_t& cp0(unsigned n) { return r4300.cop0[n]; }

// A software interrupt is raised with exception code 0, like the others:
// when the state now lets one through, the code of the last exception goes.
void prepare_software_interrupt() {
  const uint32_t status = cp0(CP0_STATUS);
  if ((status & 7) == 1 && (status & cp0(CP0_CAUSE) & kSoftwareInterrupts))
    cp0(CP0_CAUSE) &= ~kExceptionCode;
}

// After a write that may let an interrupt through: the instruction counts
// as done first (EPC is the next instruction), then the interrupt check.
void check_interrupts_after(Cop0Advance advance) {
  advance();
  prepare_software_interrupt();
  recheck_interrupts();
  sync_count();
  // In a delay slot the next instruction is the branch's target, known only
  // once the branch completes: its own event check takes the interrupt.
  if (r4300.delay_slot) return;
  if (r4300.next_interrupt <= cp0(CP0_COUNT)) serve_event();
}

void write_count(uint32_t value, Cop0Advance advance) {
  sync_count();
  if (r4300.next_interrupt <= cp0(CP0_COUNT)) {
    uint32_t flow = event_flow_changes;
    serve_event();
    // An interrupt taken here lands before this instruction (EPC points at
    // it): it runs again after the handler returns.
    if (event_flow_changes != flow) return;
  }
  r4300.count_total += cp0(CP0_COUNT);
  shift_events(value);
  r4300.count_total -= value;
  cp0(CP0_COUNT) = value;
  advance();
}

void write_compare(uint32_t value, Cop0Advance advance) {
  sync_count();
  drop_event(COMPARE_INT);
  add_event(COMPARE_INT, value - cp0(CP0_COUNT));
  cp0(CP0_COMPARE) = value;
  cp0(CP0_CAUSE) &= ~0x8000u;
  advance();
}

void write_status(uint32_t value, Cop0Advance advance) {
  if ((value ^ cp0(CP0_STATUS)) & kFR) remap_fpu_views((value & kFR) != 0);
  cp0(CP0_STATUS) = value;
  check_interrupts_after(advance);
}

}  // namespace

void cop0_mfc0() {
  const OperandsRC0& f = r4300.PC->f.rc0;
  if (f.rd_number == CP0_RANDOM) {
    // The count up to this instruction, as TLBWR would sync it.
    const uint32_t count = cp0(CP0_COUNT) + ((current_address() - r4300.last_addr) >> 1);
    cp0(CP0_RANDOM) = tlb_random(count);
  }
  if (f.rt != &r4300.gpr[0]) *f.rt = int32_t(*f.rd);
}

void cop0_mtc0(Cop0Advance advance) {
  const OperandsRC0& f = r4300.PC->f.rc0;
  int64_t rt = *f.rt;
  uint32_t value = uint32_t(rt);
  unsigned reg = f.rd_number & 31;
  switch (reg) {
    // An index above 31 is kept as written; the TLB instructions use its
    // low five bits.
    case CP0_INDEX: cp0(CP0_INDEX) = value & 0x8000003F; break;
    case CP0_ENTRYLO0:
    case CP0_ENTRYLO1: cp0(reg) = value & 0x3FFFFFFF; break;
    case CP0_CONTEXT: cp0(reg) = (value & 0xFF800000) | (cp0(reg) & 0x007FFFF0); break;
    case CP0_PAGEMASK: cp0(reg) = value & 0x01FFE000; break;
    case CP0_WIRED:
      cp0(reg) = value;
      cp0(CP0_RANDOM) = 31;
      break;
    case CP0_COUNT: write_count(value, advance); return;
    case CP0_ENTRYHI: cp0(reg) = value & 0xFFFFE0FF; break;
    case CP0_COMPARE: write_compare(value, advance); return;
    case CP0_STATUS: write_status(value, advance); return;
    case CP0_CAUSE:
      // 0 clears the register; any other value sets the two software
      // interrupt bits, the only ones a program writes.
      if (rt == 0) {
        cp0(reg) = 0;
        break;
      }
      cp0(reg) = (cp0(reg) & ~kSoftwareInterrupts) | (value & kSoftwareInterrupts);
      check_interrupts_after(advance);
      return;
    case CP0_EPC:
    case CP0_CONFIG:
    case CP0_LLADDR:
    case CP0_WATCHLO:
    case CP0_WATCHHI:
    case CP0_ERROREPC: cp0(reg) = value; break;
    case CP0_ECC: cp0(reg) = value & 0xFF; break;
    case CP0_TAGLO: cp0(reg) = value & 0x0FFFFFC0; break;
    case CP0_TAGHI: cp0(reg) = 0; break;
    // Random, BadVAddr, PRId and CacheErr are read-only. The low word of
    // XContext (the 32 bits kept) holds only BadVPN2 and R, which are not
    // writable. Registers 7, 21-25 and 31 do not exist.
    default: break;
  }
  advance();
}

void cop0_eret() {
  sync_count();
  if (cp0(CP0_STATUS) & 4) {  // ERL: the return of an error exception
    cp0(CP0_STATUS) &= ~4u;
    continue_at(cp0(CP0_ERROREPC));
  } else {
    cp0(CP0_STATUS) &= ~2u;
    continue_at(cp0(CP0_EPC));
  }
  r4300.ll_bit = 0;
  prepare_software_interrupt();
  recheck_interrupts();
  r4300.last_addr = current_address();
  if (r4300.next_interrupt <= cp0(CP0_COUNT)) serve_event();
}
