// COP1 operations of the interpreters on a core's "step" policy, so that
// every core runs the same sequence: the coprocessor-usable check first
// (the exception leaves the instruction undone), the operands from the
// record r4300.PC points at, then the move past the instruction.
//
// A step provides:
//   static void advance()      move past the current instruction
//   static auto position()     where the core is (compared to see whether
//                              an access raised an exception)
//   static void after_store()  what the core does after a store
#pragma once
#include <cstdint>

#include "core/r4300/cop1.h"
#include "core/r4300/cop1_arith.h"
#include "core/r4300/exception.h"
#include "core/r4300/integer_ops.h"
#include "core/r4300/state.h"
#include "memory/memory.h"

inline bool fpu_condition_clear() { return (r4300.fcr31 & kFcr31Condition) == 0; }
inline bool fpu_condition_set() { return (r4300.fcr31 & kFcr31Condition) != 0; }

template <class Step>
struct Cop1Ops {
  template <void (*Sem)(const OperandsF&)>
  static void f() {
    if (!check_cop1_usable()) return;
    Sem(r4300.PC->f.f);
    Step::advance();
  }
  template <void (*Sem)(const OperandsR&)>
  static void r() {
    if (!check_cop1_usable()) return;
    Sem(r4300.PC->f.r);
    Step::advance();
  }
  // A compare whose floating-point exception was taken does not complete.
  template <class T, unsigned Cond>
  static void c() {
    if (!check_cop1_usable()) return;
    if (fpu_compare<T, Cond>(r4300.PC->f.f)) Step::advance();
  }

  // Effective address of the LF form: low word of the base register plus
  // the sign-extended offset.
  static uint32_t address_of(const OperandsLF& o) {
    return uint32_t(r4300.gpr[o.base]) + uint32_t(int32_t(o.offset));
  }

  // The core moves past the instruction before the access, so that a TLB
  // miss taken by the access finds the instruction counted as done (the
  // miss sets EPC one instruction back). A load whose access raised an
  // exception leaves the register as it was.
  template <class V>
  static void load(MemHandler* table) {
    if (!check_cop1_usable()) return;
    const OperandsLF o = r4300.PC->f.lf;
    const uint32_t a = address_of(o);
    Step::advance();
    const auto next = Step::position();
    uint64_t value = fpu_get<V>(o.ft);
    address = a;
    rdword = &value;
    table[a >> 16]();
    if (Step::position() == next) fpu_set<V>(o.ft, V(value));
  }
  // Stores take the value from the view into the write register of their
  // width; a store into decoded code marks its page.
  template <class V>
  static void store() {
    if (!check_cop1_usable()) return;
    const OperandsLF o = r4300.PC->f.lf;
    const uint32_t a = address_of(o);
    Step::advance();
    if constexpr (sizeof(V) == 4)
      intops::write32(a, fpu_get<V>(o.ft));
    else
      intops::write64(a, fpu_get<V>(o.ft));
    Step::after_store();
  }

  static void reserved() {
    if (check_cop1_usable()) take_exception(EXC_RESERVED);
  }
  static void unimplemented() {
    if (check_cop1_usable()) fpu_unimplemented();
  }
};

