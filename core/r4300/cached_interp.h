// The cached interpreter (the "Interpreter" core): runs the program from
// instruction records that the block decoder fills once per 4 KB page
// (recompiler/blocks.h). Its loop only calls the operation of the current
// record, r4300.PC; each operation does its work and moves PC on.
//
// It gives the pure interpreter's results to the bit, so every operation
// follows the pure interpreter's order of events (count charging, the
// idle-loop test, delay slots, exceptions, event checks). What the records
// save is the fetch and the decode; what they must never do is run stale
// code, so:
//   - a store into a decoded word marks its page (in both KSEG0/KSEG1
//     views, and the physical page behind a TLB-mapped store); when the
//     marked page is the one running, it is initialised again at once and
//     the next record decodes the new word;
//   - every jump re-initialises a marked target page, and the KSEG0/KSEG1
//     mirror and TLB rules carry marks between the views of one memory;
//   - a TLB write that changes the mapping of the running page does the
//     same for it.
//
// The delay slot of a branch in the last word of a page lies in the next
// page: the record after the last one of a pass (an end-of-block record)
// runs the instruction at its address from that page's block, and the
// branch then takes its target from where that left the core, exactly as
// the pure interpreter's fetch address.
//
// A delay-slot fetch that takes a TLB miss. The pure interpreter's rules:
// the miss moves the fetch address to the vector, the vector's first
// instruction is then executed as the delay slot (with the delay-slot
// state set), the branch completes without jumping (the deferred target
// is set), and the event check performs the deferred jump to the vector,
// where the same first instruction runs once more. This core does exactly
// the same: the end-of-block record enters the next page, the miss is
// taken there, the vector's record runs as the slot, and the deferred jump
// lands on the vector again. Both cores agree on this sequence (the
// differential runner checks it); the vector's first instruction running
// twice is harmless for the usual handler preambles (LUI/ADDIU of k0).
//
// A jump to a TLB-mapped address without a translation takes the miss
// when the next instruction is fetched, not in the jump: the event check
// at the end of the jump comes first, as in the pure interpreter.
#pragma once
#include <cstdint>

#include "recompiler/records.h"

// Start of a run: every page block freed, every page marked invalid, the
// operation table filled, and the record of `start` made current (its
// block created and initialised); last_addr = start.
void cached_prepare(uint32_t start);

// The core loop: runs until the stop request is set.
void run_cached_interpreter();

// The loop with limits, for the test entry and benchmarks: as
// run_cached_interpreter, until the stop request, until at least `count`
// more instructions have run (0 = no limit), until the next turn would
// start at `stop_address` (0 = none), or until *watch equals watch_value
// (watch null = none).
enum CachedStop { CACHED_STOP_REQUEST, CACHED_COUNT, CACHED_ADDRESS, CACHED_WATCH };
CachedStop cached_run_until(uint64_t count, uint32_t stop_address, const uint32_t* watch,
                            uint32_t watch_value);

// Instructions executed by cached_run_until and by every delay slot.
extern uint64_t cached_instructions;

// The page block PC belongs to (a block no address starts while PC is on
// none, and after the blocks were freed).
extern PageBlock* current_block;

// Makes the record of `target` current: nothing while a deferred jump
// target is set (the event check performs that jump); otherwise the jump
// path below.
void change_block(uint32_t target);
// The jump path: translation and mirror bookkeeping, the target page
// initialised again when marked, PC = its record. Without a translation PC
// is left on a record that takes the TLB miss when it runs.
void enter_address(uint32_t target);
// Physical address of a jump target (the target itself in KSEG0/KSEG1),
// after carrying the invalid marks between the views of its memory; 0 when
// a TLB-mapped target has no translation (nothing is raised).
uint32_t check_jump_target(uint32_t target);

// Hooks of the script host and trace logger, null while unused:
// - execution breakpoints: called by the loop before each instruction, and
//   before each delay slot, with its address;
extern void (*cached_exec_breakpoint_hook)(uint32_t addr);
// - trace logger: every instruction run from a record decoded while
//   tracing was on (cached_tracing(true)), with its word and address,
//   delay slots included;
extern void (*cached_trace_hook)(uint32_t word, uint32_t addr);
// - marker breakpoints: runs for the marker word 0x0000054F (a SYNC) and
//   moves on past it itself. Without it a marker is a plain SYNC.
extern void (*cached_sync_breakpoint_hook)();

// Records decoded from now on report to cached_trace_hook (and every page
// is decoded again, so that the change takes effect at once).
void cached_tracing(bool on);
