// Shared set-up for the COP0, TLB and exception tests: a clean processor
// and scheduler, and COP0 instructions run through the pure interpreter's
// COP0 table with their operands filled as the decoder does.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "capture.h"
#include "core/emu/run_state.h"
#include "core/events/events.h"
#include "core/r4300/cop0.h"
#include "core/r4300/exception.h"
#include "core/r4300/pure_interp.h"
#include "core/r4300/state.h"
#include "memory/mi/registers.h"

class Cop0Test : public ::testing::Test {
 protected:
  void SetUp() override {
    r4300_reset_state();
    clear_events();
    MI_register = {};
    run_state.stop = 0;
    run_state.savestate_request = 0;
    run_state.emulation_paused = 0;
    pure_interpreter = 1;
    recompiler_mode = 0;
    change_block_hook = nullptr;
    exception_resume_hook = nullptr;
    interp_call_flag = 0;
    rec = {};
    r4300.PC = &rec;
    r4300.interp_addr = r4300.last_addr = 0x80001000;
  }
  void TearDown() override {
    clear_events();
    run_state.stop = 0;
    pure_interpreter = 1;
    recompiler_mode = 0;
  }

  uint32_t& cp0(unsigned n) { return r4300.cop0[n]; }

  // Fill the scratch record's COP0 form for a word and run it.
  void run(uint32_t word) {
    r4300.op = word;
    unsigned rt = (word >> 16) & 31, rd = (word >> 11) & 31;
    rec.f.rc0.rt = &r4300.gpr[rt];
    rec.f.rc0.rd = &r4300.cop0[rd];
    rec.f.rc0.rd_number = uint8_t(rd);
    rec.addr = r4300.interp_addr;
    pure_execute_word();
  }
  static uint32_t mfc0(unsigned rt, unsigned rd) { return (16u << 26) | (rt << 16) | (rd << 11); }
  static uint32_t mtc0(unsigned rt, unsigned rd) { return (16u << 26) | (4u << 21) | (rt << 16) | (rd << 11); }
  static uint32_t dmfc0(unsigned rt, unsigned rd) { return mfc0(rt, rd) | (1u << 21); }
  static uint32_t dmtc0(unsigned rt, unsigned rd) { return mfc0(rt, rd) | (5u << 21); }
  static uint32_t tlbop(unsigned funct) { return (16u << 26) | (16u << 21) | funct; }

  // Write a COP0 register through MTC0 (via GPR 8).
  void write(unsigned reg, int64_t value) {
    r4300.gpr[8] = value;
    run(mtc0(8, reg));
  }

  InstrRecord rec;
};
