// Savestate item of the serial interface: the register block whole.
#include "memory/si/registers.h"
#include "savestate/unit_state.h"

void save_si_registers(StateWriter& out) { out.whole(si_register); }
void load_si_registers(StateReader& in) { in.into(si_register); }
