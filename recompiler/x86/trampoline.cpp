/*
 * Sets up, during static initialisation, the arena word behind the resume slot.
 */
#include "recompiler/x86/trampoline.h"

#include "platform/low_arena.h"

extern "C" {
uint64_t* recompiler_resume_slot = low_arena_new<uint64_t>();
}
