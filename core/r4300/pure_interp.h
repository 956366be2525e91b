// The pure interpreter: fetches, decodes into one scratch record and
// executes one instruction at a time.
#pragma once
#include <cstdint>

#include "recompiler/records.h"

// The core: runs from the fetch address pure_prepare set (the boot state
// must be in place) and returns when the stop request is set.
void run_pure_interpreter();

// Fetches the word at the fetch address (r4300.interp_addr) into r4300.op
// and decodes it into the scratch record r4300.PC points at. Used by the
// main loop and by every branch for its delay slot.
void fetch_instruction();

// The identifier (recompiler/decoder.h) of the operation the pure
// interpreter runs for `word`, by its own tables. Branches give their
// family's plain identifier; instructions writing GPR 0 keep theirs.
uint32_t pure_instr_id(uint32_t word);
// The operation of an identifier (null for identifiers the pure
// interpreter never executes: block-core specials, branch variants).
OpFn pure_op(uint32_t id);

// Runs the pure interpreter's operation for r4300.op on the operands in the
// record r4300.PC points at (for tests of single operations).
void pure_execute_word();

// Points r4300.PC at the scratch record and sets the fetch address and
// last_addr to `start` (the run loop does this before run_pure_interpreter).
void pure_prepare(uint32_t start);

// The main loop with limits, for the test entry and benchmarks: runs from
// the current state until the stop request is set, until at least `count`
// more instructions have run (0 = no limit), until the next turn would
// start at `stop_address` (0 = none), or until *watch equals watch_value
// (watch null = none).
enum PureStop { PURE_STOP_REQUEST, PURE_COUNT, PURE_ADDRESS, PURE_WATCH };
PureStop pure_run_until(uint64_t count, uint32_t stop_address, const uint32_t* watch,
                        uint32_t watch_value);

// Conditional branch of the current instruction (its immediate is read from
// the scratch record) whose condition was evaluated before the delay slot:
// idle-loop test, delay slot, change of flow, count charging and the event
// check. `likely` skips the delay slot when the branch is not taken.
void pure_cond_branch(bool taken, bool likely);

// The same for branches whose condition is read again after the delay slot
// (BC1F/BC1T and their likely forms): `condition` is evaluated before the
// slot for the idle-loop test and the likely skip, and after it for the
// change of flow.
void pure_cond_branch_late(bool (*condition)(), bool likely);

// Instructions executed by the pure interpreter (delay slots included);
// for benchmarks and instruction caps.
extern uint64_t pure_instructions;

// Hooks of the script host and trace logger, null while unused:
// - execution breakpoints: called for instructions fetched from KSEG0
//   RDRAM, after decoding and before execution, with the fetch address;
extern void (*pure_exec_breakpoint_hook)(uint32_t addr);
// - trace logger: every fetched instruction word with its fetch address;
extern void (*pure_trace_hook)(uint32_t word, uint32_t addr);
// - marker breakpoints: runs for the marker word 0x0000054F (a SYNC); it
//   runs the script callbacks for the fetch address and executes the
//   instruction the marker replaced. Without it a marker is a plain SYNC.
extern void (*pure_sync_breakpoint_hook)();
