// Placeholder until the scheduler lands: count charging and an empty queue.
#include "core/events/events.h"

#include <cstdio>

#include "core/r4300/state.h"

EventRecord* event_queue = nullptr;
uint32_t wrap_done = 1;
uint32_t next_vi = 0;
uint32_t vi_field = 0;
void (*event_hook_load_state)() = nullptr;
void (*event_hook_save_state)() = nullptr;
void (*event_hook_pause_turn)() = nullptr;
void (*event_hook_vi)() = nullptr;

void add_event(uint32_t, uint32_t) {}
void drop_first_event() {}
void drop_event(uint32_t) {}
uint32_t event_due(uint32_t) { return 0; }
void shift_events(uint32_t) {}
void init_events() { r4300.next_interrupt = 0xFFFFFFFF; }
void clear_events() {}
void recheck_interrupts() {}
void sync_count() {
  uint32_t cur = r4300.interp_addr;
  r4300.cop0[CP0_COUNT] += (cur - r4300.last_addr) >> 1;
  r4300.last_addr = cur;
}
void serve_event() {}
