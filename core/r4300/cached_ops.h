// Internals of the cached interpreter shared by its files (cached_*.cpp):
// how an operation moves PC, keeps the running page fresh and takes a
// branch.
#pragma once
#include <cstdint>

#include "core/events/events.h"
#include "core/r4300/cached_interp.h"
#include "core/r4300/state.h"
#include "recompiler/blocks.h"

namespace cached {

// Invalid marks the running code depends on: its own page's and, for a
// TLB-mapped page, the physical page's its words come from (the same byte
// otherwise). A set mark means a store, DMA or TLB write changed what the
// records were decoded from.
extern const uint8_t* watch_page;
extern const uint8_t* watch_source;

// The current block initialised again (PC keeps its record, which decodes
// afresh when it runs).
void refresh_current_block();

// After every store: a store into the running page, or into the page its
// words come from, takes effect at the next record.
inline void after_store() {
  if (*watch_page | *watch_source) refresh_current_block();
}

// After a TLB write: when it changed the mapping of the running page.
void after_tlb_write();

// The page blocks are being freed: the current block becomes the one no
// address starts, so nothing keeps a pointer to freed memory.
void forget_blocks();
// PC is on a live page block's record.
bool on_block();

// Jump to `target`: within the running page straight to its record,
// otherwise through the jump path.
inline void jump_to(uint32_t target) {
  PageBlock* b = current_block;
  if ((target & 0xFFFFF000) == b->start && !(*watch_page | *watch_source)) {
    r4300.PC = b->records + ((target & 0xFFF) >> 2);
    return;
  }
  enter_address(target);
}

inline void advance() { ++r4300.PC; }

// The branch that PC points at when the operation starts (one routine
// serves the plain, out-of-page and idle records of a family; the plain
// ones take the direct step to their target).
struct Site {
  InstrRecord* self = r4300.PC;

  uint32_t address() const { return self->addr; }
  int32_t immediate() const { return self->f.i.immediate; }
  uint32_t inst_index() const { return self->f.j.inst_index; }
  const int64_t* rs() const { return self->f.i.rs; }
  const int64_t* rt() const { return self->f.i.rt; }
  int64_t* rd() const { return self->f.r.rd; }

  void delay_slot() const {
    r4300.PC = self + 1;
    r4300.delay_slot = 1;
    ++cached_instructions;
    if (cached_exec_breakpoint_hook) cached_exec_breakpoint_hook(r4300.PC->addr);
    r4300.PC->op();
    sync_count();
    r4300.delay_slot = 0;
  }
  // After an ordinary slot PC is on the record after it, and a target in
  // the branch's own page is a record of the same array. Otherwise (the
  // slot lay in the next page, or jumped itself) the target is taken from
  // where the slot left PC, as the pure interpreter takes it from its
  // fetch address.
  void relative(int32_t imm) const {
    if (r4300.skip_jump) return;
    const uint32_t target = self->addr + 4 + uint32_t(imm) * 4;
    if (r4300.PC == self + 2 && ((target ^ self->addr) & 0xFFFFF000) == 0) {
      r4300.PC = self + 1 + imm;
      return;
    }
    jump_to(r4300.PC->addr + uint32_t(imm) * 4 - 4);
  }
  // With a deferred target the event check jumps to the vector instead.
  void jump(uint32_t target) const {
    if (!r4300.skip_jump) jump_to(target);
  }
  void skip_slot() const { r4300.PC = self + 2; }
  // An event may have marked the running page (a script asking for its
  // code to be rebuilt): it takes effect at the next record.
  void finish() const {
    r4300.last_addr = r4300.PC->addr;
    if (r4300.next_interrupt <= r4300.cop0[CP0_COUNT]) {
      serve_event();
      after_store();
    }
  }
};

// The step of the COP1 operations (core/r4300/cop1_ops.h).
struct Step {
  static void advance() { ++r4300.PC; }
  static const InstrRecord* position() { return r4300.PC; }
  static void after_store() { cached::after_store(); }
};

// Fills interp_ops with this core's operations.
void install_operations();

// The special operations of page blocks (cached_interp.cpp).
void not_compiled_op();
void end_of_block_op();
// The trace logger's operation for records decoded while tracing.
void trace_op();

}  // namespace cached
