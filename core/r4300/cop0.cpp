// COP0 register moves, ERET and the TLB operations, shared by the cores.
#include "core/r4300/cop0.h"

#include <cstdio>

#include "core/emu/run_state.h"
#include "core/events/events.h"
#include "core/r4300/cop1.h"
#include "core/r4300/exception.h"
#include "core/r4300/state.h"

namespace {

constexpr uint32_t kFR = 0x04000000;

uint32_t& cp0(unsigned n) { return r4300.cop0[n]; }

void unsupported(unsigned reg) {
  std::printf("unknown mtc0 write : %d\n", reg);
  request_stop();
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
  advance();  // done before the interrupt check: EPC is the next instruction
  recheck_interrupts();
  sync_count();
  // In a delay slot the next instruction is the branch's target, known only
  // once the branch completes: its own event check takes the interrupt.
  if (r4300.delay_slot) return;
  if (r4300.next_interrupt <= cp0(CP0_COUNT)) serve_event();
}

}  // namespace

void cop0_mfc0() {
  const OperandsRC0& f = r4300.PC->f.rc0;
  if (f.rd_number == CP0_RANDOM) {
    std::printf("lecture de Random\n");
    request_stop();
  }
  if (f.rt != &r4300.gpr[0]) *f.rt = int32_t(*f.rd);
}

void cop0_mtc0(Cop0Advance advance) {
  const OperandsRC0& f = r4300.PC->f.rc0;
  int64_t rt = *f.rt;
  uint32_t value = uint32_t(rt);
  unsigned reg = f.rd_number & 31;
  switch (reg) {
    case CP0_INDEX:
      cp0(CP0_INDEX) = value & 0x8000003F;
      if ((value & 0x3F) > 31) {
        std::printf("il y a plus de 32 TLB\n");
        request_stop();
      }
      break;
    case CP0_RANDOM:
    case CP0_BADVADDR:
    case CP0_PREVID:
    case CP0_CACHEERR: break;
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
      if (rt != 0) {
        std::printf("\xE9" "criture dans Cause\n");
        request_stop();
      } else {
        cp0(reg) = 0;
      }
      break;
    case CP0_EPC:
    case CP0_CONFIG:
    case CP0_WATCHLO:
    case CP0_WATCHHI: cp0(reg) = value; break;
    case CP0_TAGLO: cp0(reg) = value & 0x0FFFFFC0; break;
    case CP0_TAGHI: cp0(reg) = 0; break;
    default: unsupported(reg); break;  // 7, LLAddr, 20-26, ErrorEPC, 31
  }
  advance();
}

void cop0_eret() {
  sync_count();
  if (cp0(CP0_STATUS) & 4) {  // ERL: not supported, the instruction is not completed
    std::printf("erreur dans ERET\n");
    request_stop();
    return;
  }
  cp0(CP0_STATUS) &= ~2u;
  continue_at(cp0(CP0_EPC));
  r4300.ll_bit = 0;
  recheck_interrupts();
  r4300.last_addr = current_address();
  if (r4300.next_interrupt <= cp0(CP0_COUNT)) serve_event();
}
