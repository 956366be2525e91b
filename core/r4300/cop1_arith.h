// Host arithmetic of the FPU, shared by every core.
//
// How results are computed, so that the interpreters and the x87 code of
// the recompiler agree to the last bit:
//
// - Rounding. FCR31 bits 0-1 select the host rounding mode, applied once by
//   set_fpu_rounding_from_fcr31() (CTC1, core start, savestate load):
//   fesetround() sets the x87 and the SSE rounding control together, and the
//   x87 control word is then loaded whole (kX87ControlWord: 64-bit
//   significand, every exception masked), so the precision control is known
//   too. The rounding mode is never changed anywhere else; ROUND, TRUNC,
//   CEIL and FLOOR use exact integral functions (roundevenl, truncl, ceill,
//   floorl) instead of switching the mode, which gives exactly what FISTP
//   under the fixed control words gives. No arithmetic sits in the same
//   function as a mode change, so -frounding-math cannot be defeated by
//   code motion across it.
// - Intermediates. Every operand is loaded into the x87 unit as a long
//   double (80-bit, 64-bit significand); ADD, SUB, MUL, DIV and SQRT are
//   x87 operations in the current mode and the result is rounded again, in
//   the same mode, to the destination format when it is stored. This double
//   rounding is intended: it is what FLD / FADD / FSTP produce. fpu_x87()
//   hides the origin of an operand from the compiler, which would otherwise
//   narrow float arithmetic to SSE (equal results, but SSE propagates NaN
//   payloads differently from the x87 and does not quiet signalling NaNs on
//   ABS and NEG).
// - SQRT is FSQRT on the widened operand, rounded to the destination: the
//   x87 square root at 64-bit precision is the host's square root under the
//   control words above, for single and double alike.
// - Integer conversions (CVT.W/L, ROUND/TRUNC/CEIL/FLOOR.W/L) go through
//   fpu_to_int(): the value is first made integral in the requested mode,
//   then checked; NaN, infinities and values outside the destination range
//   give the x87 "integer indefinite" (0x80000000, 0x8000000000000000), as
//   FISTP does, and never reach a C++ cast that would be undefined.
// - Integer to float conversions load the integer exactly (FILD) and round
//   once to the destination.
// - The register views are byte pointers (r4300.fpr_s / fpr_d); values move
//   in and out with memcpy, so no uint64_t storage is read through a float*
//   or double*.
// - The host masks every exception. FCR31 gets cause and flag bits, and the
//   emulated program a floating-point exception, only where the FPU itself
//   raises one: the invalid operation of a signalling compare on a NaN and
//   the unimplemented operation of an encoding it does not define. The
//   arithmetic sets no cause or flag bits.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/r4300/state.h"
#include "recompiler/records.h"

#if !defined(__x86_64__)
#error "the FPU emulation computes on the x87 unit of an x86-64 host"
#endif

// x87 control words by FCR31 rounding mode: nearest, toward zero, up, down.
constexpr uint16_t kX87ControlWord[4] = {0x33F, 0xF3F, 0xB3F, 0x73F};
// The control word of FCR31's current mode (low arena, so generated code
// can load it with FLDCW [m]).
extern uint32_t& fpu_control_word;

constexpr uint32_t kFcr31Condition = 0x800000;  // bit 23, set by compares
constexpr uint32_t kFcr31DivZeroEnable = 0x400;  // bit 10: report division by zero
constexpr uint32_t kFcr31CauseMask = 0x3F000;    // cause bits 12-17
constexpr uint32_t kFcr31CauseE = 0x20000;       // unimplemented operation
constexpr uint32_t kFcr31CauseV = 0x10000;       // invalid operation
constexpr uint32_t kFcr31EnableV = 0x800;
constexpr uint32_t kFcr31FlagV = 0x40;

