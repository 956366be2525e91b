// Savestate items of the RDRAM interface and the RDRAM configuration
// registers: each block whole, as held in memory.
#include "memory/ri/registers.h"
#include "savestate/unit_state.h"

void save_rdram_registers(StateWriter& out) { out.whole(rdram_register); }
void load_rdram_registers(StateReader& in) { in.into(rdram_register); }

void save_ri_registers(StateWriter& out) { out.whole(ri_register); }
void load_ri_registers(StateReader& in) { in.into(ri_register); }
