#include "core/emu/run_state.h"

RunState run_state;
int core_selector = CORE_PURE_INTERPRETER;
uint32_t recompiler_mode = 0;
uint32_t pure_interpreter = 1;
