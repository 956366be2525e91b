// Entry into generated code, the resume slot and the exit stub
// (recompiler/x86/trampoline.S).
#pragma once
#include <cstdint>

extern "C" {
// Calls generated code at `code` with the callee-saved registers saved and
// the x87 control word *control_word loaded; returns once the exit stub
// runs, with the control word generated code left in effect.
void recompiler_enter(const void* code, const uint16_t* control_word);
// Leaves all generated code at once when a routine returns into it.
void recompiler_exit_stub();
// The routine generated code called returns to `address` instead.
void recompiler_set_resume(const void* address);
// The arena word generated code fills with the address of the stack word
// its CALLs push their return address into.
extern uint64_t* recompiler_resume_slot;
// The limit check of code generated for the test driver: keeps every
// register, returns ZF = 1 when the run goes on (rc_limit_probe said 0).
void recompiler_limit_probe();
int rc_limit_probe();
// Adds one to cached_instructions; keeps every register.
void recompiler_count_slot();
}
