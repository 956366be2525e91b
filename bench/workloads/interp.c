// Integer: a bytecode interpreter loop. A small register-and-stack machine
// runs a program that counts the Collatz steps of a range of numbers; each
// iteration takes the next range.
#include "workload.h"

enum Op {
  OP_PUSH,   // push imm
  OP_LOAD,   // push r[imm]
  OP_STORE,  // r[imm] = pop
  OP_ADD,
  OP_SUB,
  OP_MUL,
  OP_AND,
  OP_XOR,
  OP_SHR,    // push pop >> imm
  OP_DUP,
  OP_JZ,     // if pop == 0 goto imm
  OP_JMP,    // goto imm
  OP_HALT,
};

struct Insn {
  uint8_t op;
  uint32_t imm;
};

// Registers: 0 = next number, 1 = end, 2 = x, 3 = steps of all numbers,
// 4 = xor of the step counts' products.
enum { R_I, R_END, R_X, R_TOTAL, R_MIX };
enum { L_OUTER = 0, L_INNER = 4, L_EVEN = 13, L_ODD = 18, L_STEP = 26, L_NEXT = 31, L_DONE = 45 };

static const struct Insn program[] = {
    // outer: if i - end == 0 goto done; x = i
    /* 0 */ {OP_LOAD, R_I}, {OP_LOAD, R_END}, {OP_SUB, 0}, {OP_JZ, L_DONE},
    /* 4 inner: if x - 1 == 0 goto next */
    {OP_LOAD, R_X}, {OP_PUSH, 1}, {OP_SUB, 0}, {OP_JZ, L_NEXT},
    /* 8: if x & 1 goto odd */
    {OP_LOAD, R_X}, {OP_PUSH, 1}, {OP_AND, 0}, {OP_JZ, L_EVEN}, {OP_JMP, L_ODD},
    /* 13 even: x >>= 1 */
    {OP_LOAD, R_X}, {OP_SHR, 1}, {OP_STORE, R_X}, {OP_JMP, L_STEP}, {OP_HALT, 0},
    /* 18 odd: x = 3x + 1 */
    {OP_LOAD, R_X}, {OP_DUP, 0}, {OP_ADD, 0}, {OP_LOAD, R_X}, {OP_ADD, 0}, {OP_PUSH, 1},
    {OP_ADD, 0}, {OP_STORE, R_X},
    /* 26 step: total += 1 */
    {OP_LOAD, R_TOTAL}, {OP_PUSH, 1}, {OP_ADD, 0}, {OP_STORE, R_TOTAL}, {OP_JMP, L_INNER},
    /* 31 next: mix ^= total * i; i += 1; x = i */
    {OP_LOAD, R_TOTAL}, {OP_LOAD, R_I}, {OP_MUL, 0}, {OP_LOAD, R_MIX}, {OP_XOR, 0},
    {OP_STORE, R_MIX}, {OP_LOAD, R_I}, {OP_PUSH, 1}, {OP_ADD, 0}, {OP_DUP, 0}, {OP_STORE, R_I},
    {OP_STORE, R_X}, {OP_JMP, L_OUTER}, {OP_HALT, 0},
    /* 45 done */
    {OP_HALT, 0},
};

static uint64_t run(uint32_t* r, uint64_t* executed) {
  uint32_t stack[16];
  uint32_t sp = 0, pc = 0;
  uint64_t count = 0;
  for (;;) {
    const struct Insn in = program[pc++];
    ++count;
    switch (in.op) {
      case OP_PUSH: stack[sp++] = in.imm; break;
      case OP_LOAD: stack[sp++] = r[in.imm]; break;
      case OP_STORE: r[in.imm] = stack[--sp]; break;
      case OP_ADD: --sp; stack[sp - 1] += stack[sp]; break;
      case OP_SUB: --sp; stack[sp - 1] -= stack[sp]; break;
      case OP_MUL: --sp; stack[sp - 1] *= stack[sp]; break;
      case OP_AND: --sp; stack[sp - 1] &= stack[sp]; break;
      case OP_XOR: --sp; stack[sp - 1] ^= stack[sp]; break;
      case OP_SHR: stack[sp - 1] >>= in.imm; break;
      case OP_DUP: stack[sp] = stack[sp - 1]; ++sp; break;
      case OP_JZ: if (stack[--sp] == 0) pc = in.imm; break;
      case OP_JMP: pc = in.imm; break;
      default: *executed += count; return ((uint64_t)r[R_TOTAL] << 32) | r[R_MIX];
    }
  }
}

uint64_t workload_run(uint32_t iterations) {
  enum { kPerIteration = 64 };
  uint64_t sum = 0, executed = 0;
  for (uint32_t n = 0; n < iterations; ++n) {
    uint32_t r[8] = {0};
    r[R_I] = r[R_X] = n * kPerIteration + 1;
    r[R_END] = r[R_I] + kPerIteration;
    sum = wl_mix(sum, run(r, &executed));
  }
  return wl_mix(sum, executed);
}
