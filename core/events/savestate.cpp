// Savestate items of the scheduler: the next-interrupt count, the next VI
// count, the interlace field and the event queue; and the count-wrap flag,
// which the file does not hold, rebuilt after a load.
#include <cstdint>
#include <string>
#include <vector>

#include "core/events/events.h"
#include "core/r4300/state.h"
#include "savestate/unit_state.h"

void save_next_interrupt(StateWriter& out) { out.u32(r4300.next_interrupt); }
void load_next_interrupt(StateReader& in) { in.into(r4300.next_interrupt); }
void save_next_vi(StateWriter& out) { out.u32(next_vi); }
void load_next_vi(StateReader& in) { in.into(next_vi); }
void save_vi_field(StateWriter& out) { out.u32(vi_field); }
void load_vi_field(StateReader& in) { in.into(vi_field); }

uint32_t queued_event_count() {
  uint32_t n = 0;
  for (const EventRecord* e = event_queue; e; e = e->next) ++n;
  return n;
}

void save_event_queue(StateWriter& out) {
  for (const EventRecord* e = event_queue; e; e = e->next) {
    out.u32(e->kind);
    out.u32(e->count);
  }
  out.u32(0xFFFFFFFF);
}

// The queue is rebuilt exactly as saved, record for record in queue order:
// the saved order is the one the queue had, and inserting the records
// again by due count could order them differently around the count wrap.
void load_event_queue(StateReader& in) {
  struct Saved {
    uint32_t kind, due;
  };
  std::vector<Saved> saved;
  for (;;) {
    uint32_t kind;
    if (!in.u32(kind)) return;
    if (kind == 0xFFFFFFFF) break;
    if (saved.size() == kSavedEventLimit) {
      in.fail("the event queue holds more than " + std::to_string(kSavedEventLimit) + " events");
      return;
    }
    uint32_t due;
    if (!in.u32(due)) return;
    saved.push_back({kind, due});
  }
  if (!in.applying()) return;
  clear_events();
  for (const Saved& e : saved) append_event(e.kind, e.due);
}

// The flag is cleared by every event added while the count is above
// 0x80000000 and set when the count-wrap event is served after the wrap;
// it only matters while the count is below 0x10000000. Above 0x80000000 it
// is taken as clear, as the next event added makes it. At or below, it is
// set unless the wrap has passed and its event still waits: that event was
// queued before the wrap, with the VI event (due after the wrap) behind it,
// while a count-wrap event queued when the last one was served stays behind
// every event queued before or after it, the VI event included.
void events_rebuild_after_load() {
  if (r4300.cop0[CP0_COUNT] > 0x80000000) {
    wrap_done = 0;
    return;
  }
  bool wrap_seen = false;
  for (const EventRecord* e = event_queue; e; e = e->next) {
    if (e->kind == SPECIAL_INT) wrap_seen = true;
    if (e->kind == VI_INT && wrap_seen) {
      wrap_done = 0;
      return;
    }
  }
  wrap_done = 1;
}