// ---- Register views ------------------------------------------------------
// 4-byte types use the single view, 8-byte types the double view.
template <class T> inline unsigned char* fpu_view(unsigned r) {
  static_assert(sizeof(T) == 4 || sizeof(T) == 8);
  if constexpr (sizeof(T) == 4) {
    return r4300.fpr_s[r];
  } else {
    return r4300.fpr_d[r];
  }
}
template <class T> inline T fpu_get(unsigned r) {
  T v;
  std::memcpy(&v, fpu_view<T>(r), sizeof v);
  return v;
}
template <class T> inline void fpu_set(unsigned r, T v) { std::memcpy(fpu_view<T>(r), &v, sizeof v); }

// ---- Host arithmetic -----------------------------------------------------
// The value as an x87 register the compiler knows nothing about.
inline long double fpu_x87(long double x) {
  asm("" : "+t"(x));
  return x;
}
inline long double fpu_sqrt(long double x) {
  asm("fsqrt" : "+t"(x));
  return x;
}

enum class FpuRound { Current, Nearest, Zero, Up, Down };

// Integral value of v in the given mode (Current: FCR31's mode).
inline long double fpu_integral(long double v, FpuRound mode) {
  switch (mode) {
    case FpuRound::Current: return rintl(v);
    case FpuRound::Nearest: return roundevenl(v);
    case FpuRound::Zero: return truncl(v);
    case FpuRound::Up: return ceill(v);
    case FpuRound::Down: return floorl(v);
  }
  return v;
}

// The one float-to-integer conversion: FISTP semantics for I = int32_t or
// int64_t, with the integer indefinite for NaN and out-of-range values.
template <class I> inline I fpu_to_int(long double v, FpuRound mode) {
  static_assert(sizeof(I) == 4 || sizeof(I) == 8);
  constexpr long double lo = sizeof(I) == 4 ? -0x1p31L : -0x1p63L;
  constexpr long double hi = sizeof(I) == 4 ? 0x1p31L : 0x1p63L;  // exclusive
  long double r = fpu_integral(fpu_x87(v), mode);
  if (!(r >= lo && r < hi)) {  // NaN fails both comparisons
    return sizeof(I) == 4 ? I(INT32_MIN) : I(INT64_MIN);
  }
  return static_cast<I>(r);  // integral and in range: exact
}

// ---- Messages and exceptions ---------------------------------------------
void fpu_report_div_by_zero(bool single);  // "div_s by 0\n" / "div_d by 0\n"
// The invalid operation of the current instruction: the cause field becomes
// V; with the V enable set the floating-point exception is taken and false
// returned (the instruction is not completed), otherwise the V flag is set
// and true returned.
bool fpu_invalid_operation();
// The unimplemented operation: cause field E and the floating-point
// exception, which has no enable.
void fpu_unimplemented();

// ---- Operations ----------------------------------------------------------
// One routine per COP1 operation, on a decoded record's operands; T is float
// (S) or double (D). The cores wrap them with their own way of advancing.

template <class T> inline void fpu_add(const OperandsF& o) {
  fpu_set<T>(o.fd, static_cast<T>(fpu_x87(fpu_get<T>(o.fs)) + fpu_x87(fpu_get<T>(o.ft))));
}
template <class T> inline void fpu_sub(const OperandsF& o) {
  fpu_set<T>(o.fd, static_cast<T>(fpu_x87(fpu_get<T>(o.fs)) - fpu_x87(fpu_get<T>(o.ft))));
}
template <class T> inline void fpu_mul(const OperandsF& o) {
  fpu_set<T>(o.fd, static_cast<T>(fpu_x87(fpu_get<T>(o.fs)) * fpu_x87(fpu_get<T>(o.ft))));
}
template <class T> inline void fpu_div(const OperandsF& o) {
  T divisor = fpu_get<T>(o.ft);
  if ((r4300.fcr31 & kFcr31DivZeroEnable) && divisor == 0) fpu_report_div_by_zero(sizeof(T) == 4);
  fpu_set<T>(o.fd, static_cast<T>(fpu_x87(fpu_get<T>(o.fs)) / fpu_x87(divisor)));
}
template <class T> inline void fpu_sqrt_op(const OperandsF& o) {
  fpu_set<T>(o.fd, static_cast<T>(fpu_sqrt(fpu_x87(fpu_get<T>(o.fs)))));
}
template <class T> inline void fpu_abs(const OperandsF& o) {
  fpu_set<T>(o.fd, static_cast<T>(fabsl(fpu_x87(fpu_get<T>(o.fs)))));
}
template <class T> inline void fpu_neg(const OperandsF& o) {
  fpu_set<T>(o.fd, static_cast<T>(-fpu_x87(fpu_get<T>(o.fs))));
}
// MOV copies the word (S) or doubleword (D) unchanged.
template <class T> inline void fpu_mov(const OperandsF& o) {
  if constexpr (sizeof(T) == 4) {
    fpu_set<uint32_t>(o.fd, fpu_get<uint32_t>(o.fs));
  } else {
    fpu_set<uint64_t>(o.fd, fpu_get<uint64_t>(o.fs));
  }
}

