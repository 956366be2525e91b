// The pure interpreter: fetches, decodes into one scratch record and
// executes one instruction at a time.
#pragma once
#include <cstdint>

void run_pure_interpreter();
void fetch_instruction();

// Shared branch machinery for every conditional branch of the pure
// interpreter (BC1F/BC1T and the likely forms use it too): idle-loop test,
// delay slot, change of flow, count charging and the event check.
void pure_cond_branch(bool taken, bool likely);
