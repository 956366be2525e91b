// Inline code of COP1: moves between the GPRs and the FPU registers, the
// control moves, the arithmetic, conversions and compares on the x87 unit.
//
// The results are the interpreters' to the bit because the code is the
// same x87 sequence their routines compile to (core/r4300/cop1_arith.h):
// operands loaded whole into the 64-bit significand, one operation under
// the control word FCR31's mode has loaded, one rounding to the destination
// on the store; FISTP (FISTTP for TRUNC) gives the integer indefinite for
// NaN and values out of range, as the interpreters' conversion does.
// ROUND, CEIL and FLOOR load their fixed control word around the one
// conversion and then the word that was loaded before.
//
// Every instruction first tests CU1 in Status. When it is clear, the
// instruction's own operation runs in place of the inline code and takes
// the coprocessor-unusable exception exactly as the interpreters do; the
// rarely taken paths that the interpreters report on (division by zero
// with its enable bit, a signalling compare on a NaN) call the routine
// that does it. Those calls keep the register cache: the dirty registers
// are written back before and every cached word loaded again after.
//
// Register views are reached through their pointers (r4300.fpr_s/fpr_d),
// which the FR bit changes at run time.
#include <type_traits>

#include "core/r4300/cop1.h"
#include "core/r4300/cop1_arith.h"
#include "core/r4300/state.h"
#include "platform/low_arena.h"
#include "recompiler/decoder.h"
#include "recompiler/x86/generators.h"
#include "recompiler/x86/regcache.h"

