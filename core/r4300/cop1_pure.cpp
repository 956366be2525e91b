// COP1 operations of the pure interpreter: the COP1 dispatch with its BC,
// S, D, W and L tables, and the FPU loads and stores. Operands come from
// the scratch record the decoder filled; ordinary operations advance the
// fetch address by 4.
#include <cstdio>
#include <utility>

#include "core/emu/run_state.h"
#include "core/r4300/cop1.h"
#include "core/r4300/cop1_arith.h"
#include "core/r4300/exception.h"
#include "core/r4300/pure_interp.h"
#include "core/r4300/state.h"
#include "memory/memory.h"

namespace {

using Op = void (*)();

void NI() {
  std::printf("NI:%x\n", r4300.op);
  request_stop();
}

template <void (*Sem)(const OperandsF&)> void f_op() {
  Sem(r4300.PC->f.f);
  r4300.interp_addr += 4;
}
template <void (*Sem)(const OperandsR&)> void r_op() {
  Sem(r4300.PC->f.r);
  r4300.interp_addr += 4;
}

// BC1F, BC1T, BC1FL, BC1TL by bits 16-17. The condition bit is read
// before the delay slot for the idle-loop test and the likely skip, and
// again after it for the change of flow.
bool cond_clear() { return (r4300.fcr31 & kFcr31Condition) == 0; }
bool cond_set() { return (r4300.fcr31 & kFcr31Condition) != 0; }
void BC1F() { pure_cond_branch_late(cond_clear, false); }
void BC1T() { pure_cond_branch_late(cond_set, false); }
void BC1FL() { pure_cond_branch_late(cond_clear, true); }
void BC1TL() { pure_cond_branch_late(cond_set, true); }
constexpr Op kBcTable[4] = {BC1F, BC1T, BC1FL, BC1TL};
void BC() { kBcTable[(r4300.op >> 16) & 3](); }

// Entries shared by the S and D tables (bits 0-5), T = float or double.
template <class T> constexpr auto fmt_table() {
  struct Table {
    Op op[64];
  } t{};
  for (Op& e : t.op) e = NI;
  t.op[0] = f_op<fpu_add<T>>;
  t.op[1] = f_op<fpu_sub<T>>;
  t.op[2] = f_op<fpu_mul<T>>;
  t.op[3] = f_op<fpu_div<T>>;
  t.op[4] = f_op<fpu_sqrt_op<T>>;
  t.op[5] = f_op<fpu_abs<T>>;
  t.op[6] = f_op<fpu_mov<T>>;
  t.op[7] = f_op<fpu_neg<T>>;
  t.op[8] = f_op<fpu_cvt_int<int64_t, T, FpuRound::Nearest>>;   // ROUND.L
  t.op[9] = f_op<fpu_cvt_int<int64_t, T, FpuRound::Zero>>;      // TRUNC.L
  t.op[10] = f_op<fpu_cvt_int<int64_t, T, FpuRound::Up>>;       // CEIL.L
  t.op[11] = f_op<fpu_cvt_int<int64_t, T, FpuRound::Down>>;     // FLOOR.L
  t.op[12] = f_op<fpu_cvt_int<int32_t, T, FpuRound::Nearest>>;  // ROUND.W
  t.op[13] = f_op<fpu_cvt_int<int32_t, T, FpuRound::Zero>>;     // TRUNC.W
  t.op[14] = f_op<fpu_cvt_int<int32_t, T, FpuRound::Up>>;       // CEIL.W
  t.op[15] = f_op<fpu_cvt_int<int32_t, T, FpuRound::Down>>;     // FLOOR.W
  if constexpr (sizeof(T) == 4) {
    t.op[33] = f_op<fpu_cvt<double, float>>;  // CVT.D.S
  } else {
    t.op[32] = f_op<fpu_cvt<float, double>>;  // CVT.S.D
  }
  t.op[36] = f_op<fpu_cvt_int<int32_t, T, FpuRound::Current>>;  // CVT.W
  t.op[37] = f_op<fpu_cvt_int<int64_t, T, FpuRound::Current>>;  // CVT.L
  [&]<unsigned... C>(std::integer_sequence<unsigned, C...>) {
    ((t.op[48 + C] = f_op<fpu_compare<T, 48 + C>>), ...);
  }(std::make_integer_sequence<unsigned, 16>{});
  return t;
}
// W and L tables: CVT.S (32) and CVT.D (33) from the integer I.
template <class I> constexpr auto int_table() {
  struct Table {
    Op op[64];
  } t{};
  for (Op& e : t.op) e = NI;
  t.op[32] = f_op<fpu_cvt<float, I>>;
  t.op[33] = f_op<fpu_cvt<double, I>>;
  return t;
}

constexpr auto kSTable = fmt_table<float>();
constexpr auto kDTable = fmt_table<double>();
constexpr auto kWTable = int_table<int32_t>();
constexpr auto kLTable = int_table<int64_t>();

void S() { kSTable.op[r4300.op & 63](); }
void D() { kDTable.op[r4300.op & 63](); }
void W() { kWTable.op[r4300.op & 63](); }
void L() { kLTable.op[r4300.op & 63](); }

// COP1 table by bits 21-25.
constexpr auto kCop1Table = [] {
  struct Table {
    Op op[32];
  } t{};
  for (Op& e : t.op) e = NI;
  t.op[0] = r_op<fpu_mfc1>;
  t.op[1] = r_op<fpu_dmfc1>;
  t.op[2] = r_op<fpu_cfc1>;
  t.op[4] = r_op<fpu_mtc1>;
  t.op[5] = r_op<fpu_dmtc1>;
  t.op[6] = r_op<fpu_ctc1>;
  t.op[8] = BC;
  t.op[16] = S;
  t.op[17] = D;
  t.op[20] = W;
  t.op[21] = L;
  return t;
}();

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
  uint32_t a = lf_address();
  r4300.interp_addr += 4;
  address = a;
  value = fpu_get<V>(r4300.PC->f.lf.ft);
  table[a >> 16]();
}

}  // namespace

void pure_COP1() {
  if (!check_cop1_usable()) return;
  kCop1Table.op[(r4300.op >> 21) & 31]();
}

void pure_LWC1() {
  if (!check_cop1_usable()) return;
  fpu_load<uint32_t>(readmem);
}

void pure_LDC1() {
  if (!check_cop1_usable()) return;
  fpu_load<uint64_t>(readmemd);
}

void pure_SWC1() {
  if (!check_cop1_usable()) return;
  fpu_store(wword, writemem);
}

void pure_SDC1() {
  if (!check_cop1_usable()) return;
  fpu_store(wdword, writememd);
}
