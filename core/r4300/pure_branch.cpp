// Pure interpreter: jumps and branches. Each reads its operands, runs the
// delay slot inline (fetching the next word into the scratch record), then
// changes the flow, charges the count and checks for a due event.
#include "core/emu/run_state.h"
#include "core/events/events.h"
#include "core/r4300/pure_ops.h"
#include "memory/memory.h"

namespace {

inline int64_t sext32(uint32_t v) { return int64_t(int32_t(v)); }

// Whether the word at `a` is 0, looked up through the read translation
// without raising anything; only RDRAM and SP data memory count.
bool word_is_zero(uint32_t a) {
  if (a < 0x80000000 || a >= 0xC0000000) {
    const uint32_t e = tlb_lut_r[a >> 12];
    if (!e) return false;
    a = (e & 0xFFFFF000) | (a & 0xFFF);
  }
  const uint32_t seg = a & 0xDFFFFFFF;  // KSEG1 onto KSEG0
  if (seg >= 0x80000000 && seg < 0x80000000 + kRdramSize) return rdram[(seg & 0x7FFFFF) >> 2] == 0;
  if (seg >= 0x84000000 && seg < 0x84001000) return SP_DMEM[(seg & 0xFFF) >> 2] == 0;
  return false;
}

// Idle loop: a branch to itself over a NOP fast-forwards the count to just
// short of the next event. True when it did (the branch then waits there).
bool idle_skip(uint32_t addr) {
  if (!word_is_zero(addr + 4)) return false;
  sync_count();
  const int32_t skip = int32_t(r4300.next_interrupt - r4300.cop0[CP0_COUNT]);
  if (skip > 3) {
    r4300.cop0[CP0_COUNT] += uint32_t(skip) & ~3u;
    return true;
  }
  return false;
}

void run_delay_slot() {
  r4300.interp_addr += 4;
  r4300.delay_slot = 1;
  pure_fetch_execute();
  sync_count();
  r4300.delay_slot = 0;
}

void finish_branch() {
  r4300.last_addr = r4300.interp_addr;
  if (r4300.next_interrupt <= r4300.cop0[CP0_COUNT]) serve_event();
}

inline const InstrRecord& rec() { return *r4300.PC; }

// The link branches write GPR 31 whether or not they branch. The condition
// is read first, so with rs = 31 it tests the value from before the link.
void link_branch(bool ge, bool likely) {
  const int64_t v = *rec().f.i.rs;
  r4300.gpr[31] = sext32(r4300.interp_addr + 8);
  pure_cond_branch(ge ? v >= 0 : v < 0, likely);
}

}  // namespace

void pure_cond_branch(bool taken, bool likely) {
  const int32_t imm = rec().f.i.immediate;  // the delay slot reuses the scratch record
  if (taken && imm == -1 && idle_skip(r4300.interp_addr)) return;
  if (taken || !likely) {
    run_delay_slot();
    if (taken) r4300.interp_addr += uint32_t(imm * 4 - 4);
  } else {
    r4300.interp_addr += 8;
    sync_count();
  }
  finish_branch();
}

void pure_cond_branch_late(bool (*condition)(), bool likely) {
  const int32_t imm = rec().f.i.immediate;
  const bool before = condition();
  if (before && imm == -1 && idle_skip(r4300.interp_addr)) return;
  if (before || !likely) {
    run_delay_slot();
    if (condition()) r4300.interp_addr += uint32_t(imm * 4 - 4);
  } else {
    r4300.interp_addr += 8;
    sync_count();
  }
  finish_branch();
}

namespace {

// J and JAL. JAL links only when no exception in the delay slot left a
// deferred target; the event check below then takes the fetch address to
// the vector.
template <bool Link>
void jump_to_index() {
  const uint32_t a = r4300.interp_addr;
  const uint32_t target = (a & 0xF0000000) | (rec().f.j.inst_index << 2);
  if (target == a && idle_skip(a)) return;
  run_delay_slot();
  if (!Link) {
    r4300.interp_addr = target;
  } else if (!r4300.skip_jump) {
    r4300.gpr[31] = sext32(a + 8);
    r4300.interp_addr = target;
  }
  finish_branch();
}

}  // namespace

void pure_J() { jump_to_index<false>(); }
void pure_JAL() { jump_to_index<true>(); }

void pure_JR() {
  const uint32_t target = uint32_t(*rec().f.i.rs);
  run_delay_slot();
  r4300.interp_addr = target;
  finish_branch();
}

void pure_JALR() {
  const uint32_t a = r4300.interp_addr;
  const uint32_t target = uint32_t(*rec().f.r.rs);
  int64_t* const rd = rec().f.r.rd;
  run_delay_slot();
  if (!r4300.skip_jump) {
    *rd = sext32(a + 8);
    r4300.interp_addr = target;
  }
  finish_branch();
}

void pure_BEQ() { pure_cond_branch(*rec().f.i.rs == *rec().f.i.rt, false); }
void pure_BNE() { pure_cond_branch(*rec().f.i.rs != *rec().f.i.rt, false); }
void pure_BLEZ() { pure_cond_branch(*rec().f.i.rs <= 0, false); }
void pure_BGTZ() { pure_cond_branch(*rec().f.i.rs > 0, false); }
void pure_BEQL() { pure_cond_branch(*rec().f.i.rs == *rec().f.i.rt, true); }
void pure_BNEL() { pure_cond_branch(*rec().f.i.rs != *rec().f.i.rt, true); }
void pure_BLEZL() { pure_cond_branch(*rec().f.i.rs <= 0, true); }
void pure_BGTZL() { pure_cond_branch(*rec().f.i.rs > 0, true); }
void pure_BLTZ() { pure_cond_branch(*rec().f.i.rs < 0, false); }
void pure_BGEZ() { pure_cond_branch(*rec().f.i.rs >= 0, false); }
void pure_BLTZL() { pure_cond_branch(*rec().f.i.rs < 0, true); }
void pure_BGEZL() { pure_cond_branch(*rec().f.i.rs >= 0, true); }
void pure_BLTZAL() { link_branch(false, false); }
void pure_BGEZAL() { link_branch(true, false); }
void pure_BLTZALL() { link_branch(false, true); }
void pure_BGEZALL() { link_branch(true, true); }
