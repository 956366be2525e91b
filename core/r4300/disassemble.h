// The R4300 disassembler of the trace logger: one instruction word as text,
// and the values an instruction works with, read from the processor state
// before it runs.
//
// Words are classified through the pure interpreter's identifier tables
// (pure_instr_id), so what the disassembler calls an instruction is what
// the cores execute; encodings the cores reserve read "undef".
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Operand classes: the layout of the operands and the inputs that are
// logged (letters: r general register, s signed immediate "+hhhh", u
// unsigned immediate "hhhh", p address "hhhhhhhh", c COP0 register, f FPU
// register "fNN", a shift amount "NN").
enum DisClass : uint8_t {
  DIS_NONE = 0,        // (no operands)
  DIS_R_S = 1,         // r, s             lui
  DIS_R_R_S = 2,       // r, r, s          addi, addiu, slti, daddi, daddiu
  DIS_R_R_U = 3,       // r, r, u          andi, ori, xori, sltiu
  DIS_P_FPU = 4,       // p                bc1f, bc1t and their likely forms
  DIS_R_P = 5,         // r, p             bgez, bltz, blez, bgtz and their forms
  DIS_R_R_P = 6,       // r, r, p          beq, bne and their likely forms
  DIS_LOAD = 7,        // r, s(r)
  DIS_STORE = 8,       // r, s(r)
  DIS_JR = 9,          // r
  DIS_JUMP = 10,       // p                j, jal
  DIS_FROM_C0 = 11,    // r, c             mfc0, dmfc0
  DIS_TO_C0 = 12,      // r, c             mtc0, dmtc0
  DIS_FROM_C1 = 13,    // r, f             mfc1, dmfc1, cfc1
  DIS_TO_C1 = 14,      // r, f             mtc1, dmtc1, ctc1
  DIS_HILO = 15,       // r                mfhi, mflo, mthi, mtlo
  DIS_R_R = 16,        // r, r             mult, div and their forms, jalr
  DIS_R_R_R = 17,      // r, r, r          add, sub, and, or, slt, shifts by register
  DIS_SHIFT = 18,      // r, r, a          sll, srl, sra and their 64-bit forms
  DIS_FPU_LOAD = 19,   // f, s(r)          lwc1, ldc1
  DIS_FPU_STORE = 20,  // f, s(r)          swc1, sdc1
  DIS_FPU_UNARY = 21,  // f, f             abs, mov, neg, sqrt, conversions
  DIS_FPU_COMPARE = 22,  // f, f
  DIS_FPU_BINARY = 23,   // f, f, f        add, sub, mul, div
};

// Mnemonic ("nop" for the word 0, "undef" for words the cores reserve) and
// operand class of a word.
struct Disassembly {
  const char* mnemonic;
  DisClass cls;
};
Disassembly disassemble_class(uint32_t word);

// "mnemonic operands" of `word` at `addr` (branch and jump targets depend
// on the address), e.g. "addiu sp, sp, +fff0".
std::string disassemble(uint32_t word, uint32_t addr);

// Register names: "r0", "at", "v0" ... "sp", "s8", "ra"; COP0 register names.
const char* gpr_name(unsigned r);
const char* cop0_name(unsigned r);

// The values an instruction works with, in logging order: the general
// registers it reads (r0 and repeats left out), the effective address of a
// load or store (a store's register comes first) and the FPU registers it
// reads. At most four entries.
struct DisValue {
  enum Kind : uint8_t { GPR, ADDRESS, FPR_SINGLE, FPR_DOUBLE, FPR_WORD, FPR_LONG } kind;
  uint8_t reg;       // register number (0 for ADDRESS)
  uint64_t bits;     // GPR: the 64-bit register; ADDRESS: the address; FPR: its raw bits
};
struct DisValues {
  DisValue v[4];
  size_t n = 0;
};
// Read from r4300 as it is now (before the instruction runs).
DisValues disassembly_values(uint32_t word);

// The value list as text: "sp=80001000,@=80001010,f02=1.500000".
void append_values_text(std::string& out, const DisValues& values);
