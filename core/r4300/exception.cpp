#include "core/r4300/exception.h"

#include "core/emu/run_state.h"
#include "core/events/events.h"
#include "core/r4300/state.h"
#include "core/r4300/tlb.h"
#include "memory/memory.h"
#include "platform/low_arena.h"

void (*change_block_hook)() = nullptr;
void (*exception_resume_hook)() = nullptr;
uint32_t& interp_call_flag = *low_arena_new<uint32_t>();

namespace {

constexpr uint32_t kGeneralVector = 0x80000180;
constexpr uint32_t kRefillVector = 0x80000000;
constexpr uint32_t kBD = 0x80000000;

bool in_delay_slot() { return r4300.delay_slot == 1 || r4300.delay_slot == 3; }

// The common end of every exception: jump to the vector, then make sure a
// branch whose delay slot faulted cannot override it (serve_event performs
// the deferred jump).
void go_to_vector(uint32_t vector) {
  continue_at(vector);
  if (recompiler_mode) {
    if (exception_resume_hook) exception_resume_hook();
    if (!interp_call_flag) {
      r4300.delay_slot = 0;
      return;
    }
    interp_call_flag = 0;
  }
  if (r4300.delay_slot) {
    r4300.skip_jump = current_address();
    r4300.next_interrupt = 0;
  }
}

}  // namespace

uint32_t current_address() { return pure_interpreter ? r4300.interp_addr : r4300.PC->addr; }

void continue_at(uint32_t target) {
  if (pure_interpreter) {
    r4300.interp_addr = target;
    r4300.last_addr = target;
    return;
  }
  r4300.jump_to_address = target;
  if (change_block_hook) change_block_hook();
  r4300.last_addr = r4300.PC->addr;
}

void enter_general_exception() {
  uint32_t* c = r4300.cop0;
  sync_count();
  c[CP0_STATUS] |= 2;
  c[CP0_EPC] = current_address();
  if (in_delay_slot()) {
    c[CP0_CAUSE] |= kBD;
    c[CP0_EPC] -= 4;
  } else {
    c[CP0_CAUSE] &= ~kBD;
  }
  go_to_vector(kGeneralVector);
}

void tlb_miss_exception(int kind, uint32_t address) {
  uint32_t* c = r4300.cop0;
  // Every core has PC (or the fetch address) on the faulting instruction
  // here, so the count is charged up to it alike on all of them.
  if (kind != TLB_FETCH) sync_count();
  c[CP0_BADVADDR] = address;
  c[CP0_ENTRYHI] = address & 0xFFFFE000;
  c[CP0_CAUSE] = kind == TLB_STORE ? 12 : 8;
  c[CP0_CONTEXT] = (c[CP0_CONTEXT] & ~0x007FFFF0u) | ((address >> 9) & 0x007FFFF0);

  if (c[CP0_STATUS] & 2) {  // nested: general vector, EPC kept
    if (in_delay_slot()) c[CP0_CAUSE] |= kBD;
    go_to_vector(kGeneralVector);
    return;
  }
  if (pure_interpreter)
    c[CP0_EPC] = r4300.interp_addr;
  else
    c[CP0_EPC] = kind == TLB_FETCH ? address : r4300.PC->addr;
  c[CP0_STATUS] |= 2;
  bool general = (address >= 0x80000000 && address < 0xC0000000) || tlb_entry_covers(address);
  if (in_delay_slot()) {
    c[CP0_CAUSE] |= kBD;
    c[CP0_EPC] -= 4;
  }
  // A load or store has already been counted as done.
  if (kind != TLB_FETCH) c[CP0_EPC] -= 4;
  go_to_vector(general ? kGeneralVector : kRefillVector);
}

uint32_t lookup_translation(int kind, uint32_t address) {
  if (uint32_t fixed = fixed_rom_translation(address)) return fixed;
  // Indexing each table on its own: GCC 12 with the sanitizers drops the
  // index of a pointer chosen by ?: and then indexed.
  const uint32_t page = address >> 12;
  uint32_t e = kind == TLB_STORE ? tlb_lut_w[page] : tlb_lut_r[page];
  return e ? (e & 0xFFFFF000) | (address & 0xFFF) : 0;
}

uint32_t translate_address(int kind, uint32_t address) {
  if (uint32_t p = lookup_translation(kind, address)) return p;
  tlb_miss_exception(kind, address);
  return 0;
}

void take_exception(uint32_t code) {
  r4300.cop0[CP0_CAUSE] = code << 2;
  enter_general_exception();
}

void coprocessor_unusable(uint32_t unit) {
  r4300.cop0[CP0_CAUSE] = (unit << 28) | (EXC_UNUSABLE << 2);
  enter_general_exception();
}

void cop2_instruction() {
  if (r4300.cop0[CP0_STATUS] & 0x40000000)
    take_exception(EXC_RESERVED);
  else
    coprocessor_unusable(2);
}

