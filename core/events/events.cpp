// The interrupt and event scheduler. Time is the COP0 count register; the
// cores compare it with the cached next-interrupt count and call
// serve_event when it has been reached.
#include "core/events/events.h"

#include <cstdio>
#include <functional>

#include "core/emu/run_state.h"
#include "core/r4300/exception.h"
#include "core/r4300/state.h"
#include "core/ui/ui_services.h"
#include "memory/ai/registers.h"
#include "memory/dp/registers.h"
#include "memory/memory.h"
#include "memory/mi/registers.h"
#include "memory/pi/registers.h"
#include "memory/si/registers.h"
#include "memory/sp/registers.h"
#include "memory/vi/registers.h"

EventRecord* event_queue = nullptr;
uint32_t wrap_done = 1;
uint32_t next_vi = 0;
uint32_t vi_field = 0;
uint32_t event_flow_changes = 0;
void (*event_hook_load_state)() = nullptr;
void (*event_hook_save_state)() = nullptr;
void (*event_hook_pause_turn)() = nullptr;
void (*event_hook_vi)() = nullptr;
void (*event_hook_stop)() = nullptr;

namespace {

uint32_t& count_reg() { return r4300.cop0[CP0_COUNT]; }

// ---- Records: a fixed pool with a free list; the heap only if a queue ever
// holds more events than the pool (a game queueing duplicates).
constexpr unsigned kPoolSize = 64;
EventRecord pool[kPoolSize];
EventRecord* free_records = nullptr;
bool pool_ready = false;

bool in_pool(const EventRecord* e) {
  std::less_equal<const EventRecord*> le;
  return le(pool, e) && le(e, pool + kPoolSize - 1);
}

EventRecord* new_record(uint32_t kind, uint32_t due) {
  if (!pool_ready) {
    for (EventRecord& e : pool) {
      e.next = free_records;
      free_records = &e;
    }
    pool_ready = true;
  }
  EventRecord* e = free_records;
  if (e)
    free_records = e->next;
  else
    e = new EventRecord;
  e->kind = kind;
  e->count = due;
  e->next = nullptr;
  return e;
}

void free_record(EventRecord* e) {
  if (in_pool(e)) {
    e->next = free_records;
    free_records = e;
  } else {
    delete e;
  }
}

// Whether a new event of `kind` due at t goes before the queued record q,
// the count being k. Count-wrap events and events at or behind the count
// always go to the tail; a record behind the count by less than 0x10000000
// is overdue and nothing is placed before it; one further behind, or the
// count-wrap event after the wrap was served, counts as far ahead.
bool goes_before(uint32_t kind, uint32_t t, uint32_t k, const EventRecord* q) {
  if (kind == SPECIAL_INT) return false;
  uint32_t ahead = t - k;
  if (ahead >= 0x80000000) return false;
  uint32_t q_ahead = q->count - k;
  if (q_ahead < 0x80000000) return ahead < q_ahead;
  return k - q->count >= 0x10000000 || (q->kind == SPECIAL_INT && wrap_done);
}

void set_next_from_head(uint32_t count) {
  r4300.next_interrupt = event_queue ? next_interrupt_for(event_queue->count, count) : 0;
}

// Interrupts reach the processor: IE set, EXL and ERL clear, and a pending
// bit that the mask lets through.
bool interrupt_accepted() {
  uint32_t status = r4300.cop0[CP0_STATUS];
  return (status & 7) == 1 && (status & r4300.cop0[CP0_CAUSE] & 0xFF00) != 0;
}

// What serving the head leads to.
enum class Outcome { done, mi_delivery, raise_if_accepted, raise };

Outcome serve_vi() {
  if (event_hook_vi) event_hook_vi();
  uint32_t v_sync = vi_register.vi_v_sync;
  uint32_t delay = v_sync == 0 ? 500000 : (v_sync + 1) * 1500;
  next_vi += delay;
  vi_register.vi_delay = delay;
  vi_field = (vi_register.vi_status & 0x40) ? vi_field ^ 1 : 0;
  drop_first_event();
  add_event(VI_INT, next_vi - count_reg());
  MI_register.mi_intr_reg |= MI_INTR_VI;
  return Outcome::mi_delivery;
}

Outcome serve_compare() {
  drop_first_event();
  // Due at Compare again, which now lies 2 behind the count: a full wrap on.
  count_reg() += 2;
  add_event(COMPARE_INT, r4300.cop0[CP0_COMPARE] - count_reg());
  count_reg() -= 2;
  r4300.cop0[CP0_CAUSE] = (r4300.cop0[CP0_CAUSE] | 0x8000) & 0xFFFFFF83;
  return Outcome::raise_if_accepted;
}

Outcome serve_count_wrap() {
  if (count_reg() > 0x10000000) return Outcome::done;  // not wrapped yet
  drop_first_event();
  add_event(SPECIAL_INT, 0u - count_reg());
  return Outcome::done;
}

Outcome serve_ai() {
  if (ai_register.ai_status & 0x80000000) {
    // The queued buffer starts where the current one ends.
    uint32_t due = event_queue->count;
    drop_first_event();
    ai_register.ai_status &= ~0x80000000u;
    ai_register.current_delay = ai_register.next_delay;
    ai_register.current_len = ai_register.next_len;
    add_event(AI_INT, due + ai_register.next_delay - count_reg());
  } else {
    drop_first_event();
    ai_register.ai_status &= ~0x40000000u;
  }
  MI_register.mi_intr_reg |= MI_INTR_AI;
  return Outcome::mi_delivery;
}

Outcome serve_sp() {
  drop_first_event();
  // Halt, broke, signals 1 and 2, in the register and in their flags.
  sp_register.sp_status_reg |= 0x303;
  sp_register.halt = 1;
  sp_register.broke = 1;
  sp_register.signal1 = 1;
  sp_register.signal2 = 1;
  if (!sp_register.intr_break) return Outcome::done;
  MI_register.mi_intr_reg |= MI_INTR_SP;
  return Outcome::mi_delivery;
}

Outcome serve_dp() {
  drop_first_event();
  // Freeze cleared; XBUS_DMEM_DMA and command buffer ready set.
  dpc_register.dpc_status = (dpc_register.dpc_status & ~2u) | 0x81;
  dpc_register.freeze = 0;
  dpc_register.xbus_dmem_dma = 1;
  dpc_register.cbuf_busy = 1;
  MI_register.mi_intr_reg |= MI_INTR_DP;
  return Outcome::mi_delivery;
}

Outcome serve_head() {
  switch (event_queue->kind) {
    case VI_INT: return serve_vi();
    case COMPARE_INT: return serve_compare();
    case SI_INT:
      PIF_RAM[63] = 0;
      drop_first_event();
      si_register.si_status_reg |= 0x1000;
      MI_register.mi_intr_reg |= MI_INTR_SI;
      return Outcome::mi_delivery;
    case PI_INT:
      drop_first_event();
      pi_register.read_pi_status_reg &= ~3u;
      MI_register.mi_intr_reg |= MI_INTR_PI;
      return Outcome::mi_delivery;
    case SPECIAL_INT: return serve_count_wrap();
    case AI_INT: return serve_ai();
    case SP_INT: return serve_sp();
    case DP_INT: return serve_dp();
    default:  // check-interrupt and any unknown kind
      drop_first_event();
      return Outcome::raise;
  }
}

bool savestate_bit(uint32_t bit) {
  return (run_state.savestate_request.load(std::memory_order_acquire) & bit) != 0;
}
void clear_savestate_bit(uint32_t bit) {
  run_state.savestate_request.fetch_and(~bit, std::memory_order_acq_rel);
}

// Savestates hold a moment between instructions: never one inside a delay
// slot (its branch still completes once the handler returns, on top of
// whatever was loaded), and no save while a deferred jump waits, which the
// file cannot hold. Until then the request stays pending.
bool state_may_load() { return r4300.delay_slot == 0; }
bool state_may_save() { return r4300.delay_slot == 0 && r4300.skip_jump == 0; }

// The bit is cleared before the call-out takes its request, so a request
// made meanwhile stays pending instead of being cleared unserved.
void serve_save_request() {
  clear_savestate_bit(1);
  if (event_hook_save_state) event_hook_save_state();
}
void serve_load_request() {
  clear_savestate_bit(2);
  if (event_hook_load_state) event_hook_load_state();
  ++event_flow_changes;
}

}  // namespace