// Every COP1 operation except the BC1 branches, as routines named
// prefix + identifier (ADD_S, CVT_D_W, C_LT_D, LWC1, ...), on Cop1Ops<Step>.
#define TARVANE_COP1_FORMAT_OPERATIONS(Ops, prefix, fmt, T)                                     \
  void prefix##ADD_##fmt() { Ops::f<fpu_add<T>>(); }                                            \
  void prefix##SUB_##fmt() { Ops::f<fpu_sub<T>>(); }                                            \
  void prefix##MUL_##fmt() { Ops::f<fpu_mul<T>>(); }                                            \
  void prefix##DIV_##fmt() { Ops::f<fpu_div<T>>(); }                                            \
  void prefix##SQRT_##fmt() { Ops::f<fpu_sqrt_op<T>>(); }                                       \
  void prefix##ABS_##fmt() { Ops::f<fpu_abs<T>>(); }                                            \
  void prefix##MOV_##fmt() { Ops::f<fpu_mov<T>>(); }                                            \
  void prefix##NEG_##fmt() { Ops::f<fpu_neg<T>>(); }                                            \
  void prefix##ROUND_L_##fmt() { Ops::f<fpu_cvt_int<int64_t, T, FpuRound::Nearest>>(); }        \
  void prefix##TRUNC_L_##fmt() { Ops::f<fpu_cvt_int<int64_t, T, FpuRound::Zero>>(); }           \
  void prefix##CEIL_L_##fmt() { Ops::f<fpu_cvt_int<int64_t, T, FpuRound::Up>>(); }              \
  void prefix##FLOOR_L_##fmt() { Ops::f<fpu_cvt_int<int64_t, T, FpuRound::Down>>(); }           \
  void prefix##ROUND_W_##fmt() { Ops::f<fpu_cvt_int<int32_t, T, FpuRound::Nearest>>(); }        \
  void prefix##TRUNC_W_##fmt() { Ops::f<fpu_cvt_int<int32_t, T, FpuRound::Zero>>(); }           \
  void prefix##CEIL_W_##fmt() { Ops::f<fpu_cvt_int<int32_t, T, FpuRound::Up>>(); }              \
  void prefix##FLOOR_W_##fmt() { Ops::f<fpu_cvt_int<int32_t, T, FpuRound::Down>>(); }           \
  void prefix##CVT_W_##fmt() { Ops::f<fpu_cvt_int<int32_t, T, FpuRound::Current>>(); }          \
  void prefix##CVT_L_##fmt() { Ops::f<fpu_cvt_int<int64_t, T, FpuRound::Current>>(); }          \
  void prefix##C_UN_##fmt() { Ops::c<T, 49>(); }                                                \
  void prefix##C_EQ_##fmt() { Ops::c<T, 50>(); }                                                \
  void prefix##C_UEQ_##fmt() { Ops::c<T, 51>(); }                                               \
  void prefix##C_OLT_##fmt() { Ops::c<T, 52>(); }                                               \
  void prefix##C_ULT_##fmt() { Ops::c<T, 53>(); }                                               \
  void prefix##C_OLE_##fmt() { Ops::c<T, 54>(); }                                               \
  void prefix##C_ULE_##fmt() { Ops::c<T, 55>(); }                                               \
  void prefix##C_SF_##fmt() { Ops::c<T, 56>(); }                                                \
  void prefix##C_NGLE_##fmt() { Ops::c<T, 57>(); }                                              \
  void prefix##C_SEQ_##fmt() { Ops::c<T, 58>(); }                                               \
  void prefix##C_NGL_##fmt() { Ops::c<T, 59>(); }                                               \
  void prefix##C_LT_##fmt() { Ops::c<T, 60>(); }                                                \
  void prefix##C_NGE_##fmt() { Ops::c<T, 61>(); }                                               \
  void prefix##C_LE_##fmt() { Ops::c<T, 62>(); }                                                \
  void prefix##C_NGT_##fmt() { Ops::c<T, 63>(); }

#define TARVANE_COP1_OPERATIONS(Ops, prefix)                                                    \
  TARVANE_COP1_FORMAT_OPERATIONS(Ops, prefix, S, float)                                         \
  TARVANE_COP1_FORMAT_OPERATIONS(Ops, prefix, D, double)                                        \
  /* C.F is one operation for S and D: it only clears the condition. */                         \
  void prefix##C_F() { Ops::c<double, 48>(); }                                                  \
  void prefix##CVT_D_S() { Ops::f<fpu_cvt<double, float>>(); }                                  \
  void prefix##CVT_S_D() { Ops::f<fpu_cvt<float, double>>(); }                                  \
  void prefix##CVT_S_W() { Ops::f<fpu_cvt<float, int32_t>>(); }                                 \
  void prefix##CVT_D_W() { Ops::f<fpu_cvt<double, int32_t>>(); }                                \
  void prefix##CVT_S_L() { Ops::f<fpu_cvt<float, int64_t>>(); }                                 \
  void prefix##CVT_D_L() { Ops::f<fpu_cvt<double, int64_t>>(); }                                \
  void prefix##MFC1() { Ops::r<fpu_mfc1>(); }                                                   \
  void prefix##DMFC1() { Ops::r<fpu_dmfc1>(); }                                                 \
  void prefix##CFC1() { Ops::r<fpu_cfc1>(); }                                                   \
  void prefix##MTC1() { Ops::r<fpu_mtc1>(); }                                                   \
  void prefix##DMTC1() { Ops::r<fpu_dmtc1>(); }                                                 \
  void prefix##CTC1() { Ops::r<fpu_ctc1>(); }                                                   \
  void prefix##RESERVED_COP1() { Ops::reserved(); }                                             \
  void prefix##FPU_UNIMPLEMENTED() { Ops::unimplemented(); }                                    \
  void prefix##LWC1() { Ops::template load<uint32_t>(readmem); }                                \
  void prefix##LDC1() { Ops::template load<uint64_t>(readmemd); }                               \
  void prefix##SWC1() { Ops::template store<uint32_t>(); }                                      \
  void prefix##SDC1() { Ops::template store<uint64_t>(); }
