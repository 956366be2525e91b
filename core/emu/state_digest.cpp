/*
 * Folds the emulated machine into one 64-bit XXH3 value and keeps such values per VI. state_digest
 * feeds the fixed blocks first, then the parts that need packing or have no fixed length: the
 * instruction address, TLB, event queue and save memories. The order of feeding is part of the
 * result, so moving a step changes the digests. StateDigestLog takes a digest on the calling
 * thread and guards only its list with the mutex.
 */
#include "core/emu/state_digest.h"

// The state record itself (not only a pointer to it), so a digest needs no
// allocation.
#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

#include <cstdio>
#include <type_traits>
#include <vector>

#include "core/emu/run_state.h"
#include "core/events/events.h"
#include "core/r4300/state.h"
#include "core/r4300/tlb_record.h"
#include "memory/ai/registers.h"
#include "memory/cart/cart.h"
#include "memory/cart/save_files.h"
#include "memory/dp/registers.h"
#include "memory/memory.h"
#include "memory/mi/registers.h"
#include "memory/pi/registers.h"
#include "memory/ri/registers.h"
#include "memory/si/registers.h"
#include "memory/sp/registers.h"
#include "memory/vi/registers.h"

namespace {

// A block taken whole must hold no padding bytes, whose values nothing
// defines.
template <class T>
StateBlock whole(const char* name, T& object) {
  static_assert(std::has_unique_object_representations_v<T>, "padding in a state block");
  return {name, &object, sizeof object};
}

struct Xxh3 {
  Xxh3() {
    XXH3_INITSTATE(&state);
    XXH3_64bits_reset(&state);
  }
  void add(const void* data, size_t size) { XXH3_64bits_update(&state, data, size); }
  template <class T>
  void add(const T& v) {
    // Equal values must give equal bytes, so padded types and floating-point types are refused at
    // compile time.
    static_assert(std::has_unique_object_representations_v<T>);
    add(&v, sizeof v);
  }
  uint64_t digest() const { return XXH3_64bits_digest(&state); }

  XXH3_state_t state;
};

}  // namespace

// The entries point into the live machine, not at a snapshot. Names are not hashed, so renaming a
// block leaves the digest alone while reordering the list changes it.
std::vector<StateBlock> machine_state_blocks() {
  return {
      whole("gpr", r4300.gpr),
      whole("hi", r4300.hi),
      whole("lo", r4300.lo),
      whole("ll_bit", r4300.ll_bit),
      whole("cop0", r4300.cop0),
      whole("fgr", r4300.fgr),
      whole("fcr0", r4300.fcr0),
      whole("fcr31", r4300.fcr31),
      whole("next_interrupt", r4300.next_interrupt),
      whole("next_vi", next_vi),
      whole("vi_field", vi_field),
      whole("wrap_done", wrap_done),
      {"rdram", rdram, kRdramSize},
      {"sp_memory", SP_DMEM, 0x2000},  // data memory, then instruction memory
      {"pif_ram", PIF_RAM, 64},
      whole("rdram_register", rdram_register),
      whole("MI_register", MI_register),
      whole("pi_register", pi_register),
      whole("sp_register", sp_register),
      whole("sp_dma_position", sp_dma_position),
      whole("rsp_register", rsp_register),
      whole("si_register", si_register),
      whole("vi_register", vi_register),
      whole("ri_register", ri_register),
      whole("ai_register", ai_register),
      whole("dpc_register", dpc_register),
      whole("dps_register", dps_register),
      whole("flashram_state", flashram_state),
      whole("rom_write_latch", rom_write_latch),
  };
}

uint32_t current_instruction_address() {
  if (pure_interpreter) return r4300.interp_addr;
  return r4300.PC ? r4300.PC->addr : 0;
}

uint64_t state_digest() {
  Xxh3 h;
  for (const StateBlock& b : machine_state_blocks()) {
    if (b.data == rdram && rdram_program_words) {
      // The program's words, not the markers of breakpoints.
      std::vector<uint32_t> copy(rdram, rdram + kRdramSize / 4);
      // Only the copy is rewritten, so the live RDRAM keeps its markers and the run goes on
      // undisturbed.
      rdram_program_words(copy.data());
      h.add(copy.data(), b.size);
      continue;
    }
    h.add(b.data, b.size);
  }

  h.add(current_instruction_address());

  // Packing first keeps the in-memory layout of TlbEntry, with any padding, out of the digest.
  for (const TlbEntry& e : r4300.tlb) {
    uint8_t packed[kTlbRecordSize];
    tlb_pack_record(e, packed);
    h.add(packed, sizeof packed);
  }

  // The count goes in ahead of the events so that queues of different length cannot blend into the
  // save bytes that follow. The next pointers are host addresses and stay out.
  uint32_t events = 0;
  for (const EventRecord* e = event_queue; e; e = e->next) ++events;
  h.add(events);
  for (const EventRecord* e = event_queue; e; e = e->next) {
    h.add(e->kind);
    h.add(e->count);
  }

  for (int id = 0; id < kSaveMemoryCount; ++id) {
    const uint8_t* image = save_memory_if_loaded(SaveMemoryId(id));
    // An unread save adds the single byte 0, so it differs from a loaded image full of zeros.
    const uint8_t loaded = image ? 1 : 0;
    h.add(loaded);
    if (image) h.add(image, save_memory_size(SaveMemoryId(id)));
  }
  return h.digest();
}

void StateDigestLog::record(uint32_t vi) {
  // Hashing happens before the lock is taken, so a reader waits only for the append.
  const uint64_t d = state_digest();
  std::lock_guard<std::mutex> l(lock_);
  entries_.emplace_back(vi, d);
}

std::vector<std::pair<uint32_t, uint64_t>> StateDigestLog::entries() const {
  std::lock_guard<std::mutex> l(lock_);
  return entries_;
}

std::string StateDigestLog::text() const {
  std::lock_guard<std::mutex> l(lock_);
  std::string out;
  // The longest line is 28 characters: ten VI digits, a blank, sixteen digest digits and the
  // newline. VI 7 with digest 0x1f reads "7 000000000000001f".
  out.reserve(entries_.size() * 28);
  char line[40];
  for (const auto& [vi, d] : entries_) {
    std::snprintf(line, sizeof line, "%u %016llx\n", vi, static_cast<unsigned long long>(d));
    out += line;
  }
  return out;
}
