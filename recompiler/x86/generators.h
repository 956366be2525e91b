// Shared pieces of the recompiler's code generators (dynarec.cpp holds the
// flow: delegation, stubs, hooks; gen_*.cpp the inline families).
//
// Register rule: nothing cached survives a CALL. Every generator that calls
// a routine flushes the register cache first; the limit probe and the slot
// counter keep every register all the same.
#pragma once
#include <cstdint>

#include "recompiler/records.h"
#include "recompiler/x86/emitter.h"

namespace x86 {

// Limit checks are generated (the test driver's code).
extern bool limits_enabled;

// CALL of an emulator routine at the resume slot's stack depth.
void emit_call(const void* routine);
// MOV qword [PC], record; then the limit check when limits are enabled.
void emit_set_pc(const InstrRecord* r);
// Start of an inline instruction's code: with limits enabled, the cache
// flushed, PC set and the limit check made.
void emit_instruction_start();
// After a call that ran cur_record's operation: the next record's code
// follows unless PC moved or a stop request needs attention.
void emit_continue_check();

// Calls on rarely taken paths that keep the register cache: the dirty
// registers are written back before, every cached word is loaded again
// after. call_in_place calls a routine; operation_in_place runs
// cur_record's operation with PC on it, and the next record's code
// follows unless the operation moved PC (an exception taken).
void call_in_place(const void* routine);
void operation_in_place();

// The interpreter delegation (without and with the jump form).
void gen_delegate();
void gen_delegate_jump();

uint32_t pc_field();
inline uint32_t* word_of(int64_t* reg) { return reinterpret_cast<uint32_t*>(reg); }

// Fill rc_generators for their family (after the delegations are set).
void install_integer_generators();
void install_memory_generators();
void install_branch_generators();
void install_fpu_generators();
void install_cop0_generators();

// Inside a branch's own delay slot: with limits the instruction is only
// counted (true returned, nothing else to emit at its start).
bool emit_in_delay_slot();
// Arena words holding the limit probe's and the slot counter's addresses.
extern uint64_t* slot_counter_pointer;

}  // namespace x86
