// Operations of the pure interpreter (internal to core/r4300/pure_*.cpp).
// Each takes no arguments and works on the scratch record r4300.PC, the
// current word r4300.op and the fetch address r4300.interp_addr.
#pragma once
#include <cstdint>

#include "core/r4300/pure_interp.h"
#include "core/r4300/state.h"
#include "recompiler/records.h"

// Execution of the word fetch_instruction() has just fetched (a routine of
// the main table, or nothing after a failed fetch).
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

extern const OpFn pure_main_table[64];

void pure_NI();  // not implemented: "NI:%x\n" and the stop request

#define TARVANE_PURE_ARITH(X)                                                                     \
  X(ADDIU) X(DADDIU) X(SLTI) X(SLTIU) X(ANDI) X(ORI) X(XORI) X(LUI)                               \
  X(ADDU) X(SUBU) X(DADDU) X(DSUBU) X(AND) X(OR) X(XOR) X(NOR) X(SLT) X(SLTU)                     \
  X(SLL) X(SRL) X(SRA) X(SLLV) X(SRLV) X(SRAV) X(DSLL) X(DSRL) X(DSRA) X(DSLL32) X(DSRL32)        \
  X(DSRA32) X(DSLLV) X(DSRLV) X(DSRAV) X(MFHI) X(MTHI) X(MFLO) X(MTLO)                            \
  X(MULT) X(MULTU) X(DMULT) X(DMULTU) X(DIV) X(DIVU) X(DDIV) X(DDIVU)

#define TARVANE_PURE_MEMORY(X)                                                                    \
  X(LB) X(LBU) X(LH) X(LHU) X(LW) X(LWU) X(LD) X(LL) X(LWL) X(LWR) X(LDL) X(LDR)                  \
  X(SB) X(SH) X(SW) X(SD) X(SC) X(SWL) X(SWR) X(SDL) X(SDR)

#define TARVANE_PURE_DECLARE(n) void pure_##n();
TARVANE_PURE_ARITH(TARVANE_PURE_DECLARE)
TARVANE_PURE_MEMORY(TARVANE_PURE_DECLARE)
#undef TARVANE_PURE_DECLARE

void pure_TEQ();
void pure_SYSCALL();
void pure_SYNC();
void pure_CACHE();

void pure_J();
void pure_JAL();
void pure_JR();
void pure_JALR();
void pure_BEQ();
void pure_BNE();
void pure_BLEZ();
void pure_BGTZ();
void pure_BEQL();
void pure_BNEL();
void pure_BLEZL();
void pure_BGTZL();
void pure_BLTZ();
void pure_BGEZ();
void pure_BLTZL();
void pure_BGEZL();
void pure_BLTZAL();
void pure_BGEZAL();
void pure_BLTZALL();
void pure_BGEZALL();
