// FPU state shared by every core: register views, rounding control and the
// messages and exceptions of the FPU operations.
#include <cfenv>
#include <cstdio>

#include "core/r4300/cop1.h"
#include "core/r4300/cop1_arith.h"
#include "core/r4300/exception.h"
#include "core/r4300/state.h"
#include "platform/low_arena.h"

uint32_t& fpu_control_word = *low_arena_new<uint32_t>();

void remap_fpu_views(bool fr) {
  auto* words = reinterpret_cast<unsigned char*>(r4300.fgr);
  for (unsigned i = 0; i < 32; ++i) {
    if (fr) {
      r4300.fpr_s[i] = words + 8 * i;
      r4300.fpr_d[i] = words + 8 * i;
    } else {
      // Even registers: low half of word i/2 and the whole word; odd
      // registers: its high half (odd double views keep their pointer).
      r4300.fpr_s[i] = words + 8 * (i / 2) + 4 * (i & 1);
      if ((i & 1) == 0) r4300.fpr_d[i] = words + 8 * (i / 2);
    }
  }
}

void set_fpu_rounding_from_fcr31() {
  static constexpr int kHostMode[4] = {FE_TONEAREST, FE_TOWARDZERO, FE_UPWARD, FE_DOWNWARD};
  unsigned mode = r4300.fcr31 & 3;
  std::fesetround(kHostMode[mode]);  // x87 and SSE rounding control
  uint16_t cw = kX87ControlWord[mode];
  asm volatile("fldcw %0" : : "m"(cw));  // also fixes precision and exception masks
  fpu_control_word = cw;
}

void fpu_ctc1(const OperandsR& o) {
  if (o.rd_number == 31) r4300.fcr31 = uint32_t(*o.rt);
  set_fpu_rounding_from_fcr31();
}

void fpu_report_div_by_zero(bool single) { std::printf(single ? "div_s by 0\n" : "div_d by 0\n"); }

bool fpu_invalid_operation() {
  r4300.fcr31 = (r4300.fcr31 & ~kFcr31CauseMask) | kFcr31CauseV;
  if (r4300.fcr31 & kFcr31EnableV) {
    take_exception(EXC_FPE);
    return false;
  }
  r4300.fcr31 |= kFcr31FlagV;
  return true;
}

void fpu_unimplemented() {
  r4300.fcr31 = (r4300.fcr31 & ~kFcr31CauseMask) | kFcr31CauseE;
  take_exception(EXC_FPE);
}
