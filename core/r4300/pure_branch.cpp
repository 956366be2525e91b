// Pure interpreter: jumps and branches (core/r4300/branch_flow.h). The
// delay slot is fetched into the scratch record, so every operand is read
// before it runs.
#include "core/emu/run_state.h"
#include "core/events/events.h"
#include "core/r4300/branch_flow.h"
#include "core/r4300/pure_ops.h"

namespace {

inline const InstrRecord& rec() { return *r4300.PC; }

// The branch at the fetch address; the fetch address is the position.
struct PureSite {
  uint32_t a = r4300.interp_addr;

  uint32_t address() const { return a; }
  int32_t immediate() const { return rec().f.i.immediate; }
  uint32_t inst_index() const { return rec().f.j.inst_index; }
  const int64_t* rs() const { return rec().f.i.rs; }
  const int64_t* rt() const { return rec().f.i.rt; }
  int64_t* rd() const { return rec().f.r.rd; }
  void delay_slot() const {
    r4300.interp_addr += 4;
    r4300.delay_slot = 1;
    pure_fetch_execute();
    sync_count();
    r4300.delay_slot = 0;
  }
  void relative(int32_t imm) const { r4300.interp_addr += uint32_t(imm * 4 - 4); }
  void jump(uint32_t target) const { r4300.interp_addr = target; }
  void skip_slot() const { r4300.interp_addr += 8; }
  void finish() const {
    r4300.last_addr = r4300.interp_addr;
    if (r4300.next_interrupt <= r4300.cop0[CP0_COUNT]) serve_event();
  }
};

}  // namespace

void pure_cond_branch(bool taken, bool likely) { flow::cond_branch(PureSite{}, taken, likely); }

void pure_cond_branch_late(bool (*condition)(), bool likely) {
  flow::cond_branch_late(PureSite{}, condition, likely);
}

TARVANE_JUMP_OPERATIONS(PureSite, pure_)
TARVANE_COND_BRANCH_OPERATIONS(PureSite, pure_)
// GPR 0 is cleared after every operation by the main loop.
void pure_JALR() { flow::jump_register_link(PureSite{}); }
