// Savestate items of the RSP interface: its two register blocks (the
// status block's filler byte zero after a load) and the two RSP memories,
// data memory first.
#include "memory/memory.h"
#include "memory/sp/registers.h"
#include "savestate/unit_state.h"

void save_sp_registers(StateWriter& out) { out.whole(sp_register); }
void load_sp_registers(StateReader& in) {
  if (in.into(sp_register) && in.applying()) sp_register.filler = 0;
}

void save_rsp_registers(StateWriter& out) { out.whole(rsp_register); }
void load_rsp_registers(StateReader& in) { in.into(rsp_register); }

void save_sp_memories(StateWriter& out) { out.bytes(SP_DMEM, 0x2000); }
void load_sp_memories(StateReader& in) { in.into(SP_DMEM, 0x2000); }
