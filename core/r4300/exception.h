// Exceptions and address translation shared by every core.
#pragma once
#include <cstdint>

#include "core/r4300/state.h"

enum TlbAccess : int { TLB_LOAD = 0, TLB_STORE = 1, TLB_FETCH = 2 };

// Exception codes (Cause bits 2-6) of the exceptions raised by instructions.
enum ExceptionCode : uint32_t {
  EXC_SYSCALL = 8,
  EXC_BREAKPOINT = 9,
  EXC_RESERVED = 10,
  EXC_UNUSABLE = 11,
  EXC_TRAP = 13,
  EXC_FPE = 15,
};

// Interrupts and the exceptions of instructions: EXL, EPC and BD, then the
// general vector 0x80000180. The caller has set Cause.
void enter_general_exception();
// An exception of the current instruction, which is not counted as done
// (EPC is its own address): Cause = code << 2 (the coprocessor-unusable
// form also carries the unit number in bits 28-29), then the general
// exception.
void take_exception(uint32_t code);
void coprocessor_unusable(uint32_t unit);
// An instruction of coprocessor 2, which the console does not have:
// coprocessor unusable while Status CU2 is clear, reserved instruction
// otherwise.
void cop2_instruction();
// TLB miss of a load (0), store (1) or instruction fetch (2): BadVAddr,
// EntryHi, Context, Cause, then the refill vector 0x80000000 or the general
// vector. Loads and stores must have moved the current instruction on before
// the access (EPC is taken 4 back); fetches have not.
void tlb_miss_exception(int kind, uint32_t address);
// Physical (KSEG0) address for a mapped virtual address, or 0 after the
// miss exception has been taken.
uint32_t translate_address(int kind, uint32_t address);
// The same translation without the exception: 0 when there is none.
uint32_t lookup_translation(int kind, uint32_t address);
// Takes the coprocessor-unusable exception and returns false when CU1 is
// clear; true otherwise. (Inline: every COP1 operation starts with it.)
inline bool check_cop1_usable() {
  if (r4300.cop0[CP0_STATUS] & 0x20000000) [[likely]]
    return true;
  coprocessor_unusable(1);
  return false;
}

// Continue execution at target: the pure interpreter sets its fetch address
// and last_addr; the block cores change block (change_block_hook with
// r4300.jump_to_address = target) and take last_addr from the new record.
void continue_at(uint32_t target);
// Address of the instruction being executed: the fetch address under the
// pure interpreter, the current record's addr under the block cores.
uint32_t current_address();

// ---- Hooks the block cores install ----------------------------------------
// change_block(r4300.jump_to_address) of the cached interpreter: makes the
// target's record current (r4300.PC). Needed by every block core.
extern void (*change_block_hook)();
// Recompiler: point the resume slot at r4300.PC's code after an exception.
extern void (*exception_resume_hook)();
// Recompiler: 1 while generated code runs a delegated branch, jump or ERET
// operation; an exception clears it and then applies the delay-slot rule.
extern uint32_t& interp_call_flag;  // in the low arena: generated code sets it
