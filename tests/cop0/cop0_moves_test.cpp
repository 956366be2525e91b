// MFC0/MTC0 rules, the Count/Compare/Status interplay and ERET.
#include "cop0_fixture.h"

namespace {

using Cop0Moves = Cop0Test;

TEST_F(Cop0Moves, WriteRulesPerRegister) {
  struct Case {
    unsigned reg;
    uint32_t before, value, expected;
  } cases[] = {
      {CP0_INDEX, 0, 0xFFFFFF1F, 0x8000001F},
      {CP0_RANDOM, 7, 0x12345678, 7},  // ignored
      {CP0_ENTRYLO0, 0, 0xFFFFFFFF, 0x3FFFFFFF},
      {CP0_ENTRYLO1, 0, 0xFFFFFFFF, 0x3FFFFFFF},
      {CP0_CONTEXT, 0x007FFFF0, 0x12345678, 0x127FFFF0},
      {CP0_PAGEMASK, 0, 0xFFFFFFFF, 0x01FFE000},
      {CP0_BADVADDR, 0x1234, 0xFFFFFFFF, 0x1234},
      {CP0_ENTRYHI, 0, 0xFFFFFFFF, 0xFFFFE0FF},
      {CP0_EPC, 0, 0xDEADBEEF, 0xDEADBEEF},
      {CP0_PREVID, 0xB00, 1, 0xB00},
      {CP0_CONFIG, 0, 0x0006E463, 0x0006E463},
      {CP0_WATCHLO, 0, 0x87654321, 0x87654321},
      {CP0_WATCHHI, 0, 0xF, 0xF},
      {CP0_CACHEERR, 5, 1, 5},
      {CP0_TAGLO, 0, 0xFFFFFFFF, 0x0FFFFFC0},
      {CP0_TAGHI, 0x1234, 0xFFFFFFFF, 0},
      {CP0_LLADDR, 0, 0xDEADDEAD, 0xDEADDEAD},
      {CP0_ERROREPC, 0, 0x80001234, 0x80001234},
      {CP0_ECC, 0, 0xFFFFFFFF, 0xFF},
      {CP0_XCONTEXT, 0x55, 0xFFFFFFFF, 0x55},  // only BadVPN2 and R in the low word
      {7, 0x55, 1, 0x55},                      // no such registers
      {21, 0x55, 1, 0x55},
      {25, 0x55, 1, 0x55},
      {31, 0x55, 1, 0x55},
      // An index above 31 is kept as written (the TLB instructions use the
      // low five bits).
      {CP0_INDEX, 0, 40, 40},
  };
  for (const Case& c : cases) {
    SetUp();
    cp0(c.reg) = c.before;
    write(c.reg, int32_t(c.value));
    EXPECT_EQ(cp0(c.reg), c.expected) << "register " << c.reg;
    EXPECT_EQ(r4300.interp_addr, 0x80001004u) << "register " << c.reg;
    EXPECT_FALSE(stop_requested()) << "register " << c.reg;
  }
  cp0(CP0_RANDOM) = 3;
  write(CP0_WIRED, 40);
  EXPECT_EQ(cp0(CP0_WIRED), 40u);
  EXPECT_EQ(cp0(CP0_RANDOM), 31u);
}

TEST_F(Cop0Moves, CauseZeroClearsItOtherValuesSetTheSoftwareInterruptBits) {
  cp0(CP0_CAUSE) = 0x8400;
  write(CP0_CAUSE, 0);
  EXPECT_EQ(cp0(CP0_CAUSE), 0u);

  struct Case {
    int64_t value;
    uint32_t expected;
  } cases[] = {
      {int64_t(0xFFFFFFFF), 0x80008324},  // IP0 and IP1 only
      {0x100, 0x80008124},
      {int64_t(0x100000200), 0x80008224},  // a 64-bit value: its low word
      {int64_t(0x100000000), 0x80008024},
  };
  for (const Case& c : cases) {
    SetUp();
    cp0(CP0_CAUSE) = 0x80008124;  // BD, IP7, IP0, code 9
    std::string out = stdout_of([&] { write(CP0_CAUSE, c.value); });
    EXPECT_EQ(out, "");
    EXPECT_FALSE(stop_requested());
    EXPECT_EQ(cp0(CP0_CAUSE), c.expected) << std::hex << c.value;
    EXPECT_EQ(r4300.interp_addr, 0x80001004u);
  }
}

// A software interrupt bit raises the interrupt when Status lets it through
// (IE, its mask bit, EXL and ERL clear), after the write, with code 0.
TEST_F(Cop0Moves, SoftwareInterruptIsTakenWhenEnabled) {
  struct Case {
    const char* what;
    uint32_t status, value;
    bool taken;
  } cases[] = {
      {"IP0 with IM0 and IE", 0x0101, 0x100, true},
      {"IP1 with IM1 and IE", 0x0201, 0x200, true},
      {"IP1 masked", 0x0101, 0x200, false},
      {"IE clear", 0x0300, 0x300, false},
      {"EXL set", 0x0303, 0x300, false},
      {"ERL set", 0x0305, 0x300, false},
  };
  for (const Case& c : cases) {
    SetUp();
    SCOPED_TRACE(c.what);
    add_event(VI_INT, 100000);
    cp0(CP0_STATUS) = c.status;
    cp0(CP0_CAUSE) = 0x24;  // the code of an earlier exception
    cp0(CP0_EPC) = 0x12345678;
    write(CP0_CAUSE, c.value);
    if (c.taken) {
      EXPECT_EQ(r4300.interp_addr, 0x80000180u);
      EXPECT_EQ(cp0(CP0_EPC), 0x80001004u);
      EXPECT_EQ(cp0(CP0_CAUSE), c.value);
      EXPECT_EQ(cp0(CP0_STATUS), c.status | 2);
    } else {
      EXPECT_EQ(r4300.interp_addr, 0x80001004u);
      EXPECT_EQ(cp0(CP0_EPC), 0x12345678u);
      EXPECT_EQ(cp0(CP0_CAUSE), 0x24 | c.value);
    }
  }

  // Pending while EXL is set: ERET lets it through at the return address.
  SetUp();
  add_event(VI_INT, 100000);
  cp0(CP0_STATUS) = 0x0103;
  cp0(CP0_EPC) = 0x80002000;
  write(CP0_CAUSE, 0x100);
  EXPECT_EQ(r4300.interp_addr, 0x80001004u);
  run(tlbop(24));
  EXPECT_EQ(r4300.interp_addr, 0x80000180u);
  EXPECT_EQ(cp0(CP0_EPC), 0x80002000u);
  EXPECT_EQ(cp0(CP0_CAUSE), 0x100u);

  // In a delay slot the branch's check takes it, at the branch target.
  SetUp();
  add_event(VI_INT, 100000);
  cp0(CP0_STATUS) = 0x0101;
  r4300.delay_slot = 1;
  r4300.interp_addr = 0x80001004;
  write(CP0_CAUSE, 0x100);
  EXPECT_EQ(r4300.interp_addr, 0x80001008u);
  r4300.delay_slot = 0;
  r4300.interp_addr = r4300.last_addr = 0x80003000;
  ASSERT_LE(r4300.next_interrupt, cp0(CP0_COUNT));
  serve_event();
  EXPECT_EQ(cp0(CP0_EPC), 0x80003000u);
  EXPECT_EQ(r4300.interp_addr, 0x80000180u);
}

TEST_F(Cop0Moves, MoveFromSignExtends) {
  cp0(CP0_EPC) = 0x80000180;
  run(mfc0(9, CP0_EPC));
  EXPECT_EQ(r4300.gpr[9], int64_t(0xFFFFFFFF80000180));
  EXPECT_EQ(r4300.interp_addr, 0x80001004u);
  // DMFC0 and DMTC0 move the 32 bits kept, sign-extended.
  run(dmfc0(10, CP0_EPC));
  EXPECT_EQ(r4300.gpr[10], int64_t(0xFFFFFFFF80000180));
  r4300.gpr[8] = int64_t(0x123456789ABCDEF0);
  run(dmtc0(8, CP0_EPC));
  EXPECT_EQ(cp0(CP0_EPC), 0x9ABCDEF0u);
  EXPECT_EQ(r4300.interp_addr, 0x8000100Cu);

  // GPR 0 stays zero.
  run(mfc0(0, CP0_EPC));
  EXPECT_EQ(r4300.gpr[0], 0);
}

// Random is Wired + (count / 2 mod (32 - Wired)) with the count up to the
// reading instruction, the value TLBWR takes at that point.
TEST_F(Cop0Moves, RandomFollowsTheCountLikeTlbwr) {
  struct Case {
    uint32_t wired, count, ahead;  // ahead: instructions since last_addr
    uint32_t expected;
  } cases[] = {
      {0, 0, 0, 0},   {0, 62, 0, 31},  {0, 64, 0, 0},  {0, 10, 3, 8},
      {30, 5, 0, 30}, {30, 6, 0, 31},  {31, 99, 7, 31}, {40, 3, 0, 31},
  };
  for (const Case& c : cases) {
    SetUp();
    cp0(CP0_WIRED) = c.wired;
    cp0(CP0_COUNT) = c.count;
    r4300.interp_addr = 0x80001000 + 4 * c.ahead;
    std::string out = stdout_of([&] { run(mfc0(9, CP0_RANDOM)); });
    EXPECT_EQ(out, "");
    EXPECT_FALSE(stop_requested());
    EXPECT_EQ(r4300.gpr[9], int64_t(c.expected)) << c.wired << " " << c.count << " " << c.ahead;
    EXPECT_EQ(cp0(CP0_RANDOM), c.expected);
    EXPECT_EQ(cp0(CP0_COUNT), c.count);  // not synced
    // TLBWR at the same point writes that entry.
    r4300.interp_addr -= 4;
    run(tlbop(6));
    EXPECT_EQ(cp0(CP0_RANDOM), c.expected);
  }
}

TEST_F(Cop0Moves, CountReadsAsLastChargedWithoutSyncing) {
  cp0(CP0_COUNT) = 100;
  r4300.interp_addr = 0x80001040;  // 16 instructions past last_addr
  run(mfc0(9, CP0_COUNT));
  EXPECT_EQ(r4300.gpr[9], 100);
}

TEST_F(Cop0Moves, CountWriteRetimesEventsAndKeepsTheTotal) {
  cp0(CP0_COUNT) = 1000;
  cp0(CP0_COMPARE) = 5000;
  add_event(VI_INT, 2000);
  add_event(COMPARE_INT, 4000);
  add_event(SPECIAL_INT, 0u - 1000);
  r4300.interp_addr = 0x80001010;  // 4 instructions since last_addr: 8 counts
  write(CP0_COUNT, 0x200);
  EXPECT_EQ(cp0(CP0_COUNT), 0x200u);
  EXPECT_EQ(r4300.count_total, 1008u - 0x200);
  EXPECT_EQ(event_due(VI_INT), 0x200u + 1992);
  EXPECT_EQ(event_due(COMPARE_INT), 5000u);
  EXPECT_EQ(r4300.next_interrupt, 0x200u + 1992);
  EXPECT_EQ(r4300.interp_addr, 0x80001014u);
}

TEST_F(Cop0Moves, CountWriteServesAnOverdueEventFirst) {
  cp0(CP0_COUNT) = 1000;
  add_event(PI_INT, 4);  // due 1004; reached by the sync below
  r4300.interp_addr = 0x80001008;
  write(CP0_COUNT, 50);
  EXPECT_EQ(MI_register.mi_intr_reg, uint32_t(MI_INTR_PI));
  EXPECT_EQ(cp0(CP0_COUNT), 50u);
  EXPECT_EQ(r4300.interp_addr, 0x8000100Cu);

  // An interrupt raised by that check lands before the write: the write is
  // left for when the handler returns to it.
  SetUp();
  cp0(CP0_COUNT) = 1000;
  cp0(CP0_STATUS) = 0x401;
  MI_register.mi_intr_mask_reg = MI_INTR_PI;
  add_event(PI_INT, 0);
  write(CP0_COUNT, 50);
  EXPECT_EQ(r4300.interp_addr, 0x80000180u);
  EXPECT_EQ(cp0(CP0_EPC), 0x80001000u);
  EXPECT_EQ(cp0(CP0_COUNT), 1000u);
}

TEST_F(Cop0Moves, CompareWriteQueuesTheTimerAndClearsIP7) {
  cp0(CP0_COUNT) = 3000;
  cp0(CP0_CAUSE) = 0x8000;
  add_event(VI_INT, 100000);
  add_event(COMPARE_INT, 50);
  write(CP0_COMPARE, 3000);  // equal to the count: due at once
  EXPECT_EQ(cp0(CP0_COMPARE), 3000u);
  EXPECT_EQ(cp0(CP0_CAUSE), 0u);
  EXPECT_EQ(event_queue->kind, uint32_t(COMPARE_INT));
  EXPECT_EQ(event_queue->count, 3000u);
  EXPECT_EQ(event_queue->next->kind, uint32_t(VI_INT));
  EXPECT_EQ(event_queue->next->next, nullptr);  // the old compare event is gone
  EXPECT_EQ(r4300.next_interrupt, 3000u);
}

TEST_F(Cop0Moves, StatusWriteTakesAPendingInterruptAfterTheInstruction) {
  cp0(CP0_COUNT) = 10;
  add_event(VI_INT, 100000);
  MI_register.mi_intr_reg = MI_INTR_VI;
  MI_register.mi_intr_mask_reg = MI_INTR_VI;
  write(CP0_STATUS, 0x0400);  // masked in, IE clear: nothing yet
  EXPECT_EQ(r4300.interp_addr, 0x80001004u);
  EXPECT_EQ(cp0(CP0_CAUSE), 0x400u);

  write(CP0_STATUS, 0x0401);
  EXPECT_EQ(cp0(CP0_EPC), 0x80001008u);  // the write counts as done
  EXPECT_EQ(r4300.interp_addr, 0x80000180u);
  EXPECT_EQ(cp0(CP0_STATUS), 0x0403u);
  EXPECT_EQ(cp0(CP0_COUNT), 10u + 4);  // both writes charged
}

TEST_F(Cop0Moves, StatusWriteRemapsTheFpuViewsWhenFRChanges) {
  auto* words = reinterpret_cast<unsigned char*>(r4300.fgr);
  cp0(CP0_STATUS) = 0x04000000;  // reset state: FR = 1 views
  write(CP0_STATUS, 0x20000000);
  EXPECT_EQ(r4300.fpr_s[3], words + 8 * 1 + 4);
  EXPECT_EQ(r4300.fpr_d[2], words + 8 * 1);
  write(CP0_STATUS, 0x24000000);
  EXPECT_EQ(r4300.fpr_s[3], words + 8 * 3);
  // An unchanged FR leaves the views alone.
  r4300.fpr_s[3] = nullptr;
  write(CP0_STATUS, 0x24000001);
  EXPECT_EQ(r4300.fpr_s[3], nullptr);
  r4300.fpr_s[3] = words + 8 * 3;
}

TEST_F(Cop0Moves, StatusWriteInADelaySlotLeavesTheInterruptToTheBranch) {
  cp0(CP0_COUNT) = 10;
  add_event(VI_INT, 100000);
  MI_register.mi_intr_reg = MI_INTR_VI;
  MI_register.mi_intr_mask_reg = MI_INTR_VI;
  r4300.delay_slot = 1;
  r4300.interp_addr = 0x80001004;  // delay slot of a branch at 0x80001000
  write(CP0_STATUS, 0x0401);
  EXPECT_EQ(r4300.interp_addr, 0x80001008u);
  EXPECT_EQ(cp0(CP0_STATUS), 0x0401u);
  EXPECT_LE(r4300.next_interrupt, cp0(CP0_COUNT));  // pending for the branch's check
  // The branch completes, then its check raises with EPC at its target.
  r4300.delay_slot = 0;
  r4300.interp_addr = r4300.last_addr = 0x80003000;
  serve_event();
  EXPECT_EQ(cp0(CP0_EPC), 0x80003000u);
  EXPECT_EQ(cp0(CP0_CAUSE) & 0x80000000, 0u);
  EXPECT_EQ(r4300.interp_addr, 0x80000180u);
}

TEST_F(Cop0Moves, EretReturnsToEpcAndChecksInterrupts) {
  cp0(CP0_STATUS) = 0xFF03;
  cp0(CP0_EPC) = 0x80002000;
  r4300.ll_bit = 1;
  cp0(CP0_COUNT) = 20;
  add_event(VI_INT, 100000);
  r4300.interp_addr = 0x80001008;
  run(tlbop(24));
  EXPECT_EQ(r4300.interp_addr, 0x80002000u);
  EXPECT_EQ(r4300.last_addr, 0x80002000u);
  EXPECT_EQ(cp0(CP0_STATUS), 0xFF01u);
  EXPECT_EQ(r4300.ll_bit, 0u);
  EXPECT_EQ(cp0(CP0_COUNT), 24u);

  // With an interrupt pending the handler is entered again at once, with
  // EPC at the return address.
  MI_register.mi_intr_reg = MI_INTR_SI;
  MI_register.mi_intr_mask_reg = MI_INTR_SI;
  cp0(CP0_STATUS) = 0xFF03;
  run(tlbop(24));
  EXPECT_EQ(r4300.interp_addr, 0x80000180u);
  EXPECT_EQ(cp0(CP0_EPC), 0x80002000u);
}

// With ERL set ERET returns to ErrorEPC and clears ERL only.
TEST_F(Cop0Moves, EretWithErlReturnsToErrorEpc) {
  for (uint32_t status : {0x4u, 0x6u}) {
    SetUp();
    add_event(VI_INT, 100000);
    cp0(CP0_STATUS) = status;
    cp0(CP0_EPC) = 0x80002000;
    cp0(CP0_ERROREPC) = 0x80003000;
    r4300.ll_bit = 1;
    std::string out = stdout_of([&] { run(tlbop(24)); });
    EXPECT_EQ(out, "");
    EXPECT_FALSE(stop_requested());
    EXPECT_EQ(r4300.interp_addr, 0x80003000u);
    EXPECT_EQ(r4300.last_addr, 0x80003000u);
    EXPECT_EQ(cp0(CP0_STATUS), status & ~4u);
    EXPECT_EQ(r4300.ll_bit, 0u);
  }
}

// The COP0 encodings the console reserves raise the reserved instruction
// exception at their own address; the functions it does not define (with
// bit 25 set) do nothing, and any rs from 16 to 31 selects the functions.
TEST_F(Cop0Moves, OtherEncodingsAreReservedOrIgnored) {
  for (uint32_t rs : {2u, 3u, 6u, 7u, 8u, 15u}) {
    SetUp();
    cp0(CP0_STATUS) = 0;
    run((16u << 26) | (rs << 21));
    EXPECT_EQ(r4300.interp_addr, 0x80000180u) << rs;
    EXPECT_EQ(cp0(CP0_CAUSE), 10u << 2) << rs;
    EXPECT_EQ(cp0(CP0_EPC), 0x80001000u) << rs;
  }
  SetUp();
  run(tlbop(16));  // RFE
  EXPECT_EQ(cp0(CP0_CAUSE), 10u << 2);
  for (uint32_t word : {tlbop(0), tlbop(3), tlbop(25), tlbop(63)}) {
    SetUp();
    std::string out = stdout_of([&] { run(word); });
    EXPECT_EQ(out, "");
    EXPECT_FALSE(stop_requested());
    EXPECT_EQ(r4300.interp_addr, 0x80001004u) << std::hex << word;
  }
  SetUp();
  cp0(CP0_STATUS) = 0x2;
  cp0(CP0_EPC) = 0x80002000;
  run((16u << 26) | (31u << 21) | 24);  // ERET with rs = 31
  EXPECT_EQ(r4300.interp_addr, 0x80002000u);
}

}  // namespace