uint32_t next_interrupt_for(uint32_t due, uint32_t count) {
  return (due <= count && count - due >= 0x80000000) ? 0 : due;
}

void add_event(uint32_t kind, uint32_t delay) {
  uint32_t k = count_reg();
  uint32_t t = k + delay;
  if (k > 0x80000000) wrap_done = 0;
  if (event_due(kind)) std::printf("two events of type %x in queue\n", kind);
  EventRecord* e = new_record(kind, t);
  EventRecord** link = &event_queue;
  while (*link && !goes_before(kind, t, k, *link)) link = &(*link)->next;
  if (link == &event_queue) {  // new head (or the only record)
    e->next = event_queue;
    event_queue = e;
    r4300.next_interrupt = t;
    return;
  }
  // Events due at the same count are served in the order they were added.
  if (kind != SPECIAL_INT)
    while (*link && (*link)->count == t) link = &(*link)->next;
  e->next = *link;
  *link = e;
}

void drop_first_event() {
  EventRecord* h = event_queue;
  if (!h) return;
  if (h->kind == SPECIAL_INT) wrap_done = 1;
  event_queue = h->next;
  free_record(h);
  set_next_from_head(count_reg());
}

void drop_event(uint32_t kind) {
  for (EventRecord** link = &event_queue; *link; link = &(*link)->next) {
    if ((*link)->kind == kind) {
      EventRecord* e = *link;
      *link = e->next;
      free_record(e);
      return;
    }
  }
}

