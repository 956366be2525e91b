// COP1 operations of the pure interpreter (core/r4300/cop1_ops.h): moves,
// BC1 branches, the S, D, W and L operations and the FPU loads and stores,
// on the scratch record the decoder filled; ordinary operations advance the
// fetch address by 4.
#include "core/r4300/cop1_ops.h"
#include "core/r4300/pure_ops.h"

namespace {

struct PureStep {
  static void advance() { r4300.interp_addr += 4; }
  static uint32_t position() { return r4300.interp_addr; }
  static void after_store() {}
};
using Ops = Cop1Ops<PureStep>;

void bc1(bool (*condition)(), bool likely) {
  if (!check_cop1_usable()) return;
  pure_cond_branch_late(condition, likely);
}

}  // namespace

TARVANE_COP1_OPERATIONS(Ops, pure_)

void pure_BC1F() { bc1(fpu_condition_clear, false); }
void pure_BC1T() { bc1(fpu_condition_set, false); }
void pure_BC1FL() { bc1(fpu_condition_clear, true); }
void pure_BC1TL() { bc1(fpu_condition_set, true); }
