/*
 * Exercises the interrupt event queue through global machine state: a linked list of records, each
 * holding a kind and the Count value at which it falls due. A typical test sets Count, queues
 * events with delays relative to it, calls serve_event by hand and then checks the list,
 * next_interrupt and the device registers. Dues are 32-bit and wrap, so many cases sit on the
 * borders between overdue, far ahead and past the wrap. The state is shared by all tests, so the
 * fixture resets it first, and Count has to be set before add_event because the due is computed
 * from it.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "capture.h"
#include "core/emu/run_state.h"
#include "core/events/events.h"
#include "core/r4300/state.h"
#include "memory/ai/registers.h"
#include "memory/dp/registers.h"
#include "memory/memory.h"
#include "memory/mi/registers.h"
#include "memory/pi/registers.h"
#include "memory/si/registers.h"
#include "memory/sp/registers.h"
#include "memory/vi/registers.h"

namespace {

using Queue = std::vector<std::pair<uint32_t, uint32_t>>;  // (kind, due)

uint32_t& count() { return r4300.cop0[CP0_COUNT]; }
uint32_t& status() { return r4300.cop0[CP0_STATUS]; }
uint32_t& cause() { return r4300.cop0[CP0_CAUSE]; }

// Copies the linked list into a vector from head to tail, so one comparison checks order, kinds
// and due counts together. The second value is the absolute due, not the delay passed to
// add_event.
Queue queue() {
  Queue q;
  for (const EventRecord* e = event_queue; e; e = e->next) q.emplace_back(e->kind, e->count);
  return q;
}

// Counters sit at namespace scope because the hooks are plain functions with no object to hold
// state. Slot 0 counts VI calls, 1 saves and 2 loads.
int hook_calls[4];
void count_vi() { ++hook_calls[0]; }
void count_save() { ++hook_calls[1]; }
void count_load() { ++hook_calls[2]; }

class Events : public ::testing::Test {
 protected:
  // Gives each test an empty queue, zeroed device registers, no hooks and no pending requests.
  // With the MI mask at zero, device events set their bits but raise nothing until a test opens
  // the mask.
  void SetUp() override {
    r4300_reset_state();
    clear_events();
    MI_register = {};
    vi_register = {};
    ai_register = {};
    sp_register = {};
    dpc_register = {};
    si_register = {};
    pi_register = {};
    run_state.emulation_paused = 0;
    run_state.stop = 0;
    run_state.savestate_request = 0;
    run_state.parked = 0;
    event_hook_vi = event_hook_save_state = event_hook_load_state = event_hook_pause_turn = nullptr;
    for (int& c : hook_calls) c = 0;
    pure_interpreter = 1;
    recompiler_mode = 0;
    // Set means the last count wrap has been served, so a count-wrap record counts as far ahead
    // when others are placed.
    wrap_done = 1;
    next_vi = 0;
    vi_field = 0;
    // Equal addresses leave sync_count no distance to charge, and the value differs from the
    // vector that raised() looks for.
    r4300.interp_addr = r4300.last_addr = 0x80001000;
  }
  void TearDown() override { clear_events(); }

  // Interrupts enabled for every MI source and the timer.
  void enable_interrupts() {
    // 0xFF01 sets all eight interrupt mask bits and IE while leaving EXL clear; 0x3F then opens
    // the six MI sources.
    status() = 0xFF01;
    MI_register.mi_intr_mask_reg = 0x3F;
  }
  // 0x80000180 is the general exception vector, so finding the interpreter there means an
  // interrupt was taken. It only looks at the address, so a test that sets the address itself
  // cannot use it.
  bool raised() const { return r4300.interp_addr == 0x80000180; }
};

// With Count at 1000, delays of 50 and 100 give dues of 1050 and 1100. Only a new head may change
// next_interrupt; a tie goes behind the records already due at that count.
TEST_F(Events, InsertionOrderFollowsDueCountAndKeepsTiesInAddOrder) {
  count() = 1000;
  add_event(PI_INT, 100);
  add_event(SI_INT, 100);
  add_event(DP_INT, 50);  // new head
  EXPECT_EQ(r4300.next_interrupt, 1050u);
  add_event(AI_INT, 100);  // after the two already due at 1100
  add_event(SP_INT, 50);   // after DP, same count; next-interrupt untouched
  EXPECT_EQ(r4300.next_interrupt, 1050u);
  EXPECT_EQ(queue(), (Queue{{DP_INT, 1050}, {SP_INT, 1050}, {PI_INT, 1100}, {SI_INT, 1100}, {AI_INT, 1100}}));

  // Served one per check, in that order.
  std::vector<uint32_t> mi_bits;
  // Moves Count to the latest due, so that all five records can be served without advancing it
  // again.
  count() = 1100;
  // Without interrupt-on-break the SP event would leave the MI register at zero and the second
  // entry would not match.
  sp_register.intr_break = 1;
  for (int i = 0; i < 5; ++i) {
    // Cleared before each call so that every entry holds the bit of one event only, which makes
    // the vector a record of the serving order.
    MI_register.mi_intr_reg = 0;
    serve_event();
    mi_bits.push_back(MI_register.mi_intr_reg);
  }
  EXPECT_EQ(mi_bits, (std::vector<uint32_t>{MI_INTR_DP, MI_INTR_SP, MI_INTR_PI, MI_INTR_SI, MI_INTR_AI}));
  EXPECT_EQ(event_queue, nullptr);
}

TEST_F(Events, PlacementAgainstOverdueFarAndWrapRecords) {
  // A record behind the count by less than 0x10000000 is overdue: nothing
  // goes before it.
  count() = 0x1000;
  // A delay of minus 0x100 wraps to a due of 0x1000 - 0x100 = 0xF00, just behind the count.
  add_event(SI_INT, 0u - 0x100);
  add_event(PI_INT, 10);
  EXPECT_EQ(queue(), (Queue{{SI_INT, 0xF00}, {PI_INT, 0x100A}}));
  clear_events();

  // Behind by 0x10000000 or more counts as far ahead.
  add_event(SI_INT, 0u - 0x10000000);
  add_event(PI_INT, 10);
  EXPECT_EQ(queue(), (Queue{{PI_INT, 0x100A}, {SI_INT, 0xF0001000}}));
  EXPECT_EQ(r4300.next_interrupt, 0x100Au);
  clear_events();

  // New events at or behind the count, and count-wrap events, go to the tail.
  add_event(VI_INT, 0x500);
  add_event(SPECIAL_INT, 0u - 0x1000);
  add_event(PI_INT, 0u - 4);
  // An ordinary event still finds its sorted place: 0x1100 goes before 0x1500, even though the
  // tail holds dues of 0 and 0xFFC that are numerically smaller.
  add_event(SI_INT, 0x100);
  EXPECT_EQ(queue(), (Queue{{SI_INT, 0x1100}, {VI_INT, 0x1500}, {SPECIAL_INT, 0}, {PI_INT, 0xFFC}}));
}

TEST_F(Events, CountWrapRecordIsFarAheadOnlyAfterTheWrapWasServed) {
  for (uint32_t done : {1u, 0u}) {
    clear_events();
    count() = 0x100;
    add_event(VI_INT, 0x10000);
    add_event(SPECIAL_INT, 0u - 0x100);
    // Changed only after the first two records are in, so the flag decides just the placement of
    // PI_INT: ahead of the wrap record when it is set, behind it when it is clear.
    wrap_done = done;
    add_event(PI_INT, 0x20000);
    Queue expected = done ? Queue{{VI_INT, 0x10100}, {PI_INT, 0x20100}, {SPECIAL_INT, 0}}
                          : Queue{{VI_INT, 0x10100}, {SPECIAL_INT, 0}, {PI_INT, 0x20100}};
    EXPECT_EQ(queue(), expected) << "wrap_done " << done;
  }
  count() = 0x80000001;  // adding above 0x80000000 clears the flag
  add_event(AI_INT, 1);
  EXPECT_EQ(wrap_done, 0u);
}

// When the head is dropped, next_interrupt becomes the due of the new head, or 0 if that due lies
// 2^31 or more behind Count. For example 0x80000010 - 0x10 is exactly 2^31 and gives 0, while a
// due of 0x11 is one less and is kept.
TEST_F(Events, NextInterruptAfterRemovingTheHead) {
  struct Case {
    uint32_t count, due, expected;
  } cases[] = {
      {0x10, 0x60000, 0x60000},             // ahead
      {0x1000, 0xF00, 0xF00},               // overdue by a little: served at once
      {0xF0000000, 0, 0},                   // overdue by 2^31 or more
      {0x80000010, 0x10, 0},                // exactly 2^31
      {0x80000010, 0x11, 0x11},             // just under 2^31
      {0xFFFFFFF0, 0xFFFFFFF0, 0xFFFFFFF0}, // due now
  };
  for (const Case& c : cases) {
    clear_events();
    count() = c.count;
    add_event(PI_INT, 0);
    add_event(SI_INT, 0x80000000);  // tail
    // Writes the due straight into the second record, since add_event would choose a position from
    // the due and could not build every one of these cases.
    event_queue->next->count = c.due;
    drop_first_event();
    EXPECT_EQ(r4300.next_interrupt, c.expected) << std::hex << c.count << " " << c.due;
  }
  drop_first_event();
  EXPECT_EQ(r4300.next_interrupt, 0u);  // empty queue
}

TEST_F(Events, DropEventKeepsNextInterruptAndEventDueReportsZeroAsAbsent) {
  count() = 100;
  add_event(PI_INT, 10);
  add_event(SI_INT, 20);
  // PI_INT was the head, yet next_interrupt stays at its 110 although SI_INT now leads at 120.
  // This differs from drop_first_event, which takes the value from the new head.
  drop_event(PI_INT);
  EXPECT_EQ(r4300.next_interrupt, 110u);
  EXPECT_EQ(queue(), (Queue{{SI_INT, 120}}));
  EXPECT_EQ(event_due(SI_INT), 120u);
  EXPECT_EQ(event_due(PI_INT), 0u);
  // The wrap record is in the queue but due at 0, the same value event_due returns for a missing
  // kind. A caller cannot use event_due to tell whether it is queued.
  add_event(SPECIAL_INT, 0u - 100);
  EXPECT_EQ(event_due(SPECIAL_INT), 0u);
}

TEST_F(Events, SecondEventOfAKindIsReportedAndKept) {
  count() = 0;
  add_event(PI_INT, 10);
  // The duplicate is only reported on standard output; the record is inserted all the same, in due
  // order.
  std::string out = stdout_of([] { add_event(PI_INT, 20); });
  EXPECT_EQ(out, "two events of type 10 in queue\n");
  EXPECT_EQ(queue(), (Queue{{PI_INT, 10}, {PI_INT, 20}}));
  // The count-wrap event is due at 0 and so never reported.
  add_event(SPECIAL_INT, 0);
  EXPECT_EQ(stdout_of([] { add_event(SPECIAL_INT, 0); }), "");
}

TEST_F(Events, ManyQueuedEventsOutgrowThePool) {
  count() = 0;
  testing::internal::CaptureStdout();
  // Delays fall from 200 to 1, so each record becomes the new head and the list ends up sorted
  // upwards from 1. Every add after the first prints a duplicate report, which is why output is
  // captured and thrown away.
  for (uint32_t i = 0; i < 200; ++i) add_event(CHECK_INT, 200 - i);
  testing::internal::GetCapturedStdout();
  Queue q = queue();
  ASSERT_EQ(q.size(), 200u);
  for (uint32_t i = 0; i < 200; ++i) EXPECT_EQ(q[i].second, i + 1);
  clear_events();
  EXPECT_EQ(event_queue, nullptr);
}

TEST_F(Events, InitEventsQueuesVIAndCountWrap) {
  count() = 0x5000;
  add_event(PI_INT, 3);
  // The PI_INT queued before is discarded, and the first VI is due at the absolute count 5000, not
  // at 0x5000 + 5000.
  init_events();
  EXPECT_EQ(queue(), (Queue{{VI_INT, 5000}, {SPECIAL_INT, 0}}));
  EXPECT_EQ(next_vi, 5000u);
  EXPECT_EQ(vi_register.vi_delay, 5000u);
  EXPECT_EQ(r4300.next_interrupt, 5000u);
  EXPECT_EQ(wrap_done, 1u);
  EXPECT_EQ(vi_field, 0u);
}

TEST_F(Events, CompareDueAtOnceThenAFullWrapLater) {
  // A core's view: count advances in steps, serve_event runs when the
  // next-interrupt count has been reached. Compare is written equal to the
  // count at the start.
  count() = 5000;
  // Matches the VI record, due at 5000 + 500000. VI servicing advances next_vi by one period, so
  // the two must start out in agreement.
  next_vi = 505000;
  add_event(VI_INT, 500000);
  add_event(SPECIAL_INT, 0u - count());
  r4300.cop0[CP0_COMPARE] = 5000;
  add_event(COMPARE_INT, 0);
  EXPECT_EQ(r4300.next_interrupt, 5000u);

  std::vector<uint64_t> fired;
  uint64_t elapsed = 0;
  const uint32_t step = 4096;
  // 2^32 is a whole multiple of 4096, so Count returns to exactly 5000 after one full turn. The
  // three extra steps would show a second firing soon after the wrap.
  while (elapsed < (1ull << 32) + 3 * step) {
    if (r4300.next_interrupt <= count()) serve_event();
    if (cause() & 0x8000) {
      fired.push_back(elapsed);
      // The timer's pending bit stays set until something clears it, so it is cleared by hand to
      // make the next firing visible.
      cause() &= ~0x8000u;
    }
    count() += step;
    elapsed += step;
  }
  ASSERT_EQ(fired.size(), 2u);
  EXPECT_EQ(fired[0], 0u);
  EXPECT_EQ(fired[1], (1ull << 32));
  // Bits 2 to 6 of Cause hold the exception code, which is 0 for an interrupt.
  EXPECT_EQ(cause() & 0x7C, 0u);
}

TEST_F(Events, CountWrapWaitsAtTheHeadUntilTheCountHasWrapped) {
  count() = 0xF0000000;
  add_event(SPECIAL_INT, 0u - count());
  // 0xF0000000 + 0x10010000 wraps to 0x10000. The record still goes behind the wrap record,
  // because adding with Count above 0x80000000 clears wrap_done.
  add_event(VI_INT, 0x10010000);  // due 0x10000 after the wrap
  EXPECT_EQ(queue(), (Queue{{SPECIAL_INT, 0}, {VI_INT, 0x10000}}));
  EXPECT_EQ(r4300.next_interrupt, 0u);

  // With any of these counts the wrap record is left at the head. The last value is one above the
  // border, so it still does not count as wrapped.
  for (uint32_t c : {0xF0000000u, 0xFFFFFFF0u, 0x10000001u}) {
    count() = c;
    serve_event();
    EXPECT_EQ(queue().front().first, uint32_t(SPECIAL_INT)) << std::hex << c;
  }
  // The highest count that is accepted as past the wrap. The record then moves to the tail,
  // wrap_done is set and the VI event becomes the next interrupt.
  count() = 0x10000000;
  serve_event();
  EXPECT_EQ(queue(), (Queue{{VI_INT, 0x10000}, {SPECIAL_INT, 0}}));
  EXPECT_EQ(wrap_done, 1u);
  EXPECT_EQ(r4300.next_interrupt, 0x10000u);
}

// VI_INT and PI_INT are moved so that their distance from Count stays the same, while the compare
// and wrap records keep their absolute dues of 12000 and 0.
TEST_F(Events, CountWriteKeepsDistancesAndAbsoluteCompareAndWrap) {
  count() = 10000;
  r4300.cop0[CP0_COMPARE] = 12000;
  add_event(VI_INT, 3000);
  add_event(PI_INT, 500);
  add_event(COMPARE_INT, 2000);
  add_event(SPECIAL_INT, 0u - 10000);

  next_vi = 13000;
  // Forward past Compare: the compare event lies behind the new count and
  // goes to the tail (no interrupt until the count comes round again).
  shift_events(0x50000000);
  EXPECT_EQ(next_vi, 0x50000000u + 3000);
  EXPECT_EQ(count(), 10000u);  // the caller writes the count
  count() = 0x50000000;
  EXPECT_EQ(queue(), (Queue{{PI_INT, 0x50000000 + 500}, {VI_INT, 0x50000000 + 3000},
                            {COMPARE_INT, 12000}, {SPECIAL_INT, 0}}));
  EXPECT_EQ(r4300.next_interrupt, 0x50000000u + 500);

  // Far back: the records keep their distances and are served first.
  shift_events(100);
  count() = 100;
  EXPECT_EQ(next_vi, 3100u);
  EXPECT_EQ(queue(), (Queue{{PI_INT, 600}, {VI_INT, 3100}, {COMPARE_INT, 12000}, {SPECIAL_INT, 0}}));
  EXPECT_EQ(r4300.next_interrupt, 600u);
}

TEST_F(Events, VIPeriodFieldAndNextVI) {
  // The period is (v_sync + 1) * 1500, so 524 gives 525 * 1500 = 787500 and 1 gives 3000; a v_sync
  // of 0 falls back to 500000. The next VI is due one period after the old next_vi.
  struct Case {
    uint32_t v_sync, delay;
  } cases[] = {{0, 500000}, {524, 787500}, {1, 3000}};
  event_hook_vi = count_vi;
  for (const Case& c : cases) {
    clear_events();
    count() = 1000;
    next_vi = 1000;
    vi_register.vi_v_sync = c.v_sync;
    add_event(VI_INT, 0);
    MI_register.mi_intr_reg = 0;
    serve_event();
    EXPECT_EQ(vi_register.vi_delay, c.delay);
    EXPECT_EQ(next_vi, 1000 + c.delay);
    EXPECT_EQ(queue(), (Queue{{VI_INT, 1000 + c.delay}}));
    EXPECT_EQ(MI_register.mi_intr_reg, uint32_t(MI_INTR_VI));
  }
  EXPECT_EQ(hook_calls[0], 3);
}

TEST_F(Events, InterlaceFieldTogglesWhileStatusBit6IsSet) {
  std::vector<uint32_t> fields;
  // vi_field carries over between rounds, so the bit being set flips it to 1, 0, 1. The round with
  // the bit clear ends at 0, and the last one flips it to 1 again.
  for (uint32_t st : {0x40u, 0x40u, 0x40u, 0u, 0x40u}) {
    vi_register.vi_status = st;
    // Serving a VI queues the next one, which would otherwise still be there when the next round
    // adds its own.
    clear_events();
    add_event(VI_INT, 0);
    serve_event();
    fields.push_back(vi_field);
  }
  EXPECT_EQ(fields, (std::vector<uint32_t>{1, 0, 1, 0, 1}));
}

TEST_F(Events, DeviceServicesWriteTheirRegisters) {
  count() = 50;
  PIF_RAM[63] = 0x08;
  add_event(SI_INT, 0);
  serve_event();
  EXPECT_EQ(PIF_RAM[63], 0u);
  EXPECT_EQ(si_register.si_status_reg, 0x1000u);

  pi_register.read_pi_status_reg = 0xF;
  add_event(PI_INT, 0);
  serve_event();
  // The two low bits are cleared and the others kept: 0xF becomes 0xC.
  EXPECT_EQ(pi_register.read_pi_status_reg, 0xCu);

  dpc_register.dpc_status = 0x2;
  dpc_register.freeze = 1;
  add_event(DP_INT, 0);
  serve_event();
  EXPECT_EQ(dpc_register.dpc_status, 0x81u);
  // The weights pack three flags into one number: 6 means freeze is 0 while xbus_dmem_dma and
  // cbuf_busy are 1. These separate fields have to agree with the bits of dpc_status.
  EXPECT_EQ(dpc_register.freeze + 2 * dpc_register.xbus_dmem_dma + 4 * dpc_register.cbuf_busy, 6);

  // SP: status bits always; the interrupt only with interrupt-on-break.
  for (uint8_t on_break : {0, 1}) {
    MI_register.mi_intr_reg = 0;
    sp_register = {};
    sp_register.intr_break = on_break;
    add_event(SP_INT, 0);
    serve_event();
    EXPECT_EQ(sp_register.sp_status_reg, 0x303u);
    // The AND is 1 only if all four flags are set, matching the bits in 0x303.
    EXPECT_EQ(sp_register.halt & sp_register.broke & sp_register.signal1 & sp_register.signal2, 1);
    EXPECT_EQ(MI_register.mi_intr_reg, on_break ? uint32_t(MI_INTR_SP) : 0u);
  }
  EXPECT_EQ(event_queue, nullptr);
}

TEST_F(Events, AISecondBufferReschedulesOneBufferLater) {
  count() = 1000;
  ai_register.ai_status = 0xC0000000;
  ai_register.next_delay = 3000;
  ai_register.next_len = 64;
  add_event(AI_INT, 200);  // due 1200
  count() = 1300;          // served a little late
  serve_event();
  // The new due counts from the old due, 1200 + 3000, and not from the late count of 1300, so
  // lateness does not add up over successive buffers.
  EXPECT_EQ(queue(), (Queue{{AI_INT, 4200}}));
  // The top status bit goes and the queued buffer's delay and length become the current ones.
  // Serving the second event clears the remaining bit and queues nothing more, but still raises
  // the AI bit.
  EXPECT_EQ(ai_register.ai_status, 0x40000000u);
  EXPECT_EQ(ai_register.current_delay, 3000u);
  EXPECT_EQ(ai_register.current_len, 64u);
  EXPECT_EQ(MI_register.mi_intr_reg, uint32_t(MI_INTR_AI));

  MI_register.mi_intr_reg = 0;
  count() = 4200;
  serve_event();
  EXPECT_EQ(ai_register.ai_status, 0u);
  EXPECT_EQ(MI_register.mi_intr_reg, uint32_t(MI_INTR_AI));
  EXPECT_EQ(event_queue, nullptr);
}

TEST_F(Events, MIDeliveryRaisesOnlyWhenMaskedInAndAccepted) {
  struct Case {
    uint32_t mask, status;
    bool cause_ip2, raise;
  } cases[] = {
      {0, 0xFF01, false, false},     // not in the MI mask: Cause untouched
      {0x10, 0xFF00, true, false},   // IE clear
      {0x10, 0xFF03, true, false},   // EXL set
      {0x10, 0x0001, true, false},   // IM2 masked
      {0x10, 0x0401, true, true},
  };
  for (const Case& c : cases) {
    // A raise changes the address, EPC and EXL, so the whole fixture is reset for each case.
    SetUp();
    cause() = 0x24;  // some earlier exception code
    MI_register.mi_intr_mask_reg = c.mask;
    status() = c.status;
    add_event(PI_INT, 0);
    serve_event();
    EXPECT_EQ((cause() & 0x400) != 0, c.cause_ip2) << std::hex << c.mask << " " << c.status;
    EXPECT_EQ(raised(), c.raise) << std::hex << c.mask << " " << c.status;
    if (c.cause_ip2) {
      // The earlier code in 0x24 must be gone once IP2 is pending, so that a handler reads code 0,
      // an interrupt.
      EXPECT_EQ(cause() & 0x7C, 0u);
    }
    if (c.raise) {
      // EPC holds the interrupted address for the return, and EXL is set to block further
      // interrupts.
      EXPECT_EQ(r4300.cop0[CP0_EPC], 0x80001000u);
      EXPECT_EQ(status() & 2, 2u);
    }
  }
}

TEST_F(Events, SaveRequestWaitsForARaisedInterrupt) {
  event_hook_save_state = count_save;
  run_state.savestate_request = 1;
  count() = 10;
  add_event(PI_INT, 0);  // interrupts disabled: no raise
  serve_event();
  EXPECT_EQ(hook_calls[1], 0);
  // The request stays pending and is honoured by a later call that does raise an interrupt.
  EXPECT_EQ(run_state.savestate_request.load(), 1u);

  enable_interrupts();
  add_event(PI_INT, 0);
  serve_event();
  EXPECT_TRUE(raised());
  EXPECT_EQ(hook_calls[1], 1);
  EXPECT_EQ(run_state.savestate_request.load(), 0u);
}

TEST_F(Events, LoadRequestIsServedBeforeAnyEvent) {
  event_hook_load_state = count_load;
  run_state.savestate_request = 3;
  enable_interrupts();
  add_event(PI_INT, 0);
  serve_event();
  EXPECT_EQ(hook_calls[2], 1);
  // 3 asks for both a load and a save. The load is done and only its bit is cleared, leaving the
  // save for a later raised interrupt.
  EXPECT_EQ(run_state.savestate_request.load(), 1u);
  EXPECT_EQ(queue().size(), 1u);  // head not served in this call
  EXPECT_FALSE(raised());
}

TEST_F(Events, StopRequestLeavesEverythingAsItWas) {
  run_state.stop = 1;
  r4300.skip_jump = 0x80000180;
  add_event(CHECK_INT, 0);
  // The stop check comes before both the deferred jump and the queue, so neither is consumed.
  serve_event();
  EXPECT_EQ(queue().size(), 1u);
  EXPECT_EQ(r4300.skip_jump, 0x80000180u);
}

TEST_F(Events, DeferredJumpTakesPriorityOverTheHead) {
  count() = 100;
  add_event(PI_INT, 50);
  r4300.next_interrupt = 0;
  r4300.skip_jump = 0x80000180;
  serve_event();
  EXPECT_EQ(r4300.interp_addr, 0x80000180u);
  // last_addr moves along with the jump, so sync_count will not charge the jump's distance to
  // Count.
  EXPECT_EQ(r4300.last_addr, 0x80000180u);
  EXPECT_EQ(r4300.skip_jump, 0u);
  // Restored from the head, 100 + 50, after the 0 that had forced the check.
  EXPECT_EQ(r4300.next_interrupt, 150u);
  EXPECT_EQ(queue().size(), 1u);
}

TEST_F(Events, RecheckInterruptsPendsIP2AndQueuesACheckWhenAccepted) {
  count() = 700;
  add_event(VI_INT, 100);
  cause() = 0x8024;
  MI_register.mi_intr_reg = MI_INTR_SI;
  MI_register.mi_intr_mask_reg = MI_INTR_SI;
  status() = 0x0400;  // IE clear: only the pending bit
  recheck_interrupts();
  // From 0x8024 the timer bit is kept, the old exception code is cleared and IP2 (0x400) is added.
  EXPECT_EQ(cause(), 0x8400u);
  EXPECT_EQ(queue().size(), 1u);

  status() = 0x0401;
  recheck_interrupts();
  // The check event is due at the current count, ahead of the VI at 800, so the next check takes
  // the interrupt.
  EXPECT_EQ(queue().front(), std::make_pair(uint32_t(CHECK_INT), 700u));
  EXPECT_EQ(r4300.next_interrupt, 700u);
  serve_event();  // the check event raises unconditionally
  EXPECT_TRUE(raised());
  EXPECT_EQ(queue(), (Queue{{VI_INT, 800}}));

  MI_register.mi_intr_reg = 0;
  recheck_interrupts();
  EXPECT_EQ(cause() & 0x400, 0u);
}

TEST_F(Events, CompareRaisesTheTimerInterruptWhenUnmasked) {
  count() = 2000;
  r4300.cop0[CP0_COMPARE] = 2000;
  // IE plus the mask bit for IP7, the timer line; the MI mask plays no part here.
  status() = 0x8001;
  add_event(COMPARE_INT, 0);
  serve_event();
  EXPECT_TRUE(raised());
  EXPECT_EQ(cause() & 0x8000, 0x8000u);
}

TEST_F(Events, PauseLoopParksUntilResumed) {
  // Static, because the hook lambda captures nothing and must still reach both variables.
  static int turns;
  static bool parked_inside;
  turns = 0;
  parked_inside = true;
  // The loop stores the number of the pause it serves.
  event_hook_pause_turn = [] {
    parked_inside &= run_state.parked.load() == 7;
    // The third turn ends the pause; the loop runs until emulation_paused is cleared, so a hook
    // that never did so would hang the test.
    if (++turns == 3) run_state.emulation_paused = 0;
  };
  run_state.pause_serial = 7;
  run_state.emulation_paused = 1;
  add_event(PI_INT, 0);  // no raise: no pause
  serve_event();
  EXPECT_EQ(turns, 0);
  // A check event raises whatever the masks say, and a raised interrupt is what lets the pause
  // begin.
  add_event(CHECK_INT, 0);
  serve_event();
  EXPECT_EQ(turns, 3);
  EXPECT_TRUE(parked_inside);
  EXPECT_EQ(run_state.parked.load(), 0u);
}

TEST_F(Events, SyncCountChargesHalfTheByteDistance) {
  count() = 10;
  r4300.last_addr = 0x80001000;
  r4300.interp_addr = 0x80001010;
  sync_count();
  // 0x10 bytes are four instructions and cost 8 counts, so 10 becomes 18.
  EXPECT_EQ(count(), 18u);
  EXPECT_EQ(r4300.last_addr, 0x80001010u);

  // The block cores take the current record's address, and report going back.
  InstrRecord rec{};
  rec.addr = 0x80000FF0;
  r4300.PC = &rec;
  pure_interpreter = 0;
  std::string out = stdout_of(sync_count);
  pure_interpreter = 1;
  EXPECT_EQ(out, "PC->addr < last_addr\n");
  // The distance is unsigned: 0x80000FF0 - 0x80001010 wraps to 0xFFFFFFE0, and half of that is
  // still added to Count after the report.
  EXPECT_EQ(count(), 18u + (0xFFFFFFE0u >> 1));
  EXPECT_EQ(r4300.last_addr, 0x80000FF0u);
}

}  // namespace
