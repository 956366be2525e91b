/*
 * Defines the run's shared words; core_attention lives in the low arena for generated code.
 */
#include "core/emu/run_state.h"

#include "platform/low_arena.h"

RunState run_state;
uint32_t* const core_attention = low_arena_new<uint32_t>();
int core_selector = CORE_PURE_INTERPRETER;
uint32_t recompiler_mode = 0;
uint32_t pure_interpreter = 1;
