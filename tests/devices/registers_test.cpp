// Register rules of the RCP pages: composed registers, bit pairs, write
// latches, narrow and wide accesses, plug-in calls.
#include "fixture.h"
#include "memory/ai/registers.h"
#include "memory/dp/registers.h"
#include "memory/mi/registers.h"
#include "memory/pi/registers.h"
#include "memory/si/registers.h"
#include "memory/sp/registers.h"
#include "memory/vi/registers.h"

namespace {

using Registers = DeviceTest;

// Uncached kseg1 base addresses of the register pages. The tests add a register's byte offset, so
// MI + 0x0C is the interrupt mask. Byte order is big-endian: offset +3 holds a register's low
// byte, and a 64-bit access puts the register at the lower address in its high half.
constexpr uint32_t MI = 0xA4300000, VI = 0xA4400000, AI = 0xA4500000, PI = 0xA4600000,
                   SI = 0xA4800000, SP = 0xA4040000, DPC = 0xA4100000;

// The written word is a set of commands, not the new value. 0x2000, 0x400 and 0x100 set flags
// 0x200, 0x100 and 0x80, while the low seven bits are copied, so writing 0x2555 gives 0x3D5. The
// w_ field keeps the raw word.
TEST_F(Registers, MiModeIsComposedFromItsFlags) {
  mem_write32(MI + 0x00, 0x2000 | 0x400 | 0x100 | 0x55);
  EXPECT_EQ(MI_register.mi_init_mode_reg, 0x55u | 0x80 | 0x100 | 0x200);
  EXPECT_EQ(MI_register.w_mi_init_mode_reg, 0x2555u);
  mem_write32(MI + 0x00, 0x1000 | 0x200 | 0x80 | 0x7F);  // clear all three
  EXPECT_EQ(MI_register.mi_init_mode_reg, 0x7Fu);

  // Bit 0x800 is a command for another register: it drops 0x20 from the pending interrupts, taking
  // 0x3F to 0x1F, and leaves the other five.
  MI_register.mi_intr_reg = 0x3F;
  mem_write32(MI + 0x00, 0x800);  // clears the DP interrupt only
  EXPECT_EQ(MI_register.mi_intr_reg, 0x1Fu);
}

// Each mask bit n has a clear bit at 2n and a set bit at 2n + 1. In the last case 0x208 holds bits
// 9 and 3, which set mask bits 4 and 1: 0x05 | 0x12 = 0x17.
TEST_F(Registers, MiMaskBitPairsClearFirstThenSet) {
  struct Case { uint32_t before, value, after; };
  const Case cases[] = {
      {0x00, 0x002, 0x01},   // set SP
      {0x00, 0x003, 0x01},   // both bits: the set wins
      {0x3F, 0x001, 0x3E},   // clear SP
      {0x00, 0xAAA, 0x3F},   // set all six
      {0x3F, 0x555, 0x00},   // clear all six
      {0x05, 0x208, 0x17},   // set SI and PI, keep the rest
  };
  for (const Case& c : cases) {
    // Brings the mask to c.before through the register itself: 0x555 clears all six bits, then
    // each bit n of c.before is moved to set bit 2n + 1. For 0x05 the second write is 0x22.
    mem_write32(MI + 0x0C, 0x555);
    mem_write32(MI + 0x0C, ((c.before & 1) << 1) | ((c.before & 2) << 2) | ((c.before & 4) << 3) |
                               ((c.before & 8) << 4) | ((c.before & 16) << 5) | ((c.before & 32) << 6));
    // An ASSERT, because the result below means nothing if the starting mask is wrong.
    ASSERT_EQ(MI_register.mi_intr_mask_reg, c.before);
    mem_write32(MI + 0x0C, c.value);
    EXPECT_EQ(MI_register.mi_intr_mask_reg, c.after) << std::hex << c.value;
    EXPECT_EQ(mem_read(readmem, MI + 0x0C), c.after);
  }
}

TEST_F(Registers, MiVersionAndInterruptAreReadOnly) {
  MI_register.mi_intr_reg = 0x12;
  mem_write32(MI + 0x04, 0);
  mem_write32(MI + 0x08, 0);
  EXPECT_EQ(mem_read(readmem, MI + 0x04), 0x02020102u);
  EXPECT_EQ(mem_read(readmem, MI + 0x08), 0x12u);
  // The high half goes to the read-only interrupt register at 0x08 and is dropped. The low half
  // reaches the mask at 0x0C, where 0x2 sets the SP bit.
  mem_write64(MI + 0x08, 0x0000000000000002ull);  // only the mask changes
  EXPECT_EQ(MI_register.mi_intr_reg, 0x12u);
  EXPECT_EQ(MI_register.mi_intr_mask_reg, 0x01u);
}

// Cause bit 0x400 follows the pending interrupts ANDed with the mask. A mask write has to work it
// out again, because the SI interrupt was already pending when its mask bit arrived, and the
// acknowledge has to drop it.
TEST_F(Registers, MaskedInterruptRaisesPendingBitOnlyWhenEnabled) {
  MI_register.mi_intr_reg = MI_INTR_SI;
  mem_write32(MI + 0x0C, 0x2);  // SP only: SI stays masked
  EXPECT_EQ(r4300.cop0[CP0_CAUSE] & 0x400, 0u);
  mem_write32(MI + 0x0C, 0x8);  // enable SI
  EXPECT_EQ(r4300.cop0[CP0_CAUSE] & 0x400, 0x400u);
  mem_write32(SI + 0x18, 0);  // acknowledge
  EXPECT_EQ(MI_register.mi_intr_reg, 0u);
  EXPECT_EQ(r4300.cop0[CP0_CAUSE] & 0x400, 0u);
}

// The plug-in call depends on the merged register value, not on the write. Writing 0 over the
// initial 0 and repeating 0x3016 are both silent.
TEST_F(Registers, ViStatusAndWidthCallThePluginOnlyOnChange) {
  mem_write32(VI + 0x00, 0);
  EXPECT_EQ(calls.vi_status, 0);
  mem_write32(VI + 0x00, 0x3016);
  mem_write32(VI + 0x00, 0x3016);
  EXPECT_EQ(calls.vi_status, 1);

  mem_write32(VI + 0x08, 0x140);
  EXPECT_EQ(calls.vi_width, 1);
  mem_write8(VI + 0x0B, 0x40);  // merges into 0x140: unchanged
  EXPECT_EQ(calls.vi_width, 1);
  // Replaces the second-lowest byte, so 0x140 becomes 0x240. A narrow write that does alter the
  // merged value makes the call.
  mem_write8(VI + 0x0A, 0x02);  // 0x240
  EXPECT_EQ(vi_register.vi_width, 0x240u);
  EXPECT_EQ(calls.vi_width, 2);

  mem_write64(VI + 0x00, 0x0000301600123456ull);  // same STATUS, then ORIGIN
  EXPECT_EQ(calls.vi_status, 1);
  EXPECT_EQ(vi_register.vi_origin, 0x123456u);
}

// A write to CURRENT is an acknowledge: its value is dropped. A read derives the line from COUNT
// instead of the stored field.
TEST_F(Registers, ViCurrentWriteClearsInterruptAndReadCountsLines) {
  MI_register.mi_intr_reg = MI_INTR_VI | MI_INTR_AI;
  mem_write32(VI + 0x10, 0x1234);
  EXPECT_EQ(MI_register.mi_intr_reg, uint32_t(MI_INTR_AI));
  EXPECT_EQ(vi_register.vi_current, 0u);

  vi_register.vi_delay = 787500;
  next_vi = 1000000;
  // The field began at next_vi - vi_delay. The elapsed 151507 cycles divided by 1500 per line give
  // 101, and the 7 spare cycles check that the division rounds down. Bit 0 is then replaced by
  // vi_field, so the same count reads 101 in field 1 and 100 in field 0.
  r4300.cop0[CP0_COUNT] = 1000000 - 787500 + 1500 * 101 + 7;  // line 101 of the field
  vi_field = 1;
  EXPECT_EQ(mem_read(readmem, VI + 0x10), 100u | 1);
  EXPECT_EQ(mem_read(readmemb, VI + 0x13), 101u);
  vi_field = 0;
  EXPECT_EQ(mem_read(readmemd, VI + 0x10), uint64_t(100) << 32);
}

// Bit 0x2 of STATUS clears the PI interrupt, but a read returns the busy bits in the same place.
// If a narrow write were merged with the stored 0x3, it would seem to carry the clear bit even
// when its own bytes are zero or lie elsewhere in the word.
TEST_F(Registers, PiStatusNarrowWritesDecideFromTheirOwnBytes) {
  pi_register.read_pi_status_reg = 0x3;  // busy bits must not count as the clear bit
  struct Case { int width; uint32_t offset; uint32_t value; bool clears; };
  const Case cases[] = {
      {4, 0x10, 0x2, true},  {4, 0x10, 0x1, false}, {1, 0x13, 0x2, true},
      {1, 0x12, 0x2, false}, {1, 0x13, 0x0, false}, {2, 0x12, 0x2, true},
      {2, 0x10, 0x2, false}, {8, 0x10, 0x2, false},
  };
  for (const Case& c : cases) {
    MI_register.mi_intr_reg = MI_INTR_PI;
    const uint32_t a = PI + c.offset;
    switch (c.width) {
      case 1: mem_write8(a, uint8_t(c.value)); break;
      case 2: mem_write16(a, uint16_t(c.value)); break;
      case 4: mem_write32(a, c.value); break;
      default: mem_write64(a, c.value); break;  // the low half goes to 0x14
    }
    EXPECT_EQ(MI_register.mi_intr_reg == 0, c.clears) << c.width << " " << std::hex << c.offset;
    EXPECT_EQ(pi_register.read_pi_status_reg, 0x3u);
  }
  // Counterpart of the 8-byte case in the table: with the 2 in the high half it lands on STATUS
  // and clears the interrupt.
  mem_write64(PI + 0x10, uint64_t(0x2) << 32);
  EXPECT_EQ(MI_register.mi_intr_reg, 0u);
}

// These registers are eight bits wide, so a write counts only if it covers the byte at offset +3.
// The halfword at 0x22 covers it and stores 0x34; the one at 0x20 does not and changes nothing.
TEST_F(Registers, PiDomainTimingRegistersKeepTheirLowByte) {
  mem_write32(PI + 0x14, 0x12345678);
  EXPECT_EQ(pi_register.pi_bsd_dom1_lat_reg, 0x78u);
  mem_write8(PI + 0x1B, 0xAB);
  EXPECT_EQ(pi_register.pi_bsd_dom1_pwd_reg, 0xABu);
  mem_write8(PI + 0x1A, 0xCD);  // another byte: ignored
  EXPECT_EQ(pi_register.pi_bsd_dom1_pwd_reg, 0xABu);
  mem_write16(PI + 0x22, 0x1234);
  EXPECT_EQ(pi_register.pi_bsd_dom1_rls_reg, 0x34u);
  mem_write16(PI + 0x20, 0x5678);
  EXPECT_EQ(pi_register.pi_bsd_dom1_rls_reg, 0x34u);
  mem_write32(PI + 0x00, 0xDEADBEEF);
  EXPECT_EQ(pi_register.pi_dram_addr_reg, 0xDEADBEEFu);
}

// The write itself is the acknowledge, so a zero byte at any of the four offsets works. It drops
// the SI interrupt and status bit 0x1000 and keeps the other interrupt and bit 0x1.
TEST_F(Registers, SiStatusAnyWriteClearsInterrupt) {
  for (uint32_t off : {0x18u, 0x19u, 0x1Au, 0x1Bu}) {
    MI_register.mi_intr_reg = MI_INTR_SI | MI_INTR_VI;
    si_register.si_status_reg = 0x1001;
    mem_write8(SI + off, 0x00);
    EXPECT_EQ(MI_register.mi_intr_reg, uint32_t(MI_INTR_VI));
    EXPECT_EQ(si_register.si_status_reg, 0x0001u);
  }
  mem_write32(SI + 0x08, 0x77);  // not a register: ignored
  EXPECT_EQ(scratch_register, 0u);
}

// A read returns the old value and leaves 1 behind, at every access width, so the order of the
// reads matters here. A write of whatever value releases the semaphore to 0, even a single byte
// away from the low end.
TEST_F(Registers, SpSemaphoreIsTakenByReading) {
  EXPECT_EQ(mem_read(readmem, SP + 0x1C), 0u);
  EXPECT_EQ(mem_read(readmem, SP + 0x1C), 1u);
  mem_write32(SP + 0x1C, 0xFFFFFFFF);
  EXPECT_EQ(sp_register.sp_semaphore_reg, 0u);
  EXPECT_EQ(mem_read(readmemb, SP + 0x1F), 0u);
  // The semaphore is the low half of this doubleword. It reads 1 because the byte read just before
  // took it.
  EXPECT_EQ(mem_read(readmemd, SP + 0x18), 1u);
  mem_write8(SP + 0x1C, 0x55);
  EXPECT_EQ(mem_read(readmemh, SP + 0x1E), 0u);
  EXPECT_EQ(sp_register.sp_semaphore_reg, 1u);
}

TEST_F(Registers, SpStatusBitsAndComposedValue) {
  // Starts halted; halt stays while set-halt is written along with other bits.
  mem_write32(SP + 0x10, 0x2 | 0x40 | 0x100 | (0x400 << 0) | (0x400 << 14));
  // Signal n is set by command bit 10 + 2n and shows as status bit 7 + n. 0x400 is thus signal 0,
  // and 0x400 << 14 is bit 24, signal 7, shown at bit 14.
  EXPECT_EQ(sp_register.sp_status_reg, 0x1u | 0x20 | 0x40 | (1u << 7) | (1u << 14));
  // The matching clear commands remove single-step, interrupt-on-break and signal 0. Halt and
  // signal 7 are not named and stay.
  mem_write32(SP + 0x10, 0x20 | 0x80 | (0x200 << 0));
  EXPECT_EQ(sp_register.sp_status_reg, 0x1u | (1u << 14));
  MI_register.mi_intr_reg = 0;
  mem_write32(SP + 0x10, 0x10);
  EXPECT_EQ(MI_register.mi_intr_reg, uint32_t(MI_INTR_SP));
  mem_write32(SP + 0x10, 0x8);
  EXPECT_EQ(MI_register.mi_intr_reg, 0u);
  EXPECT_EQ(calls.rsp_runs, 0);
}

// The RSP plug-in writes the status words through its pointers (halt and
// broke at BREAK, signals from microcode); a later write by the CPU keeps
// what the plug-in set and only changes the bits it names.
TEST_F(Registers, StatusSetByThePluginSurvivesACpuWrite) {
  sp_register.sp_status_reg = 0x3 | (1u << (7 + 3));  // halted, broke, signal 3
  mem_write32(SP + 0x10, 0x4);                         // clear broke only
  EXPECT_EQ(sp_register.sp_status_reg, 0x1u | (1u << (7 + 3)));
  dpc_register.dpc_status = 0x1 | 0x80;  // XBUS and command buffer busy
  mem_write32(DPC + 0x0C, 0x8);          // set freeze
  EXPECT_EQ(dpc_register.dpc_status, 0x1u | 0x2 | 0x80);
}

TEST_F(Registers, SpTaskStartsOnlyWhenHaltAndBrokeAreClear) {
  // The word at DMEM 0xFC0 is the task type the SP code reads; 1 is a graphics task.
  store32(SP_DMEM, 0xFC0, 1);
  sp_register.sp_status_reg |= 0x2;  // broke, as the RSP leaves it
  mem_write32(SP + 0x10, 0x1);  // clears halt, broke still set
  EXPECT_EQ(calls.rsp_runs, 0);
  mem_write32(SP + 0x10, 0x2);
  // 0x5 clears halt and broke in one write, which is what finally starts the task.
  mem_write32(SP + 0x10, 0x5);
  EXPECT_EQ(calls.rsp_runs, 1);
  EXPECT_EQ(calls.rsp_cycles, 100u);
  mem_write32(SP + 0x10, 0x40);  // neither bit 0x1 nor 0x4: no task
  EXPECT_EQ(calls.rsp_runs, 1);
}

// The plug-in is given the PC masked to 12 bits, 0x04001234 becoming 0x234, and the full value is
// back afterwards. Old SP and DP interrupts are cleared before the new completions are queued,
// while the unrelated VI one survives.
TEST_F(Registers, GraphicsTaskClearsInterruptsAndSchedulesCompletion) {
  store32(SP_DMEM, 0xFC0, 1);
  rsp_register.rsp_pc = 0x04001234;
  sp_register.signal1 = sp_register.signal2 = 1;
  MI_register.mi_intr_reg = MI_INTR_SP | MI_INTR_DP | MI_INTR_VI;
  mem_write32(SP + 0x10, 0x1);
  EXPECT_EQ(calls.rsp_pc_seen, 0x234u);  // the plug-in sees the PC inside IMEM
  EXPECT_EQ(rsp_register.rsp_pc, 0x04001234u);
  EXPECT_EQ(calls.fps_ticks, 1);
  EXPECT_EQ(MI_register.mi_intr_reg, uint32_t(MI_INTR_VI));
  EXPECT_EQ(sp_register.sp_status_reg & 0x303, 0u);
  EXPECT_EQ(due_in(SP_INT), 1000u);
  EXPECT_EQ(due_in(DP_INT), 1000u);
}

// Type 2 clears and schedules SP alone, leaving a pending DP interrupt as it was. Type 7 stands
// for the remaining types, whose completion is due at once.
TEST_F(Registers, AudioAndOtherTasksScheduleSpCompletion) {
  store32(SP_DMEM, 0xFC0, 2);
  MI_register.mi_intr_reg = MI_INTR_SP | MI_INTR_DP;
  mem_write32(SP + 0x10, 0x1);
  EXPECT_EQ(MI_register.mi_intr_reg, uint32_t(MI_INTR_DP));
  EXPECT_EQ(due_in(SP_INT), 4000u);
  EXPECT_EQ(event_due(DP_INT), 0u);
  EXPECT_EQ(calls.fps_ticks, 0);
  // Removes the audio task's event so that the next due_in measures the second task.
  drop_event(SP_INT);

  store32(SP_DMEM, 0xFC0, 7);
  sp_register.sp_status_reg |= 0x300;  // signals 1 and 2
  mem_write32(SP + 0x10, 0x1);
  EXPECT_EQ(sp_register.sp_status_reg & 0x303, 0x100u);  // signal 1 stays
  EXPECT_EQ(due_in(SP_INT), 0u);
}

// Writing START also loads CURRENT. Writing END is what hands the list to the plug-in, so each END
// write adds one to rdp_lists.
TEST_F(Registers, DpcStartEndAndStatus) {
  mem_write32(DPC + 0x00, 0x00100000);
  EXPECT_EQ(dpc_register.dpc_current, 0x00100000u);
  mem_write32(DPC + 0x04, 0x00100200);
  EXPECT_EQ(calls.rdp_lists, 1);
  EXPECT_EQ(MI_register.mi_intr_reg, uint32_t(MI_INTR_DP));

  mem_write32(DPC + 0x0C, 0x2 | 0x8 | 0x20);
  EXPECT_EQ(dpc_register.dpc_status, 0x7u);
  mem_write32(DPC + 0x0C, 0x1 | 0x10);
  EXPECT_EQ(dpc_register.dpc_status, 0x2u);
  mem_write32(DPC + 0x08, 5);  // CURRENT is read-only
  EXPECT_EQ(dpc_register.dpc_current, 0x00100000u);

  // START must take effect before END: the high half sets CURRENT to 0x40, then the low half sets
  // END and runs the list.
  mem_write64(DPC + 0x00, 0x0000004000000080ull);
  EXPECT_EQ(dpc_register.dpc_current, 0x40u);
  EXPECT_EQ(dpc_register.dpc_end, 0x80u);
  EXPECT_EQ(calls.rdp_lists, 2);
}

// ---- AI --------------------------------------------------------------------

TEST_F(Registers, AiLenSchedulesTheBufferEnd) {
  vi_register.vi_delay = 787500;
  mem_write32(AI + 0x04, 4096);
  EXPECT_EQ(calls.len_changed, 1);
  const uint32_t f = 48681812 / 1;
  // Fields of vi_delay cycles at 60 a second, times the playing time of 4096 bytes at 4 bytes per
  // sample: 787500 * 60 * 4096 / (48681812 * 4) = 993 cycles.
  const uint32_t expected = uint32_t(uint64_t(787500) * 4096 * 60 / (uint64_t(f) * 4));
  EXPECT_EQ(due_in(AI_INT), expected);
  EXPECT_EQ(ai_register.ai_status, AI_STATUS_BUSY);
  EXPECT_EQ(ai_register.current_delay, expected);

  mem_write32(AI + 0x04, 2048);  // queued behind the running buffer
  EXPECT_EQ(ai_register.ai_status, AI_STATUS_BUSY | AI_STATUS_FULL);
  EXPECT_EQ(ai_register.next_len, 2048u);
  EXPECT_EQ(ai_register.current_len, 4096u);
  EXPECT_EQ(due_in(AI_INT), expected);
}

TEST_F(Registers, AiLenReadTellsWhatIsLeftToPlay) {
  vi_register.vi_delay = 787500;
  mem_write32(AI + 0x04, 4096);
  const uint32_t delay = ai_register.current_delay;
  r4300.cop0[CP0_COUNT] += delay / 4;
  // With a delay of 993, 248 cycles have passed and 745 remain, so 745 * 4096 / 993 = 3073 bytes
  // are left.
  const uint64_t left = uint64_t(delay - delay / 4) * 4096 / delay;
  EXPECT_EQ(mem_read(readmem, AI + 0x04), left);
  EXPECT_EQ(mem_read(readmemh, AI + 0x06), left & 0xFFFF);
  ai_register.ai_dram_addr = 0x00200000;
  EXPECT_EQ(mem_read(readmemd, AI + 0x00), (uint64_t(0x00200000) << 32) | left);
  // Elapsed time now exceeds the delay while the event has not been run, so the subtraction has to
  // stop at 0 instead of wrapping.
  r4300.cop0[CP0_COUNT] += delay;  // past the end
  EXPECT_EQ(mem_read(readmem, AI + 0x04), 0u);
}

TEST_F(Registers, AiDelayEdgeCases) {
  vi_register.vi_delay = 787500;
  settings.no_audio_delay = 1;
  mem_write32(AI + 0x04, 4096);
  EXPECT_EQ(due_in(AI_INT), 0u);
  drop_event(AI_INT);
  settings.no_audio_delay = 0;

  // A DACRATE of 0xFFFFFFFF gives a rate of 0 and no delay, not a crash.
  ai_register.ai_status = 0;
  mem_write32(AI + 0x10, 0xFFFFFFFF);
  // The status was zeroed first because a busy AI would only queue this length and schedule
  // nothing.
  mem_write32(AI + 0x04, 4096);
  EXPECT_EQ(due_in(AI_INT), 0u);
  drop_event(AI_INT);

  // Narrow writes use the byte-exact timing and the event at half of it.
  ai_register.ai_status = 0;
  mem_write32(AI + 0x10, 0);
  mem_write16(AI + 0x06, 0x1000);
  // Unlike the full-word formula this one does not divide by 4: it gives 3975 cycles, with the
  // event after 1987.
  const uint32_t narrow = uint32_t(uint64_t(1) * 787500 * 4096 * 60 / 48681812);
  EXPECT_EQ(ai_register.current_delay, narrow);
  EXPECT_EQ(due_in(AI_INT), narrow / 2);
}

// The hook runs when the rate changes and the header byte at 0x3E names a known video system. The
// repeated 0x3FF makes no call, 'P' passes system 1, and 'Q' stores the rate without a call.
TEST_F(Registers, AiDacrateCallsTheHookWithTheVideoSystem) {
  mem_write32(AI + 0x10, 0x3FF);
  mem_write32(AI + 0x10, 0x3FF);
  EXPECT_EQ(calls.dacrate_changed, 1);
  EXPECT_EQ(calls.last_system, 0);
  rom_header[0x3E] = 'P';
  mem_write32(AI + 0x10, 0x400);
  EXPECT_EQ(calls.last_system, 1);
  rom_header[0x3E] = 'Q';  // neither: only stored
  mem_write32(AI + 0x10, 0x401);
  EXPECT_EQ(calls.dacrate_changed, 2);
  EXPECT_EQ(ai_register.ai_dacrate, 0x401u);
}

TEST_F(Registers, AiStatusWriteClearsInterrupt) {
  MI_register.mi_intr_reg = MI_INTR_AI | MI_INTR_SP;
  ai_register.ai_status = AI_STATUS_BUSY;
  mem_write8(AI + 0x0F, 0);
  EXPECT_EQ(MI_register.mi_intr_reg, uint32_t(MI_INTR_SP));
  EXPECT_EQ(ai_register.ai_status, AI_STATUS_BUSY);
}

}  // namespace