// CVT between the floating formats and from the integer formats (W =
// int32_t in the single view, L = int64_t in the double view): load exactly,
// round once to the destination in the current mode.
template <class To, class From> inline void fpu_cvt(const OperandsF& o) {
  fpu_set<To>(o.fd, static_cast<To>(fpu_x87(static_cast<long double>(fpu_get<From>(o.fs)))));
}
// CVT.W/L (Current) and ROUND/TRUNC/CEIL/FLOOR.W/L from S or D.
template <class I, class From, FpuRound M> inline void fpu_cvt_int(const OperandsF& o) {
  fpu_set<I>(o.fd, fpu_to_int<I>(fpu_get<From>(o.fs), M));
}

// C.cond.fmt, cond = function field 48..63. Bit 0 of the condition accepts
// unordered operands, bit 1 equality, bit 2 less-than; conditions 56-63
// signal an invalid operation on a NaN operand and then give 0. False when
// that raised the floating-point exception: the condition is not written
// and the instruction is not completed.
template <class T, unsigned Cond> inline bool fpu_compare(const OperandsF& o) {
  static_assert(Cond >= 48 && Cond <= 63);
  long double a = fpu_x87(fpu_get<T>(o.fs));
  long double b = fpu_x87(fpu_get<T>(o.ft));
  bool result;
  if (std::isnan(a) || std::isnan(b)) {
    if constexpr ((Cond & 8) != 0) {
      if (!fpu_invalid_operation()) return false;
      result = false;
    } else {
      result = (Cond & 1) != 0;
    }
  } else {
    result = ((Cond & 2) && a == b) || ((Cond & 4) && a < b);
  }
  if (result) {
    r4300.fcr31 |= kFcr31Condition;
  } else {
    r4300.fcr31 &= ~kFcr31Condition;
  }
  return true;
}

// ---- Moves (COP1 R form: rt is the GPR, rd_number the FPU register) -------
inline void fpu_set_gpr(int64_t* rt, int64_t v) {
  if (rt != &r4300.gpr[0]) *rt = v;
}
inline void fpu_mfc1(const OperandsR& o) { fpu_set_gpr(o.rt, int32_t(fpu_get<uint32_t>(o.rd_number))); }
inline void fpu_dmfc1(const OperandsR& o) { fpu_set_gpr(o.rt, int64_t(fpu_get<uint64_t>(o.rd_number))); }
inline void fpu_mtc1(const OperandsR& o) { fpu_set<uint32_t>(o.rd_number, uint32_t(*o.rt)); }
inline void fpu_dmtc1(const OperandsR& o) { fpu_set<uint64_t>(o.rd_number, uint64_t(*o.rt)); }
inline void fpu_cfc1(const OperandsR& o) {
  if (o.rd_number == 31) {
    fpu_set_gpr(o.rt, int32_t(r4300.fcr31));
  } else if (o.rd_number == 0) {
    fpu_set_gpr(o.rt, int32_t(r4300.fcr0));
  }
}
void fpu_ctc1(const OperandsR& o);
