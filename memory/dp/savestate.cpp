// Savestate items of the RDP command and span units: each register block
// whole (the command block's filler byte zero after a load).
#include "memory/dp/registers.h"
#include "savestate/unit_state.h"

void save_dpc_registers(StateWriter& out) { out.whole(dpc_register); }
void load_dpc_registers(StateReader& in) {
  if (in.into(dpc_register) && in.applying()) dpc_register.filler = 0;
}

void save_dps_registers(StateWriter& out) { out.whole(dps_register); }
void load_dps_registers(StateReader& in) { in.into(dps_register); }
