// The cached interpreter's operations, one per instruction identifier
// (recompiler/decoder.h), on the record r4300.PC points at. The semantics
// are the shared ones (integer_ops.h, cop0.h, cop1_ops.h, branch_flow.h);
// what is this core's own is the move past the instruction: PC steps to
// the next record (loads and stores before the access, so that a TLB miss
// sees the instruction counted as done), and the operations that may
// write GPR 0 clear it again, as the pure interpreter's loop does after
// every instruction.
#include <algorithm>
#include <array>

#include "core/r4300/branch_flow.h"
#include "core/r4300/cached_ops.h"
#include "core/r4300/cop0.h"
#include "core/r4300/cop1_ops.h"
#include "core/r4300/exception.h"
#include "core/r4300/integer_ops.h"
#include "core/r4300/pure_ops.h"  // the instruction lists shared by the interpreters
#include "core/r4300/tlb.h"
#include "recompiler/decoder.h"

namespace cached {
namespace {

inline void clear_r0() { r4300.gpr[0] = 0; }

// ---- Arithmetic, logic, shifts, HI/LO, multiply and divide ----------------
#define TARVANE_CACHED_DEFINE(n) \
  void op_##n() {                \
    InstrRecord* const r = r4300.PC; \
    intops::n(*r);               \
    r4300.PC = r + 1;            \
  }
TARVANE_PURE_ARITH(TARVANE_CACHED_DEFINE)
#undef TARVANE_CACHED_DEFINE

// ---- Loads and stores --------------------------------------------------------
// (A load into GPR 0 is decoded as nop_op and never reaches these.)
#define TARVANE_CACHED_LOADS(X) \
  X(LB) X(LBU) X(LH) X(LHU) X(LW) X(LWU) X(LD) X(LL) X(LLD) X(LWL) X(LWR) X(LDL) X(LDR)
#define TARVANE_CACHED_STORES(X) X(SB) X(SH) X(SW) X(SD) X(SWL) X(SWR) X(SDL) X(SDR)

// PC moves on first, then the access, then what follows it.
#define TARVANE_CACHED_ACCESS(n, after) \
  void op_##n() {                       \
    InstrRecord* const r = r4300.PC;    \
    r4300.PC = r + 1;                   \
    intops::n(*r);                      \
    after;                              \
  }
#define TARVANE_CACHED_DEFINE(n) TARVANE_CACHED_ACCESS(n, (void)0)
TARVANE_CACHED_LOADS(TARVANE_CACHED_DEFINE)
#undef TARVANE_CACHED_DEFINE
#define TARVANE_CACHED_DEFINE(n) TARVANE_CACHED_ACCESS(n, after_store())
TARVANE_CACHED_STORES(TARVANE_CACHED_DEFINE)
#undef TARVANE_CACHED_DEFINE
// SC and SCD store and write rt (SCD is not turned into nop_op for rt = 0,
// so it may write GPR 0, which is cleared again).
TARVANE_CACHED_ACCESS(SC, (clear_r0(), after_store()))
TARVANE_CACHED_ACCESS(SCD, (clear_r0(), after_store()))
#undef TARVANE_CACHED_ACCESS

// ---- Traps: a taken trap leaves EPC at the trap itself -----------------------
#define TARVANE_CACHED_DEFINE(n)  \
  void op_##n() {                 \
    if (intops::n(*r4300.PC))     \
      take_exception(EXC_TRAP);   \
    else                          \
      advance();                  \
  }
TARVANE_PURE_TRAPS(TARVANE_CACHED_DEFINE)
#undef TARVANE_CACHED_DEFINE

// ---- System instructions -------------------------------------------------------
// The exceptions of SYSCALL, BREAK and the reserved encodings: PC does not
// move first, so EPC is the instruction's own address.
void op_SYSCALL() { take_exception(EXC_SYSCALL); }
void op_BREAK() { take_exception(EXC_BREAKPOINT); }
void op_RESERVED() { take_exception(EXC_RESERVED); }
void op_COP2() { cop2_instruction(); }
// CACHE, the COP0 functions the console ignores and writes to GPR 0.
void op_NOP() { advance(); }

void op_SYNC() {
  if (r4300.PC->f.raw[1] && cached_sync_breakpoint_hook) {
    cached_sync_breakpoint_hook();
    return;
  }
  advance();
}

// ---- COP0 ------------------------------------------------------------------------
void op_MFC0() {
  cop0_mfc0();
  advance();
}
void op_DMFC0() { op_MFC0(); }
void op_MTC0() { cop0_mtc0(advance); }
void op_DMTC0() { cop0_mtc0(advance); }
void op_TLBR() {
  tlb_read();
  advance();
}
void op_TLBP() {
  tlb_probe();
  advance();
}
// The block cores' TLB writes keep decoded pages consistent with the
// mapping (checksums of unmapped pages, tlb.h).
void op_TLBWI() {
  tlb_write_index(true);
  advance();
  after_tlb_write();
}
void op_TLBWR() {
  tlb_write_random(true);
  advance();
  after_tlb_write();
}
void op_ERET() { cop0_eret(); }

// ---- COP1 ------------------------------------------------------------------------
using Ops = Cop1Ops<Step>;
TARVANE_COP1_OPERATIONS(Ops, op_)

template <bool (*Condition)(), bool Likely>
void bc1() {
  if (!check_cop1_usable()) return;
  flow::cond_branch_late(Site{}, Condition, Likely);
}
void op_BC1F() { bc1<fpu_condition_clear, false>(); }
void op_BC1T() { bc1<fpu_condition_set, false>(); }
void op_BC1FL() { bc1<fpu_condition_clear, true>(); }
void op_BC1TL() { bc1<fpu_condition_set, true>(); }

// ---- Jumps and branches ----------------------------------------------------------
TARVANE_JUMP_OPERATIONS(Site, op_)
TARVANE_COND_BRANCH_OPERATIONS(Site, op_)
void op_JALR() {
  flow::jump_register_link(Site{});
  clear_r0();
}

// ---- The table -------------------------------------------------------------------
constexpr auto kOperations = [] {
  std::array<OpFn, ID_COUNT> t{};
#define TARVANE_CACHED_ENTRY(n) t[ID_##n] = op_##n;
  TARVANE_PURE_OPS(TARVANE_CACHED_ENTRY)
#undef TARVANE_CACHED_ENTRY
  // Every variant of a branch family runs its family's routine.
#define TARVANE_CACHED_ENTRY(n) t[ID_##n##_OUT] = t[ID_##n##_IDLE] = op_##n;
  TARVANE_BRANCH_FAMILIES(TARVANE_CACHED_ENTRY)
#undef TARVANE_CACHED_ENTRY
  t[ID_NOT_COMPILED] = not_compiled_op;
  t[ID_NOT_COMPILED_MAPPED] = not_compiled_op;
  t[ID_END_OF_BLOCK] = end_of_block_op;
  return t;
}();

}  // namespace

void install_operations() { std::copy(kOperations.begin(), kOperations.end(), interp_ops); }

}  // namespace cached
