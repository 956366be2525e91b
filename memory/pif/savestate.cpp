// Savestate item of the PIF: its 64 bytes of RAM in console byte order.
#include "memory/memory.h"
#include "savestate/unit_state.h"

void save_pif_ram(StateWriter& out) { out.bytes(PIF_RAM, 64); }
void load_pif_ram(StateReader& in) { in.into(PIF_RAM, 64); }
