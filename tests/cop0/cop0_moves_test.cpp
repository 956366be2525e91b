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

TEST_F(Cop0Moves, UnsupportedWritesStopTheRun) {
  for (unsigned reg : {7u, 17u, 20u, 21u, 26u, 30u, 31u}) {
    SetUp();
    cp0(reg) = 0x55;
    std::string out = stdout_of([&] { write(reg, 1); });
    EXPECT_EQ(out, "unknown mtc0 write : " + std::to_string(reg) + "\n");
    EXPECT_TRUE(stop_requested());
    EXPECT_EQ(cp0(reg), 0x55u);
    EXPECT_EQ(r4300.interp_addr, 0x80001004u);  // counted as executed
  }
}

TEST_F(Cop0Moves, IndexAbove31IsStoredThenStops) {
  std::string out = stdout_of([&] { write(CP0_INDEX, 40); });
  EXPECT_EQ(out, "il y a plus de 32 TLB\n");
  EXPECT_TRUE(stop_requested());
  EXPECT_EQ(cp0(CP0_INDEX), 40u);
}

TEST_F(Cop0Moves, CauseAcceptsOnlyZero) {
  cp0(CP0_CAUSE) = 0x8400;
  write(CP0_CAUSE, 0);
  EXPECT_EQ(cp0(CP0_CAUSE), 0u);
  EXPECT_FALSE(stop_requested());

  // Any other 64-bit value stops, even one with a zero low word.
  for (int64_t v : {int64_t(0x100), int64_t(0x100000000)}) {
    SetUp();
    cp0(CP0_CAUSE) = 0x24;
    std::string out = stdout_of([&] { write(CP0_CAUSE, v); });
    EXPECT_EQ(out, "\xE9" "criture dans Cause\n");
    EXPECT_TRUE(stop_requested());
    EXPECT_EQ(cp0(CP0_CAUSE), 0x24u);
  }
}

TEST_F(Cop0Moves, MoveFromSignExtendsAndReadingRandomStops) {
  cp0(CP0_EPC) = 0x80000180;
  run(mfc0(9, CP0_EPC));
  EXPECT_EQ(r4300.gpr[9], int64_t(0xFFFFFFFF80000180));
  EXPECT_EQ(r4300.interp_addr, 0x80001004u);

  cp0(CP0_RANDOM) = 17;
  std::string out = stdout_of([&] { run(mfc0(9, CP0_RANDOM)); });
  EXPECT_EQ(out, "lecture de Random\n");
  EXPECT_TRUE(stop_requested());
  EXPECT_EQ(r4300.gpr[9], 17);

  // GPR 0 stays zero.
  run(mfc0(0, CP0_EPC));
  EXPECT_EQ(r4300.gpr[0], 0);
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

TEST_F(Cop0Moves, EretWithErlStopsWithoutReturning) {
  cp0(CP0_STATUS) = 0x6;
  cp0(CP0_EPC) = 0x80002000;
  std::string out = stdout_of([&] { run(tlbop(24)); });
  EXPECT_EQ(out, "erreur dans ERET\n");
  EXPECT_TRUE(stop_requested());
  EXPECT_EQ(r4300.interp_addr, 0x80001000u);
  EXPECT_EQ(cp0(CP0_STATUS), 0x6u);
}

TEST_F(Cop0Moves, OtherEncodingsAreNotImplemented) {
  for (uint32_t word : {(16u << 26) | (1u << 21), (16u << 26) | (8u << 21), tlbop(0), tlbop(3), tlbop(25)}) {
    SetUp();
    std::string out = stdout_of([&] { run(word); });
    char expected[32];
    std::snprintf(expected, sizeof expected, "NI:%x\n", word);
    EXPECT_EQ(out, expected);
    EXPECT_TRUE(stop_requested());
    EXPECT_EQ(r4300.interp_addr, 0x80001000u);
  }
}

}  // namespace
