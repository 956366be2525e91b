// The vector unit's computational instructions, one routine per function
// code (bits 0-5), in tables: the scalar implementation of every
// instruction, and SIMD tables that take their fast routines where SSE
// helps and the scalar ones elsewhere. The routines read vd, vs, vt and
// the element field from rsp.inst.
#pragma once
#include <cstdint>

#include "state.h"

using VuOp = void (*)();

enum VuImpl : int { VU_SCALAR = 0, VU_SSE2 = 1, VU_SSE41 = 2 };

// The table the interpreter runs.
extern VuOp vu_ops[64];
// Chooses the implementation: the one asked for, or the best the processor
// has below it. Returns the one in effect.
int vu_select(int wanted);
// The best this processor runs.
int vu_best();
// A table by implementation (VU_SSE41 only where the processor has it).
const VuOp* vu_table(int impl);

// Element selection of the vt operand: for each element i of the result,
// the element of vt it takes, by the 4-bit element field.
extern const uint8_t vu_select_lanes[16][8];

// The scalar table, filled in vu_scalar.cpp; the SIMD files copy it and
// put their own routines over it.
extern VuOp vu_scalar_ops[64];
void vu_fill_sse2(VuOp* table);
void vu_fill_sse41(VuOp* table);

// Divide unit (vu_divide.cpp): VRCP, VRCPL, VRCPH, VRSQ, VRSQL, VRSQH and
// VMOV, and the reciprocal tables.
void vu_vrcp();
void vu_vrcpl();
void vu_vrcph();
void vu_vrsq();
void vu_vrsql();
void vu_vrsqh();
void vu_vmov();
// 32-bit reciprocal and inverse square root as the unit computes them.
uint32_t rsp_reciprocal(int32_t input);
uint32_t rsp_inverse_sqrt(int32_t input);
extern const uint16_t* rcp_table;  // 512 entries each
extern const uint16_t* rsq_table;