uint32_t event_due(uint32_t kind) {
  for (const EventRecord* e = event_queue; e; e = e->next)
    if (e->kind == kind) return e->count;
  return 0;
}

void shift_events(uint32_t new_count) {
  uint32_t k = count_reg();
  drop_event(COMPARE_INT);
  drop_event(SPECIAL_INT);
  for (EventRecord* e = event_queue; e; e = e->next) e->count += new_count - k;
  // The VI count moves with its event, so the next VI is scheduled one
  // period after this one and VI_CURRENT keeps its meaning.
  next_vi += new_count - k;
  // Compare and count wrap stay at their absolute counts (Compare - K and -K
  // from the old count). They are placed against the new count, the base the
  // shifted records now share, so a large jump cannot put them ahead of
  // records that are due long before them.
  count_reg() = new_count;
  add_event(COMPARE_INT, r4300.cop0[CP0_COMPARE] - new_count);
  add_event(SPECIAL_INT, 0u - new_count);
  count_reg() = k;
  // The head moved with the count: follow it, or it would be served at its
  // old count.
  set_next_from_head(new_count);
}

void clear_events() {
  while (event_queue) {
    EventRecord* e = event_queue;
    event_queue = e->next;
    free_record(e);
  }
}

void append_event(uint32_t kind, uint32_t due) {
  EventRecord** link = &event_queue;
  while (*link) link = &(*link)->next;
  *link = new_record(kind, due);
}

void init_events() {
  r4300.next_interrupt = next_vi = vi_register.vi_delay = 5000;
  wrap_done = 1;
  vi_field = 0;
  clear_events();
  add_event(VI_INT, 5000 - count_reg());
  add_event(SPECIAL_INT, 0u - count_reg());
}

void recheck_interrupts() {
  uint32_t& cause = r4300.cop0[CP0_CAUSE];
  if (MI_register.mi_intr_reg & MI_register.mi_intr_mask_reg)
    cause = (cause & 0xFFFFFF83) | 0x400;
  else
    cause &= 0xFFFFFBFF;
  if (interrupt_accepted()) {
    // Due at once: the exception is taken at the next check.
    EventRecord* e = new_record(CHECK_INT, count_reg());
    e->next = event_queue;
    event_queue = e;
    r4300.next_interrupt = count_reg();
  }
}

void sync_count() {
  uint32_t cur;
  if (pure_interpreter) {
    cur = r4300.interp_addr;
  } else {
    cur = r4300.PC->addr;
    if (cur < r4300.last_addr) std::printf("PC->addr < last_addr\n");
  }
  count_reg() += (cur - r4300.last_addr) >> 1;
  r4300.last_addr = cur;
}

void serve_event() {
  if (stop_requested()) {
    if (event_hook_stop) event_hook_stop();
    return;
  }
  if (savestate_bit(2) && state_may_load()) {
    serve_load_request();
    return;
  }
  if (r4300.skip_jump) {
    // An exception in a delay slot: finish the change of flow to its vector
    // now that the branch has completed. The target is cleared first, as the
    // block change ignores jumps while one is pending.
    uint32_t target = r4300.skip_jump;
    set_next_from_head(count_reg());
    r4300.skip_jump = 0;
    continue_at(target);
    ++event_flow_changes;
    return;
  }
  if (!event_queue) return;

  switch (serve_head()) {
    case Outcome::done: return;
    case Outcome::mi_delivery:
      if (!(MI_register.mi_intr_reg & MI_register.mi_intr_mask_reg)) return;
      r4300.cop0[CP0_CAUSE] = (r4300.cop0[CP0_CAUSE] & 0xFFFFFF83) | 0x400;
      if (!interrupt_accepted()) return;
      break;
    case Outcome::raise_if_accepted:
      if (!interrupt_accepted()) return;
      break;
    case Outcome::raise: break;
  }

  enter_general_exception();
  ++event_flow_changes;

  if (savestate_bit(1) && state_may_save()) serve_save_request();
  if (run_state.emulation_paused.load(std::memory_order_acquire)) {
    // A stop ends the pause too: a pause that arrives between the close's
    // resume and its stop request must not hold the closing run forever.
    while (run_state.emulation_paused.load(std::memory_order_acquire) && !stop_requested()) {
      run_state.parked.store(run_state.pause_serial.load(std::memory_order_acquire),
                             std::memory_order_release);
      // Savestate commands given while paused are carried out here at once.
      if (savestate_bit(1) && state_may_save()) serve_save_request();
      if (savestate_bit(2) && state_may_load()) serve_load_request();
      sleep_ms(10);
      if (event_hook_pause_turn) event_hook_pause_turn();
    }
    run_state.parked.store(0, std::memory_order_release);
  }
}
