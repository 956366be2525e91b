// COP1 operations of the pure interpreter: moves, BC1 branches, the S, D,
// W and L operations and the FPU loads and stores. Each first checks that
// the coprocessor is usable (Status CU1) and otherwise leaves the
// exception taken; operands come from the scratch record the decoder
// filled, and ordinary operations advance the fetch address by 4.
#include "core/r4300/cop1.h"
#include "core/r4300/cop1_arith.h"
#include "core/r4300/exception.h"
#include "core/r4300/pure_ops.h"
#include "core/r4300/state.h"
#include "memory/memory.h"

namespace {

template <void (*Sem)(const OperandsF&)> void f_op() {
  if (!check_cop1_usable()) return;
  Sem(r4300.PC->f.f);
  r4300.interp_addr += 4;
}
template <void (*Sem)(const OperandsR&)> void r_op() {
  if (!check_cop1_usable()) return;
  Sem(r4300.PC->f.r);
  r4300.interp_addr += 4;
}
// A compare whose floating-point exception was taken does not complete.
template <class T, unsigned Cond> void c_op() {
  if (!check_cop1_usable()) return;
  if (fpu_compare<T, Cond>(r4300.PC->f.f)) r4300.interp_addr += 4;
}

// BC1F, BC1T, BC1FL, BC1TL. The condition bit is read before the delay
// slot for the idle-loop test and the likely skip, and again after it for
// the change of flow.
bool cond_clear() { return (r4300.fcr31 & kFcr31Condition) == 0; }
bool cond_set() { return (r4300.fcr31 & kFcr31Condition) != 0; }
void bc1(bool (*condition)(), bool likely) {
  if (!check_cop1_usable()) return;
  pure_cond_branch_late(condition, likely);
}

// Effective address of the LF form: low word of the base register plus the
// sign-extended offset.
uint32_t lf_address() {
  const OperandsLF& o = r4300.PC->f.lf;
  return uint32_t(r4300.gpr[o.base]) + uint32_t(int32_t(o.offset));
}

// The fetch address advances before the access, so that a TLB miss taken by
// the access finds the instruction counted as done (the miss sets EPC one
// instruction back) and leaves the fetch address at its vector. A load
// whose access raised an exception leaves the register as it was.
template <class V> void fpu_load(MemHandler* table) {
  if (!check_cop1_usable()) return;
  unsigned ft = r4300.PC->f.lf.ft;
  uint32_t a = lf_address();
  uint32_t next = r4300.interp_addr += 4;
  uint64_t value = fpu_get<V>(ft);
  address = a;
  rdword = &value;
  table[a >> 16]();
  if (r4300.interp_addr == next) fpu_set<V>(ft, V(value));
}

// Stores take the value from the view into the write register of their width.
template <class V> void fpu_store(V& value, MemHandler* table) {
  if (!check_cop1_usable()) return;
  uint32_t a = lf_address();
  r4300.interp_addr += 4;
  address = a;
  value = fpu_get<V>(r4300.PC->f.lf.ft);
  table[a >> 16]();
}

}  // namespace

// ---- Moves and control ------------------------------------------------------
void pure_MFC1() { r_op<fpu_mfc1>(); }
void pure_DMFC1() { r_op<fpu_dmfc1>(); }
void pure_CFC1() { r_op<fpu_cfc1>(); }
void pure_MTC1() { r_op<fpu_mtc1>(); }
void pure_DMTC1() { r_op<fpu_dmtc1>(); }
void pure_CTC1() { r_op<fpu_ctc1>(); }

void pure_BC1F() { bc1(cond_clear, false); }
void pure_BC1T() { bc1(cond_set, false); }
void pure_BC1FL() { bc1(cond_clear, true); }
void pure_BC1TL() { bc1(cond_set, true); }

// ---- Reserved encodings -------------------------------------------------------
void pure_RESERVED_COP1() {
  if (check_cop1_usable()) take_exception(EXC_RESERVED);
}
void pure_FPU_UNIMPLEMENTED() {
  if (check_cop1_usable()) fpu_unimplemented();
}

