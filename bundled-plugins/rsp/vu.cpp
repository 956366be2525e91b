// Which vector unit implementation runs: chosen once from what the
// processor has, and changeable for the tests and the benchmark.
#include <cstring>

#include "vu.h"

VuOp vu_ops[64];

namespace {

VuOp sse2_ops[64];
VuOp sse41_ops[64];
bool filled = false;

void fill() {
  if (filled) return;
  std::memcpy(sse2_ops, vu_scalar_ops, sizeof sse2_ops);
  vu_fill_sse2(sse2_ops);
  std::memcpy(sse41_ops, vu_scalar_ops, sizeof sse41_ops);
  if (__builtin_cpu_supports("sse4.1")) vu_fill_sse41(sse41_ops);
  filled = true;
}

}  // namespace

int vu_best() { return __builtin_cpu_supports("sse4.1") ? VU_SSE41 : VU_SSE2; }

const VuOp* vu_table(int impl) {
  fill();
  if (impl >= VU_SSE41 && vu_best() >= VU_SSE41) return sse41_ops;
  if (impl >= VU_SSE2) return sse2_ops;
  return vu_scalar_ops;
}

int vu_select(int wanted) {
  int impl = wanted < VU_SCALAR ? VU_SCALAR : wanted;
  if (impl > vu_best()) impl = vu_best();
  std::memcpy(vu_ops, vu_table(impl), sizeof vu_ops);
  return impl;
}
