// Savestate item of the audio interface: the register block whole, with the
// current and queued buffer delays and lengths.
#include "memory/ai/registers.h"
#include "savestate/unit_state.h"

void save_ai_registers(StateWriter& out) { out.whole(ai_register); }
void load_ai_registers(StateReader& in) { in.into(ai_register); }
