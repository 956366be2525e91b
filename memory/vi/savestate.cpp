// Savestate item of the video interface: the register block whole, the VI
// delay included.
#include "memory/vi/registers.h"
#include "savestate/unit_state.h"

void save_vi_registers(StateWriter& out) { out.whole(vi_register); }
void load_vi_registers(StateReader& in) { in.into(vi_register); }
