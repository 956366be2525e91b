// Savestate item of the peripheral interface: the register block whole.
#include "memory/pi/registers.h"
#include "savestate/unit_state.h"

void save_pi_registers(StateWriter& out) { out.whole(pi_register); }
void load_pi_registers(StateReader& in) { in.into(pi_register); }
