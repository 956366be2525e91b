// Jumps and branches, shared by the interpreters. Each core supplies a
// "site": the branch being executed and the core's way of moving through
// the program. The order of events is the same for every core:
//
//   1. the operands are read (before the delay slot runs);
//   2. idle-loop test: a branch or jump to itself whose next word is 0
//      fast-forwards the count to just short of the next event and stays;
//   3. the delay slot runs, then the count is charged up to it;
//   4. the change of flow: conditional branches add immediate * 4 - 4 to
//      the position after the slot; J and JR set the target; JAL and JALR
//      link and jump only when no exception in the slot left a deferred
//      target; likely branches that are not taken skip their slot instead;
//   5. last_addr follows the position and a due event is served.
//
// A site provides:
//   uint32_t address() const           address of the branch itself
//   int32_t immediate() const          the I-form immediate
//   uint32_t inst_index() const        the J-form index
//   const int64_t* rs(), rt() const    the operand registers
//   int64_t* rd() const                JALR's link register
//   void delay_slot()                  step 3 (the count charged included)
//   void relative(int32_t imm)         step 4 of a taken conditional branch
//   void jump(uint32_t target)         step 4 of J, JAL, JR and JALR
//   void skip_slot()                   position past the slot
//   void finish()                      step 5
#pragma once
#include <cstdint>

#include "core/events/events.h"
#include "core/r4300/state.h"

// Whether the word at `a` is 0, looked up through the read translation
// without raising anything; only RDRAM and SP data memory count.
bool word_is_zero(uint32_t a);

// Idle loop at `addr`: when the word after it is 0, fast-forwards the count
// to just short of the next event and returns true (the branch then stays
// where it is).
bool idle_skip(uint32_t addr);

// Called by every core after each branch or jump has completed, its event
// check included (not after an idle loop's fast-forward); null while
// unused. The differential runner compares the machines there.
extern void (*branch_completed_hook)();

namespace flow {

template <class Site>
inline void complete(Site s) {
  s.finish();
  if (branch_completed_hook) branch_completed_hook();
}

inline int64_t sext32(uint32_t v) { return int64_t(int32_t(v)); }

// The position after the slot is the basis of a taken branch, whatever the
// slot did.
template <class Site>
inline void cond_branch(Site s, bool taken, bool likely) {
  const int32_t imm = s.immediate();
  if (taken && imm == -1 && idle_skip(s.address())) return;
  if (taken || !likely) {
    s.delay_slot();
    if (taken) s.relative(imm);
  } else {
    s.skip_slot();
    sync_count();
  }
  complete(s);
}

// BC1F, BC1T and their likely forms read the condition bit before the slot
// for the idle-loop test and the likely skip, and again after it for the
// change of flow.
template <class Site>
inline void cond_branch_late(Site s, bool (*condition)(), bool likely) {
  const int32_t imm = s.immediate();
  const bool before = condition();
  if (before && imm == -1 && idle_skip(s.address())) return;
  if (before || !likely) {
    s.delay_slot();
    if (condition()) s.relative(imm);
  } else {
    s.skip_slot();
    sync_count();
  }
  complete(s);
}

// The link branches write GPR 31 whether or not they branch. The condition
// is read first, so with rs = 31 it tests the value from before the link.
template <class Site>
inline void link_branch(Site s, bool ge, bool likely) {
  const int64_t v = *s.rs();
  r4300.gpr[31] = sext32(s.address() + 8);
  cond_branch(s, ge ? v >= 0 : v < 0, likely);
}

// J and JAL: the target keeps the top four bits of the jump's own address.
template <bool Link, class Site>
inline void jump_index(Site s) {
  const uint32_t a = s.address();
  const uint32_t target = (a & 0xF0000000) | (s.inst_index() << 2);
  if (target == a && idle_skip(a)) return;
  s.delay_slot();
  if (!Link) {
    s.jump(target);
  } else if (!r4300.skip_jump) {
    r4300.gpr[31] = sext32(a + 8);
    s.jump(target);
  }
  complete(s);
}

template <class Site>
inline void jump_register(Site s) {
  const uint32_t target = uint32_t(*s.rs());
  s.delay_slot();
  s.jump(target);
  complete(s);
}

// JALR links into rd after the slot, which still sees the old value.
template <class Site>
inline void jump_register_link(Site s) {
  const uint32_t a = s.address();
  const uint32_t target = uint32_t(*s.rs());
  int64_t* const rd = s.rd();
  s.delay_slot();
  if (!r4300.skip_jump) {
    *rd = sext32(a + 8);
    s.jump(target);
  }
  complete(s);
}

}  // namespace flow

// The jump and branch families on a site type, one routine each, named as
// the pure interpreter's operations are (prefix + family).
// (JALR is each core's own: it may write GPR 0, which the core then clears.)
#define TARVANE_JUMP_OPERATIONS(Site, prefix)                                                     \
  void prefix##J() { flow::jump_index<false>(Site{}); }                                           \
  void prefix##JAL() { flow::jump_index<true>(Site{}); }                                          \
  void prefix##JR() { flow::jump_register(Site{}); }

#define TARVANE_COND_BRANCH_OPERATIONS(Site, prefix)                                              \
  void prefix##BEQ() { Site s; flow::cond_branch(s, *s.rs() == *s.rt(), false); }                  \
  void prefix##BNE() { Site s; flow::cond_branch(s, *s.rs() != *s.rt(), false); }                  \
  void prefix##BLEZ() { Site s; flow::cond_branch(s, *s.rs() <= 0, false); }                       \
  void prefix##BGTZ() { Site s; flow::cond_branch(s, *s.rs() > 0, false); }                        \
  void prefix##BEQL() { Site s; flow::cond_branch(s, *s.rs() == *s.rt(), true); }                  \
  void prefix##BNEL() { Site s; flow::cond_branch(s, *s.rs() != *s.rt(), true); }                  \
  void prefix##BLEZL() { Site s; flow::cond_branch(s, *s.rs() <= 0, true); }                       \
  void prefix##BGTZL() { Site s; flow::cond_branch(s, *s.rs() > 0, true); }                        \
  void prefix##BLTZ() { Site s; flow::cond_branch(s, *s.rs() < 0, false); }                        \
  void prefix##BGEZ() { Site s; flow::cond_branch(s, *s.rs() >= 0, false); }                       \
  void prefix##BLTZL() { Site s; flow::cond_branch(s, *s.rs() < 0, true); }                        \
  void prefix##BGEZL() { Site s; flow::cond_branch(s, *s.rs() >= 0, true); }                       \
  void prefix##BLTZAL() { flow::link_branch(Site{}, false, false); }                              \
  void prefix##BGEZAL() { flow::link_branch(Site{}, true, false); }                               \
  void prefix##BLTZALL() { flow::link_branch(Site{}, false, true); }                              \
  void prefix##BGEZALL() { flow::link_branch(Site{}, true, true); }
