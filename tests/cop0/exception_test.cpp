// Exception entry for every core: registers, vectors and the deferred jump
// after an exception in a delay slot.
#include "cop0_fixture.h"
#include "core/r4300/tlb.h"
#include "memory/memory.h"

namespace {

using Exceptions = Cop0Test;

TEST_F(Exceptions, GeneralExceptionSetsEpcBdExlAndDefersInDelaySlots) {
  struct Case {
    uint32_t delay_slot, epc, bd;
  } cases[] = {{0, 0x80001010, 0}, {1, 0x8000100C, 0x80000000}, {3, 0x8000100C, 0x80000000}};
  for (const Case& c : cases) {
    SetUp();
    add_event(VI_INT, 1000);
    cp0(CP0_STATUS) = 0xFF01;
    cp0(CP0_CAUSE) = c.bd ? 0x400 : 0x80000400;
    r4300.delay_slot = c.delay_slot;
    r4300.interp_addr = 0x80001010;
    enter_general_exception();
    SCOPED_TRACE(c.delay_slot);
    EXPECT_EQ(cp0(CP0_EPC), c.epc);
    EXPECT_EQ(cp0(CP0_CAUSE), 0x400 | c.bd);
    EXPECT_EQ(cp0(CP0_STATUS), 0xFF03u);
    EXPECT_EQ(cp0(CP0_COUNT), 8u);  // charged up to the faulting instruction
    EXPECT_EQ(r4300.interp_addr, 0x80000180u);
    EXPECT_EQ(r4300.last_addr, 0x80000180u);
    EXPECT_EQ(r4300.skip_jump, c.delay_slot ? 0x80000180u : 0u);
    EXPECT_EQ(r4300.next_interrupt, c.delay_slot ? 0u : 1000u);
  }
}

TEST_F(Exceptions, DeferredJumpCompletesTheFaultingBranch) {
  // A branch at 0x80001000 whose delay slot raised: the branch moves the
  // fetch address on the wrong basis, then its event check takes the vector.
  add_event(VI_INT, 1000);
  r4300.delay_slot = 1;
  r4300.interp_addr = 0x80001004;
  enter_general_exception();
  r4300.delay_slot = 0;
  r4300.interp_addr = 0x80004000;  // the branch's own target
  r4300.last_addr = r4300.interp_addr;
  ASSERT_LE(r4300.next_interrupt, cp0(CP0_COUNT));
  serve_event();
  EXPECT_EQ(r4300.interp_addr, 0x80000180u);
  EXPECT_EQ(r4300.skip_jump, 0u);
  EXPECT_EQ(r4300.next_interrupt, 1000u);
  EXPECT_EQ(cp0(CP0_EPC), 0x80001000u);
}

TEST_F(Exceptions, TlbMissRegistersAndVectors) {
  // An invalid entry covering 0x00400000-0x00401FFF selects the general vector.
  cp0(CP0_ENTRYHI) = 0x00400000;
  tlb_write_index(false);
  struct Case {
    const char* what;
    int kind;
    uint32_t address, interp_addr, delay_slot, status;
    uint32_t vector, epc, cause;
  } cases[] = {
      // Loads and stores have moved past themselves: EPC is 4 back.
      {"load", TLB_LOAD, 0x12345678, 0x80001004, 0, 0, 0x80000000, 0x80001000, 8},
      {"store", TLB_STORE, 0x12345678, 0x80001004, 0, 0, 0x80000000, 0x80001000, 12},
      {"store in delay slot", TLB_STORE, 0x12345678, 0x80001008, 1, 0, 0x80000000, 0x80001000, 0x8000000C},
      {"fetch", TLB_FETCH, 0x00700000, 0x00700000, 0, 0, 0x80000000, 0x00700000, 8},
      {"fetch in delay slot", TLB_FETCH, 0x00700004, 0x00700004, 1, 0, 0x80000000, 0x00700000, 0x80000008},
      {"inside an entry", TLB_LOAD, 0x00401FFC, 0x80001004, 0, 0, 0x80000180, 0x80001000, 8},
      {"unmapped segment", TLB_FETCH, 0x80800000, 0x80800000, 0, 0, 0x80000180, 0x80800000, 8},
      {"EXL set", TLB_LOAD, 0x12345678, 0x80001004, 0, 2, 0x80000180, 0xEEEEEEEE, 8},
      {"EXL set, delay slot", TLB_LOAD, 0x12345678, 0x80001008, 1, 2, 0x80000180, 0xEEEEEEEE, 0x80000008},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cp0(CP0_STATUS) = c.status;
    cp0(CP0_CAUSE) = 0x8400;
    cp0(CP0_EPC) = 0xEEEEEEEE;
    cp0(CP0_COUNT) = 0;
    cp0(CP0_CONTEXT) = 0xFF8FFFFF;
    r4300.skip_jump = 0;
    r4300.delay_slot = c.delay_slot;
    r4300.interp_addr = c.interp_addr;
    r4300.last_addr = 0x80001000;
    tlb_miss_exception(c.kind, c.address);
    EXPECT_EQ(r4300.interp_addr, c.vector);
    EXPECT_EQ(cp0(CP0_EPC), c.epc);
    EXPECT_EQ(cp0(CP0_CAUSE), c.cause);
    EXPECT_EQ(cp0(CP0_STATUS) & 2, 2u);
    EXPECT_EQ(cp0(CP0_BADVADDR), c.address);
    EXPECT_EQ(cp0(CP0_ENTRYHI), c.address & 0xFFFFE000);
    EXPECT_EQ(cp0(CP0_CONTEXT), 0xFF80000Fu | ((c.address >> 9) & 0x007FFFF0));
    EXPECT_EQ(r4300.skip_jump, c.delay_slot ? c.vector : 0u);
    // Loads and stores charge the count; fetches do not.
    EXPECT_EQ(cp0(CP0_COUNT), c.kind == TLB_FETCH ? 0u : (c.interp_addr - 0x80001000) / 2);
  }
}

TEST_F(Exceptions, TranslateAddressUsesFixedRomWindowThenTables) {
  uint32_t saved = rom_crc1;
  rom_crc1 = 0xDCBC50D1;
  EXPECT_EQ(translate_address(TLB_LOAD, 0x7F000010), 0xB0034B40u);
  rom_crc1 = 0x12345678;
  tlb_lut_r[0x7F000] = 0x80200000;
  tlb_lut_w[0x7F000] = 0;
  EXPECT_EQ(translate_address(TLB_LOAD, 0x7F000010), 0x80200010u);
  rom_crc1 = saved;

  r4300.interp_addr = 0x80001004;
  EXPECT_EQ(translate_address(TLB_STORE, 0x7F000010), 0u);
  EXPECT_EQ(r4300.interp_addr, 0x80000000u);
  EXPECT_EQ(cp0(CP0_CAUSE), 12u);
}

TEST_F(Exceptions, CoprocessorUnusable) {
  cp0(CP0_STATUS) = 0x20000000;
  EXPECT_TRUE(check_cop1_usable());
  EXPECT_EQ(r4300.interp_addr, 0x80001000u);

  cp0(CP0_STATUS) = 0x04000001;
  cp0(CP0_CAUSE) = 0x8400;
  EXPECT_FALSE(check_cop1_usable());
  EXPECT_EQ(cp0(CP0_CAUSE), 0x1000002Cu);
  EXPECT_EQ(cp0(CP0_EPC), 0x80001000u);
  EXPECT_EQ(cp0(CP0_STATUS), 0x04000003u);
  EXPECT_EQ(r4300.interp_addr, 0x80000180u);
}

// The block cores continue through the block-change hook and take
// addresses from the current record. Like the real block change, the fake
// ignores jumps while a deferred target is pending.
InstrRecord records[3];
void fake_change_block() {
  if (r4300.skip_jump) return;
  records[2].addr = r4300.jump_to_address;
  r4300.PC = &records[2];
}
int resume_calls;
void count_resume() { ++resume_calls; }

class BlockCoreExceptions : public Cop0Test {
 protected:
  void SetUp() override {
    Cop0Test::SetUp();
    pure_interpreter = 0;
    change_block_hook = fake_change_block;
    records[0].addr = 0x80002000;
    records[1].addr = 0x80002004;
    r4300.PC = &records[1];
    r4300.last_addr = 0x80002000;
    resume_calls = 0;
  }
};

TEST_F(BlockCoreExceptions, ChangeBlockToTheVector) {
  add_event(VI_INT, 1000);
  r4300.delay_slot = 1;
  enter_general_exception();
  EXPECT_EQ(cp0(CP0_EPC), 0x80002000u);
  EXPECT_EQ(cp0(CP0_COUNT), 2u);
  EXPECT_EQ(r4300.PC, &records[2]);
  EXPECT_EQ(r4300.PC->addr, 0x80000180u);
  EXPECT_EQ(r4300.last_addr, 0x80000180u);
  EXPECT_EQ(r4300.skip_jump, 0x80000180u);
  EXPECT_EQ(r4300.next_interrupt, 0u);

  // The branch completes on the wrong basis; the deferred jump clears the
  // target before changing block, which would otherwise ignore the jump.
  r4300.PC = &records[0];
  serve_event();
  EXPECT_EQ(r4300.PC, &records[2]);
  EXPECT_EQ(r4300.skip_jump, 0u);
}

TEST_F(BlockCoreExceptions, TlbMissEpcFromTheRecordOrTheFetchAddress) {
  tlb_miss_exception(TLB_LOAD, 0x12345678);  // PC already on the next record
  EXPECT_EQ(cp0(CP0_EPC), 0x80002000u);
  cp0(CP0_STATUS) = 0;
  r4300.PC = &records[1];
  tlb_miss_exception(TLB_FETCH, 0x00500000);
  EXPECT_EQ(cp0(CP0_EPC), 0x00500000u);
  EXPECT_EQ(r4300.PC->addr, 0x80000000u);
}

TEST_F(BlockCoreExceptions, RecompilerDefersOnlyInsideDelegatedBranches) {
  recompiler_mode = 1;
  exception_resume_hook = count_resume;
  for (uint32_t flag : {0u, 1u}) {
    r4300.PC = &records[1];
    r4300.skip_jump = 0;
    r4300.delay_slot = 1;
    interp_call_flag = flag;
    enter_general_exception();
    EXPECT_EQ(resume_calls, int(flag) + 1);
    EXPECT_EQ(interp_call_flag, 0u);
    EXPECT_EQ(r4300.delay_slot, flag);
    EXPECT_EQ(r4300.skip_jump, flag ? 0x80000180u : 0u);
  }
}

}  // namespace
