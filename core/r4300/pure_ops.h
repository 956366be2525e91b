// Operations of the pure interpreter (internal to core/r4300/pure_*.cpp).
// Each takes no arguments and works on the scratch record r4300.PC, the
// current word r4300.op and the fetch address r4300.interp_addr.
//
// Every operation is named after the instruction identifier it executes
// (pure_ADDIU executes ID_ADDIU, recompiler/decoder.h): the pure
// interpreter's own tables (pure_dispatch.cpp) turn a word into an
// identifier, and the operation table is built from these names.
#pragma once
#include <cstdint>

#include "core/r4300/pure_interp.h"
#include "core/r4300/state.h"
#include "recompiler/decoder.h"
#include "recompiler/records.h"

// Execution of the word fetch_instruction() has just fetched (a routine of
// the operation table, or nothing after a failed fetch).
extern OpFn pure_fetched_op;

// Executes the fetched instruction; GPR 0 stays zero whatever it wrote.
inline void pure_execute() {
  pure_fetched_op();
  r4300.gpr[0] = 0;
}

// Fetch and execute one instruction (a main-loop turn or a delay slot).
inline void pure_fetch_execute() {
  fetch_instruction();
  pure_execute();
  ++pure_instructions;
}

// Shared semantics in integer_ops.h, advancing after the effect.
#define TARVANE_PURE_ARITH(X)                                                                     \
  X(ADDIU) X(DADDIU) X(SLTI) X(SLTIU) X(ANDI) X(ORI) X(XORI) X(LUI)                               \
  X(ADDU) X(SUBU) X(DADDU) X(DSUBU) X(AND) X(OR) X(XOR) X(NOR) X(SLT) X(SLTU)                     \
  X(SLL) X(SRL) X(SRA) X(SLLV) X(SRLV) X(SRAV) X(DSLL) X(DSRL) X(DSRA) X(DSLL32) X(DSRL32)        \
  X(DSRA32) X(DSLLV) X(DSRLV) X(DSRAV) X(MFHI) X(MTHI) X(MFLO) X(MTLO)                            \
  X(MULT) X(MULTU) X(DMULT) X(DMULTU) X(DIV) X(DIVU) X(DDIV) X(DDIVU)

// Shared semantics in integer_ops.h, advancing before the access.
#define TARVANE_PURE_MEMORY(X)                                                                    \
  X(LB) X(LBU) X(LH) X(LHU) X(LW) X(LWU) X(LD) X(LL) X(LLD) X(LWL) X(LWR) X(LDL) X(LDR)           \
  X(SB) X(SH) X(SW) X(SD) X(SC) X(SCD) X(SWL) X(SWR) X(SDL) X(SDR)

// Trap conditions in integer_ops.h: the trap exception, or advance.
#define TARVANE_PURE_TRAPS(X)                                                                     \
  X(TGE) X(TGEU) X(TLT) X(TLTU) X(TEQ) X(TNE) X(TGEI) X(TGEIU) X(TLTI) X(TLTIU) X(TEQI) X(TNEI)

// The FPU operations on the F form (cop1_pure.cpp).
#define TARVANE_PURE_FPU(X)                                                                       \
  TARVANE_FPU_ARITH(X, S) TARVANE_FPU_ARITH(X, D) X(CVT_D_S) X(CVT_S_D)                           \
  X(C_F) TARVANE_FPU_COMPARES(X, S) TARVANE_FPU_COMPARES(X, D)                                    \
  X(CVT_S_W) X(CVT_D_W) X(CVT_S_L) X(CVT_D_L)

// Everything else: system instructions, the jumps (the branch families are
// TARVANE_BRANCH_FAMILIES), COP0 and the other COP1 operations.
#define TARVANE_PURE_OTHER(X)                                                                     \
  X(NOP) X(RESERVED) X(COP2) X(SYSCALL) X(BREAK) X(SYNC) X(JR) X(JALR)                            \
  X(MFC0) X(DMFC0) X(MTC0) X(DMTC0) X(TLBR) X(TLBWI) X(TLBWR) X(TLBP) X(ERET)                     \
  X(RESERVED_COP1) X(FPU_UNIMPLEMENTED) X(MFC1) X(DMFC1) X(CFC1) X(MTC1) X(DMTC1) X(CTC1)         \
  X(LWC1) X(LDC1) X(SWC1) X(SDC1)

#define TARVANE_PURE_OPS(X)                                                                       \
  TARVANE_PURE_ARITH(X) TARVANE_PURE_MEMORY(X) TARVANE_PURE_TRAPS(X) TARVANE_PURE_FPU(X)          \
  TARVANE_PURE_OTHER(X) TARVANE_BRANCH_FAMILIES(X)

#define TARVANE_PURE_DECLARE(n) void pure_##n();
TARVANE_PURE_OPS(TARVANE_PURE_DECLARE)
#undef TARVANE_PURE_DECLARE
