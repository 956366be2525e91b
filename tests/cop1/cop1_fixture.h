// Drives the pure interpreter's COP1 operations on one scratch record.
#pragma once
#include <gtest/gtest.h>

#include <cfenv>
#include <cstdint>
#include <cstring>

#include "core/emu/run_state.h"
#include "core/r4300/cop1.h"
#include "core/r4300/cop1_arith.h"
#include "core/r4300/pure_interp.h"
#include "core/r4300/state.h"
#include "recompiler/records.h"

// Format field values (bits 21-25).
enum : uint32_t { FMT_S = 16, FMT_D = 17, FMT_W = 20, FMT_L = 21 };
constexpr uint32_t kStatusCu1 = 0x20000000;
constexpr uint32_t kStatusFr = 0x04000000;

// COP1 arithmetic word: fd = fs op ft.
constexpr uint32_t cop1_f(uint32_t fmt, uint32_t funct, uint32_t fd, uint32_t fs, uint32_t ft = 0) {
  return (17u << 26) | (fmt << 21) | (ft << 16) | (fs << 11) | (fd << 6) | funct;
}
// COP1 move word (MFC1 0, DMFC1 1, CFC1 2, MTC1 4, DMTC1 5, CTC1 6).
constexpr uint32_t cop1_move(uint32_t sub, uint32_t rt, uint32_t fs) {
  return (17u << 26) | (sub << 21) | (rt << 16) | (fs << 11);
}

class Cop1Test : public ::testing::Test {
 protected:
  static constexpr uint32_t kStart = 0x80001000;

  void SetUp() override {
    r4300_reset_state();
    r4300.cop0[CP0_STATUS] = kStatusCu1 | kStatusFr;
    r4300.fcr0 = 0x511;
    r4300.fcr31 = 0;
    set_fpu_rounding_from_fcr31();
    r4300.PC = &rec_;
    r4300.interp_addr = kStart;
    run_state.stop.store(0);
  }
  void TearDown() override {
    r4300.fcr31 = 0;
    set_fpu_rounding_from_fcr31();
    run_state.stop.store(0);
  }

  void set_mode(uint32_t mode) {
    r4300.fcr31 = (r4300.fcr31 & ~3u) | mode;
    set_fpu_rounding_from_fcr31();
  }

  // Fills the operand form the decoder would fill for this word, then runs
  // the COP1 dispatch.
  void exec(uint32_t word) {
    std::memset(&rec_, 0, sizeof rec_);
    uint32_t fmt = (word >> 21) & 31;
    if (fmt == 0 || fmt == 1 || fmt == 2 || fmt == 4 || fmt == 5 || fmt == 6) {
      rec_.f.r.rt = &r4300.gpr[(word >> 16) & 31];
      rec_.f.r.rd = &r4300.gpr[(word >> 11) & 31];
      rec_.f.r.rd_number = (word >> 11) & 31;
    } else {
      rec_.f.f.ft = (word >> 16) & 31;
      rec_.f.f.fs = (word >> 11) & 31;
      rec_.f.f.fd = (word >> 6) & 31;
    }
    rec_.addr = r4300.interp_addr;
    r4300.op = word;
    pure_execute_word();
  }
  // exec() that must complete as an ordinary operation.
  void run(uint32_t word) {
    uint32_t before = r4300.interp_addr;
    exec(word);
    ASSERT_EQ(r4300.interp_addr, before + 4) << std::hex << word;
  }

  static uint32_t s_bits(unsigned r) {
    uint32_t v;
    std::memcpy(&v, r4300.fpr_s[r], 4);
    return v;
  }
  static uint64_t d_bits(unsigned r) {
    uint64_t v;
    std::memcpy(&v, r4300.fpr_d[r], 8);
    return v;
  }
  static void set_s(unsigned r, uint32_t v) { std::memcpy(r4300.fpr_s[r], &v, 4); }
  static void set_d(unsigned r, uint64_t v) { std::memcpy(r4300.fpr_d[r], &v, 8); }

  InstrRecord rec_{};
};