namespace x86 {

namespace {

constexpr uint32_t kStatusCu1 = 0x20000000;

// Low arena: the fixed control words (nearest, toward zero, up, down) and
// the word saved around a ROUND, CEIL or FLOOR.
uint16_t* fixed_control_words = nullptr;
uint16_t* saved_control_word = nullptr;

bool have_fisttp = false;

const OperandsF& fo() { return cur_record->f.f; }

template <class T>
uint32_t view(unsigned r) {
  return abs32(sizeof(T) == 4 ? &r4300.fpr_s[r] : &r4300.fpr_d[r]);
}

// x87 access to the view of register r through the pointer register p.
template <class T>
void load_pointer(Reg p, unsigned r) {
  mov_reg64_m64(p, view<T>(r));
}
// The x87 form of T's width (dword or qword) on the view at [p].
template <class T>
void sized(void (*dword)(Reg), void (*qword)(Reg), Reg p) {
  (sizeof(T) == 4 ? dword : qword)(p);
}

// The CU1 test, made after the instruction's register allocations so that
// both paths leave the cache alike. usable_end closes the inline body.
uint32_t usable_begin() {
  test_m32_imm32(abs32(&r4300.cop0[CP0_STATUS]), kStatusCu1);
  return jcc_near_forward(JE);
}
void usable_end(uint32_t unusable) {
  const uint32_t done = jmp_near_forward();
  patch_near(unusable);
  operation_in_place();
  patch_near(done);
}

// The start of an instruction on the x87 unit: a scratch register for the
// view pointers, then the CU1 test.
struct FpuStart {
  Reg pointer;
  uint32_t unusable;
};
FpuStart fpu_begin() {
  emit_instruction_start();
  const Reg p = rc_allocate(nullptr);
  return {p, usable_begin()};
}

// ---- Moves -------------------------------------------------------------------

uint32_t* gpr_rt() { return word_of(cur_record->f.r.rt); }
unsigned fpr_number() { return cur_record->f.r.rd_number; }

// The destination GPR is loaded before it is taken for writing: on the
// unusable path the cache writes it back unchanged.
Reg gpr_for_write() {
  rc_allocate(gpr_rt());
  return rc_allocate_for_write(gpr_rt());
}

void gen_mfc1() {
  emit_instruction_start();
  const Reg d = gpr_for_write();
  const uint32_t u = usable_begin();
  load_pointer<float>(d, fpr_number());
  mov_reg_preg_disp(d, d, 0);
  usable_end(u);
}

void gen_dmfc1() {
  emit_instruction_start();
  rc_allocate_pair_low(gpr_rt());
  rc_allocate_pair_high(gpr_rt());
  const Reg low = rc_allocate_pair_low_for_write(gpr_rt());
  const Reg high = rc_allocate_pair_high_for_write(gpr_rt());
  const uint32_t u = usable_begin();
  load_pointer<double>(low, fpr_number());
  mov_reg_preg_disp(high, low, 4);
  mov_reg_preg_disp(low, low, 0);
  usable_end(u);
}

void gen_mtc1() {
  emit_instruction_start();
  const Reg s = rc_allocate(gpr_rt());
  const Reg p = rc_allocate(nullptr);
  const uint32_t u = usable_begin();
  load_pointer<float>(p, fpr_number());
  mov_preg_disp_reg(p, 0, s);
  usable_end(u);
}

void gen_dmtc1() {
  emit_instruction_start();
  const Reg low = rc_allocate_pair_low(gpr_rt());
  const Reg high = rc_allocate_pair_high(gpr_rt());
  const Reg p = rc_allocate(nullptr);
  const uint32_t u = usable_begin();
  load_pointer<double>(p, fpr_number());
  mov_preg_disp_reg(p, 0, low);
  mov_preg_disp_reg(p, 4, high);
  usable_end(u);
}

// CFC1 of a register other than 0 and 31 leaves rt alone (only the test).
void gen_cfc1() {
  emit_instruction_start();
  const unsigned fs = fpr_number();
  const Reg d = fs == 31 || fs == 0 ? gpr_for_write() : ESP;
  const uint32_t u = usable_begin();
  if (d != ESP) mov_reg_m32(d, abs32(fs == 31 ? &r4300.fcr31 : &r4300.fcr0));
  usable_end(u);
}

// CTC1 stores FCR31 (fs = 31 only) and in every case makes the host
// rounding follow it, through the interpreters' own routine.
void gen_ctc1() {
  emit_instruction_start();
  const Reg s = rc_allocate(gpr_rt());
  const uint32_t u = usable_begin();
  if (fpr_number() == 31) mov_m32_reg(abs32(&r4300.fcr31), s);
  call_in_place(reinterpret_cast<const void*>(&set_fpu_rounding_from_fcr31));
  usable_end(u);
}

// ---- Arithmetic --------------------------------------------------------------

// The division's report when FCR31 asks for it: PC names the record.
template <class T>
void report_division_by_zero() {
  if (fpu_get<T>(r4300.PC->f.f.ft) == 0) fpu_report_div_by_zero(sizeof(T) == 4);
}

template <class T, FpuOp Op>
void gen_arith() {
  const auto [p, u] = fpu_begin();
  if (Op == FDIV) {
    test_m32_imm32(abs32(&r4300.fcr31), kFcr31DivZeroEnable);
    const uint32_t quiet = jcc_near_forward(JE);
    mov_m64_imm32(pc_field(), abs32(cur_record));
    call_in_place(reinterpret_cast<const void*>(&report_division_by_zero<T>));
    patch_near(quiet);
  }
  load_pointer<T>(p, fo().fs);
  sized<T>(fld_preg32, fld_preg64, p);
  load_pointer<T>(p, fo().ft);
  if constexpr (sizeof(T) == 4) farith_preg32(Op, p);
  else farith_preg64(Op, p);
  load_pointer<T>(p, fo().fd);
  sized<T>(fstp_preg32, fstp_preg64, p);
  usable_end(u);
}

enum Unary { SQRT, ABS, NEG };

template <class T, Unary Op>
void gen_unary() {
  const auto [p, u] = fpu_begin();
  load_pointer<T>(p, fo().fs);
  sized<T>(fld_preg32, fld_preg64, p);
  if (Op == SQRT) fsqrt();
  if (Op == ABS) fabs_();
  if (Op == NEG) fchs();
  load_pointer<T>(p, fo().fd);
  sized<T>(fstp_preg32, fstp_preg64, p);
  usable_end(u);
}

// MOV copies the word or doubleword unchanged.
template <class T>
void gen_mov() {
  emit_instruction_start();
  const Reg p = rc_allocate(nullptr);
  const Reg v = rc_allocate(nullptr);
  const uint32_t u = usable_begin();
  load_pointer<T>(p, fo().fs);
  if constexpr (sizeof(T) == 4) mov_reg_preg_disp(v, p, 0);
  else mov_reg64_preg_disp(v, p, 0);
  load_pointer<T>(p, fo().fd);
  if constexpr (sizeof(T) == 4) mov_preg_disp_reg(p, 0, v);
  else mov_preg_disp_reg64(p, 0, v);
  usable_end(u);
}

// ---- Conversions -------------------------------------------------------------

// Between the floating formats and from W (int32_t) or L (int64_t).
template <class To, class From>
void gen_cvt() {
  const auto [p, u] = fpu_begin();
  load_pointer<From>(p, fo().fs);
  if constexpr (std::is_integral_v<From>) sized<From>(fild_preg32, fild_preg64, p);
  else sized<From>(fld_preg32, fld_preg64, p);
  load_pointer<To>(p, fo().fd);
  sized<To>(fstp_preg32, fstp_preg64, p);
  usable_end(u);
}

// To W or L in the given mode (Current: the loaded control word's).
template <class I, class From, FpuRound M>
void gen_cvt_int() {
  const auto [p, u] = fpu_begin();
  load_pointer<From>(p, fo().fs);
  sized<From>(fld_preg32, fld_preg64, p);
  load_pointer<I>(p, fo().fd);
  if (M == FpuRound::Current) {
    sized<I>(fistp_preg32, fistp_preg64, p);
  } else if (M == FpuRound::Zero && have_fisttp) {
    sized<I>(fisttp_preg32, fisttp_preg64, p);
  } else {
    const unsigned mode = M == FpuRound::Nearest ? 0 : M == FpuRound::Zero ? 1 : M == FpuRound::Up ? 2 : 3;
    fnstcw_m16(abs32(saved_control_word));
    fldcw_m16(abs32(&fixed_control_words[mode]));
    sized<I>(fistp_preg32, fistp_preg64, p);
    fldcw_m16(abs32(saved_control_word));
  }
  usable_end(u);
}

// ---- Compares ----------------------------------------------------------------

void set_condition(bool value) {
  if (value) alu_m32_imm32(OR, abs32(&r4300.fcr31), kFcr31Condition);
  else alu_m32_imm32(AND, abs32(&r4300.fcr31), ~kFcr31Condition);
}

// fs compared with ft: ZF, PF and CF all set when unordered, CF for less,
// ZF for equal. Bit 1 of the condition accepts equality, bit 2 less-than,
// bit 0 unordered operands; from 56 on an unordered compare is the
// interpreters' invalid operation, which the operation itself carries out.
template <class T, unsigned Cond>
void gen_compare() {
  const auto [p, u] = fpu_begin();
  if (Cond == 48) {
    set_condition(false);
    usable_end(u);
    return;
  }
  load_pointer<T>(p, fo().ft);
  sized<T>(fld_preg32, fld_preg64, p);
  load_pointer<T>(p, fo().fs);
  sized<T>(fld_preg32, fld_preg64, p);
  fucomip();
  fstp_st0();
  constexpr bool signalling = (Cond & 8) != 0;
  constexpr bool unordered_true = !signalling && (Cond & 1);
  const uint32_t unordered = jcc_short_forward(JP);
  uint32_t ordered_true = 0;
  constexpr unsigned accepts = Cond & 6;
  if (accepts) ordered_true = jcc_short_forward(accepts == 6 ? JBE : accepts == 2 ? JE : JB);
  if (!signalling && !unordered_true) patch_short(unordered);
  set_condition(false);
  const uint32_t false_done = jmp_near_forward();
  if (accepts) patch_short(ordered_true);
  if (unordered_true) patch_short(unordered);
  set_condition(true);
  uint32_t invalid_done = 0;
  if (signalling) {
    invalid_done = jmp_near_forward();
    patch_short(unordered);
    operation_in_place();
  }
  patch_near(false_done);
  if (signalling) patch_near(invalid_done);
  usable_end(u);
}

}  // namespace

void install_fpu_generators() {
  if (!fixed_control_words) {
    fixed_control_words = static_cast<uint16_t*>(low_arena_alloc(5 * sizeof(uint16_t)));
    for (unsigned i = 0; i < 4; ++i) fixed_control_words[i] = kX87ControlWord[i];
    saved_control_word = fixed_control_words + 4;
  }
  have_fisttp = __builtin_cpu_supports("sse3");
  rc_generators[ID_MFC1] = gen_mfc1;
  rc_generators[ID_DMFC1] = gen_dmfc1;
  rc_generators[ID_MTC1] = gen_mtc1;
  rc_generators[ID_DMTC1] = gen_dmtc1;
  rc_generators[ID_CFC1] = gen_cfc1;
  rc_generators[ID_CTC1] = gen_ctc1;
#define TARVANE_FPU_FORMAT(fmt, T)                                                        \
  rc_generators[ID_ADD_##fmt] = gen_arith<T, FADD>;                                       \
  rc_generators[ID_SUB_##fmt] = gen_arith<T, FSUB>;                                       \
  rc_generators[ID_MUL_##fmt] = gen_arith<T, FMUL>;                                       \
  rc_generators[ID_DIV_##fmt] = gen_arith<T, FDIV>;                                       \
  rc_generators[ID_SQRT_##fmt] = gen_unary<T, SQRT>;                                      \
  rc_generators[ID_ABS_##fmt] = gen_unary<T, ABS>;                                        \
  rc_generators[ID_NEG_##fmt] = gen_unary<T, NEG>;                                        \
  rc_generators[ID_MOV_##fmt] = gen_mov<T>;                                               \
  rc_generators[ID_ROUND_L_##fmt] = gen_cvt_int<int64_t, T, FpuRound::Nearest>;          \
  rc_generators[ID_TRUNC_L_##fmt] = gen_cvt_int<int64_t, T, FpuRound::Zero>;             \
  rc_generators[ID_CEIL_L_##fmt] = gen_cvt_int<int64_t, T, FpuRound::Up>;                \
  rc_generators[ID_FLOOR_L_##fmt] = gen_cvt_int<int64_t, T, FpuRound::Down>;             \
  rc_generators[ID_ROUND_W_##fmt] = gen_cvt_int<int32_t, T, FpuRound::Nearest>;          \
  rc_generators[ID_TRUNC_W_##fmt] = gen_cvt_int<int32_t, T, FpuRound::Zero>;             \
  rc_generators[ID_CEIL_W_##fmt] = gen_cvt_int<int32_t, T, FpuRound::Up>;                \
  rc_generators[ID_FLOOR_W_##fmt] = gen_cvt_int<int32_t, T, FpuRound::Down>;             \
  rc_generators[ID_CVT_W_##fmt] = gen_cvt_int<int32_t, T, FpuRound::Current>;            \
  rc_generators[ID_CVT_L_##fmt] = gen_cvt_int<int64_t, T, FpuRound::Current>;            \
  rc_generators[ID_C_UN_##fmt] = gen_compare<T, 49>;                                      \
  rc_generators[ID_C_EQ_##fmt] = gen_compare<T, 50>;                                      \
  rc_generators[ID_C_UEQ_##fmt] = gen_compare<T, 51>;                                     \
  rc_generators[ID_C_OLT_##fmt] = gen_compare<T, 52>;                                     \
  rc_generators[ID_C_ULT_##fmt] = gen_compare<T, 53>;                                     \
  rc_generators[ID_C_OLE_##fmt] = gen_compare<T, 54>;                                     \
  rc_generators[ID_C_ULE_##fmt] = gen_compare<T, 55>;                                     \
  rc_generators[ID_C_SF_##fmt] = gen_compare<T, 56>;                                      \
  rc_generators[ID_C_NGLE_##fmt] = gen_compare<T, 57>;                                    \
  rc_generators[ID_C_SEQ_##fmt] = gen_compare<T, 58>;                                     \
  rc_generators[ID_C_NGL_##fmt] = gen_compare<T, 59>;                                     \
  rc_generators[ID_C_LT_##fmt] = gen_compare<T, 60>;                                      \
  rc_generators[ID_C_NGE_##fmt] = gen_compare<T, 61>;                                     \
  rc_generators[ID_C_LE_##fmt] = gen_compare<T, 62>;                                      \
  rc_generators[ID_C_NGT_##fmt] = gen_compare<T, 63>;
  TARVANE_FPU_FORMAT(S, float)
  TARVANE_FPU_FORMAT(D, double)
#undef TARVANE_FPU_FORMAT
  rc_generators[ID_C_F] = gen_compare<double, 48>;
  rc_generators[ID_CVT_D_S] = gen_cvt<double, float>;
  rc_generators[ID_CVT_S_D] = gen_cvt<float, double>;
  rc_generators[ID_CVT_S_W] = gen_cvt<float, int32_t>;
  rc_generators[ID_CVT_D_W] = gen_cvt<double, int32_t>;
  rc_generators[ID_CVT_S_L] = gen_cvt<float, int64_t>;
  rc_generators[ID_CVT_D_L] = gen_cvt<double, int64_t>;
}

}  // namespace x86
