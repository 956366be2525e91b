// The event queue and time base: every timed happening is an event ordered
// by the count at which it is due.
#pragma once
#include <cstdint>

enum EventKind : uint32_t {
  VI_INT = 1,
  COMPARE_INT = 2,
  CHECK_INT = 4,
  SI_INT = 8,
  PI_INT = 16,
  SPECIAL_INT = 32,  // count wrap
  AI_INT = 64,
  SP_INT = 128,
  DP_INT = 256,
};

struct EventRecord {
  uint32_t kind;
  uint32_t count;  // due count
  EventRecord* next;
};

extern EventRecord* event_queue;  // head = next event to serve
extern uint32_t wrap_done;
extern uint32_t next_vi;         // next VI count
extern uint32_t vi_field;        // interlace field 0/1

void add_event(uint32_t kind, uint32_t delay);
void drop_first_event();
void drop_event(uint32_t kind);
uint32_t event_due(uint32_t kind);
void shift_events(uint32_t new_count);
void init_events();
void clear_events();  // free every record
// Appends an event at the tail as it is, whatever its due count: a
// savestate load rebuilds the saved queue in its saved order this way.
void append_event(uint32_t kind, uint32_t due);
void recheck_interrupts();
void sync_count();
void serve_event();

// The next-interrupt count for a queue head due at `due` with the count at
// `count`: due itself, or 0 when the head is overdue by 2^31 or more
// (due <= count and count - due >= 2^31).
uint32_t next_interrupt_for(uint32_t due, uint32_t count);

// Bumped every time serve_event moves execution elsewhere (interrupt raised,
// deferred jump, savestate loaded). An operation that calls serve_event in
// the middle of its work compares it before and after and abandons the rest
// when it changed.
extern uint32_t event_flow_changes;

// Call-outs of the interrupt handler, filled by the savestate, pause and
// script issues. Null = nothing to do.
extern void (*event_hook_load_state)();   // pending load (bit 1)
extern void (*event_hook_save_state)();   // pending save (bit 0)
extern void (*event_hook_pause_turn)();   // one turn of the 10 ms pause loop
extern void (*event_hook_vi)();           // per VI: screen hook, then vi_tick
// Recompiler: leave generated code when serve_event sees the stop request.
extern void (*event_hook_stop)();