// ---- S and D: arithmetic, conversions, compares ---------------------------------
#define TARVANE_PURE_FORMAT(fmt, T)                                                    \
  void pure_ADD_##fmt() { f_op<fpu_add<T>>(); }                                        \
  void pure_SUB_##fmt() { f_op<fpu_sub<T>>(); }                                        \
  void pure_MUL_##fmt() { f_op<fpu_mul<T>>(); }                                        \
  void pure_DIV_##fmt() { f_op<fpu_div<T>>(); }                                        \
  void pure_SQRT_##fmt() { f_op<fpu_sqrt_op<T>>(); }                                   \
  void pure_ABS_##fmt() { f_op<fpu_abs<T>>(); }                                        \
  void pure_MOV_##fmt() { f_op<fpu_mov<T>>(); }                                        \
  void pure_NEG_##fmt() { f_op<fpu_neg<T>>(); }                                        \
  void pure_ROUND_L_##fmt() { f_op<fpu_cvt_int<int64_t, T, FpuRound::Nearest>>(); }    \
  void pure_TRUNC_L_##fmt() { f_op<fpu_cvt_int<int64_t, T, FpuRound::Zero>>(); }       \
  void pure_CEIL_L_##fmt() { f_op<fpu_cvt_int<int64_t, T, FpuRound::Up>>(); }          \
  void pure_FLOOR_L_##fmt() { f_op<fpu_cvt_int<int64_t, T, FpuRound::Down>>(); }       \
  void pure_ROUND_W_##fmt() { f_op<fpu_cvt_int<int32_t, T, FpuRound::Nearest>>(); }    \
  void pure_TRUNC_W_##fmt() { f_op<fpu_cvt_int<int32_t, T, FpuRound::Zero>>(); }       \
  void pure_CEIL_W_##fmt() { f_op<fpu_cvt_int<int32_t, T, FpuRound::Up>>(); }          \
  void pure_FLOOR_W_##fmt() { f_op<fpu_cvt_int<int32_t, T, FpuRound::Down>>(); }       \
  void pure_CVT_W_##fmt() { f_op<fpu_cvt_int<int32_t, T, FpuRound::Current>>(); }      \
  void pure_CVT_L_##fmt() { f_op<fpu_cvt_int<int64_t, T, FpuRound::Current>>(); }      \
  void pure_C_UN_##fmt() { c_op<T, 49>(); }                                            \
  void pure_C_EQ_##fmt() { c_op<T, 50>(); }                                            \
  void pure_C_UEQ_##fmt() { c_op<T, 51>(); }                                           \
  void pure_C_OLT_##fmt() { c_op<T, 52>(); }                                           \
  void pure_C_ULT_##fmt() { c_op<T, 53>(); }                                           \
  void pure_C_OLE_##fmt() { c_op<T, 54>(); }                                           \
  void pure_C_ULE_##fmt() { c_op<T, 55>(); }                                           \
  void pure_C_SF_##fmt() { c_op<T, 56>(); }                                            \
  void pure_C_NGLE_##fmt() { c_op<T, 57>(); }                                          \
  void pure_C_SEQ_##fmt() { c_op<T, 58>(); }                                           \
  void pure_C_NGL_##fmt() { c_op<T, 59>(); }                                           \
  void pure_C_LT_##fmt() { c_op<T, 60>(); }                                            \
  void pure_C_NGE_##fmt() { c_op<T, 61>(); }                                           \
  void pure_C_LE_##fmt() { c_op<T, 62>(); }                                            \
  void pure_C_NGT_##fmt() { c_op<T, 63>(); }
TARVANE_PURE_FORMAT(S, float)
TARVANE_PURE_FORMAT(D, double)
#undef TARVANE_PURE_FORMAT

// C.F is one operation for S and D: it only clears the condition.
void pure_C_F() { c_op<double, 48>(); }
void pure_CVT_D_S() { f_op<fpu_cvt<double, float>>(); }
void pure_CVT_S_D() { f_op<fpu_cvt<float, double>>(); }
void pure_CVT_S_W() { f_op<fpu_cvt<float, int32_t>>(); }
void pure_CVT_D_W() { f_op<fpu_cvt<double, int32_t>>(); }
void pure_CVT_S_L() { f_op<fpu_cvt<float, int64_t>>(); }
void pure_CVT_D_L() { f_op<fpu_cvt<double, int64_t>>(); }

// ---- Loads and stores -------------------------------------------------------------
void pure_LWC1() { fpu_load<uint32_t>(readmem); }
void pure_LDC1() { fpu_load<uint64_t>(readmemd); }
void pure_SWC1() { fpu_store(wword, writemem); }
void pure_SDC1() { fpu_store(wdword, writememd); }
