// Extra entries of the RSP plug-in for its tests and the benchmark (found
// with dlsym; the host never calls them).
//
//   int RspSelectVectorUnit(int impl)   0 scalar, 1 SSE2, 2 SSE4.1: runs
//       that one from now on (or the best the processor has below it) and
//       returns the one in effect.
//   uint64_t RspInstructions()          instructions run since loading.
//   int RspRunVectorOp(int impl, uint32_t instruction, RspVectorState*)
//       runs one vector computational instruction (a COP2 word with bit 25
//       set) with implementation impl on the given state and writes the
//       state back; 0 when impl is not available.
#pragma once
#include <cstdint>

struct RspVectorState {
  uint16_t vr[32][8];     // element 0 first
  uint16_t acc[3][8];     // bits 47..32, 31..16, 15..0
  uint16_t flags[5][8];   // VCO low, VCO high, VCC low, VCC high, VCE: 0 or 0xFFFF per element
  int32_t div_in, div_out;
  bool div_dp;
};

using RspSelectVectorUnitFn = int (*)(int);
using RspInstructionsFn = uint64_t (*)();
using RspRunVectorOpFn = int (*)(int, uint32_t, RspVectorState*);
