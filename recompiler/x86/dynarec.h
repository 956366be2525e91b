// The "Recompiler" core: x86-64 code generated per page block from the
// instruction records, entered through the trampoline and left through the
// resume slot. Families with inline code (gen_*.cpp) follow the cached
// interpreter's order of events; every other instruction is delegated to
// its cached-interpreter operation, so results are that core's to the bit.
// Control flow between records runs in generated code (fall-through, links
// inside a block, the jump path between blocks).
//
// Flow rules:
//   - after a delegated operation the next record's code follows directly,
//     unless the operation moved PC elsewhere or core_attention is set (a
//     stop request): then the resume routine continues at PC's code;
//   - branches and jumps run inline with their delay slot when the slot
//     can raise nothing (gen_branch.cpp): links inside the block, the
//     same-page dispatch of JR and JALR, the jump path to other pages;
//     the others, and ERET, are delegated with the jump form (the
//     interpreter-call flag set around them) and always continue through
//     the resume routine;
//   - an exception points the resume slot at its vector's code, so the
//     routine that raised it returns there;
//   - code written into any block while generated code runs (a compile
//     pass, a block initialised again) makes the running routine return
//     to a landing stub that resumes at PC: nothing ever returns into code
//     that was moved or rewritten;
//   - a stop request leaves all generated code through the exit stub.
#pragma once
#include <cstdint>
#include <string>

#include "core/emu/test_entry.h"
#include "recompiler/records.h"

// Start of a run: the operations, the generators and hooks installed, every
// block freed, the record of `start` made current.
void recompiler_prepare(uint32_t start);

// Runs generated code until the stop request.
void run_recompiler();

// The loop with the test entry's limits (checked before each instruction,
// counted in cached_instructions). Only code generated while limits are
// enabled has the checks, so the test driver enables them before starting.
void recompiler_enable_limits(bool on);
TestStop recompiler_run_until(const TestLimits& limits);

// Debug aid: the generated code of a block, one line per decoded record in
// code order: "R4300 address +offset: bytes" (hexadecimal).
std::string rc_block_listing(const PageBlock* block);

// The operation every not-compiled stub calls: compiles from PC's record,
// runs it, resumes.
void rc_not_compiled();
// Continues at PC's code (its entry wrapper when it has one) when the
// routine generated code called returns.
void rc_resume();
