// Register cache of the recompiler: at compile time, which x86 register
// holds which R4300 register word (the low word of a GPR, HI or LO, or the
// high word as the upper half of a pair), whether it must be written back,
// and which registers each record needs loaded when its code is entered
// from elsewhere (entry_registers, turned into entry wrappers at the end of
// a compile pass). Generated code never consults it.
//
// All operations act on cur_record (recompiler/decoder.h). Records are
// ordered by their place in the block's record array. ESP is never cached.
#pragma once
#include <cstddef>
#include <cstdint>

#include "recompiler/records.h"
#include "recompiler/x86/emitter.h"

namespace x86 {

// Every register free since `start`; GPR 0's word is recognised for XOR.
void rc_reset(InstrRecord* start);

// Register holding `word` for reading (loaded unless cached); null = scratch.
Reg rc_allocate(uint32_t* word);
// Register that will receive a new 32-bit value of `word`: dirty, not loaded.
Reg rc_allocate_for_write(uint32_t* word);
// The low or high register of a 64-bit pair holding the GPR at `word`.
Reg rc_allocate_pair_low(uint32_t* word);
Reg rc_allocate_pair_high(uint32_t* word);
Reg rc_allocate_pair_low_for_write(uint32_t* word);
Reg rc_allocate_pair_high_for_write(uint32_t* word);
// A chosen register (ECX for shift counts) holding `word`.
Reg rc_allocate_fixed(Reg reg, uint32_t* word);
Reg rc_allocate_fixed_for_write(Reg reg, uint32_t* word);
// Ends the pair whose low register is `reg`, keeping the low half.
void rc_force_32(Reg reg);
// After hand-written code: `reg` (or the pair) now holds `word`.
void rc_set_state(Reg reg, uint32_t* word, bool dirty);
void rc_set_pair_state(Reg low, Reg high, uint32_t* word, bool dirty);
// Write back and free one register (with its partner), or all of them.
void rc_flush(Reg reg);
void rc_flush_all();
// Victim choice: the register whose last use is the earliest record (a
// free one first), the lowest number on a tie.
Reg least_recent();
Reg least_recent_except(Reg except);
// Around a call on a rarely taken path that must not change the cache:
// every dirty register is written back as a flush would (the cache still
// holds it), and afterwards every cached word is loaded again. Scratch
// registers (no content) do not survive.
void rc_write_back_in_place();
void rc_reload_in_place();
// Writes back and frees any register holding `word` (with its partner).
void rc_flush_word(uint32_t* word);
// The record is entered at the current code position with no registers.
void rc_reset_entry(InstrRecord* record);

// has_wrapper of a record entered through the interpreter (see mark in
// regcache.cpp): its wrapper calls the routine given here with PC on it.
// kEnterByCheck: the loading wrapper follows at kInterpreterStubSize, to
// be entered when every required 32-bit value is sign-extended in memory.
constexpr int32_t kEnterByInterpreter = 2;
constexpr int32_t kEnterByCheck = 3;
constexpr size_t kInterpreterStubSize = 24;
void rc_set_interpreter_entry(const void* routine);

// End of a pass: for records first..last, has_wrapper and the wrapper that
// pushes the record's code address (read from block->code at run time),
// loads the required registers and returns into the code.
void build_entry_wrappers(PageBlock* block, InstrRecord* first, InstrRecord* last);

// Inspection for tests and the debug checks.
struct CachedRegister {
  uint32_t* content;
  InstrRecord* last_use;
  bool dirty;
  int partner;
};
CachedRegister rc_state(Reg reg);
// Checks the pair and uniqueness invariants; returns a description of the
// first violation, or null.
const char* rc_check_invariants();

}  // namespace x86
