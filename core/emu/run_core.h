// The core start: boot state, the chosen core until the stop request, the
// closing register dump and clean-up.
#pragma once

void run_core();
// "Interpreter", "Dynamic Recompiler" or "Pure Interpreter"; every value
// other than 0 and 2 runs (and is named) the recompiler.
const char* core_name(int core);
