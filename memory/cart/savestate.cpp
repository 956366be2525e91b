// Savestate item of the cartridge save memories: the FlashRAM state, field
// by field (save kind, mode, status with its less significant word first,
// erase offset, write address). The save memories' contents are not part
// of a savestate: they live in their files.
#include "memory/cart/cart.h"
#include "savestate/unit_state.h"

void save_flashram_state(StateWriter& out) {
  const FlashramState& f = flashram_state;
  out.whole(f.save_kind);
  out.u32(f.mode);
  out.u32(uint32_t(f.status));
  out.u32(uint32_t(f.status >> 32));
  out.u32(f.erase_offset);
  out.u32(f.write_pointer);
}

void load_flashram_state(StateReader& in) {
  uint32_t w[6];
  if (!in.get(w, sizeof w) || !in.applying()) return;
  FlashramState& f = flashram_state;
  f.save_kind = int32_t(w[0]);
  f.mode = w[1];
  f.status = uint64_t(w[3]) << 32 | w[2];
  f.erase_offset = w[4];
  f.write_pointer = w[5];
}
