// Savestate item of the MIPS interface: the register block whole, as held
// in memory. The filler bytes are written as held (zero) and set to zero
// again after a load, whatever the file had there.
#include "memory/mi/registers.h"
#include "savestate/unit_state.h"

void save_mi_registers(StateWriter& out) { out.whole(MI_register); }
void load_mi_registers(StateReader& in) {
  if (in.into(MI_register) && in.applying()) MI_register.filler[0] = MI_register.filler[1] = 0;
}
