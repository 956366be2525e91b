// Entering generated code and leaving it from a routine it called, as the
// stop path and every redirect through the resume slot do.
#include <gtest/gtest.h>

#include "code_fixture.h"
#include "recompiler/x86/emitter.h"
#include "recompiler/x86/trampoline.h"

using namespace x86;

namespace {

struct Seen {
  uint64_t rsp_at_call;
  uint32_t argument;
  uint32_t after_call;
  uint16_t control_word;
  uint16_t game_cw;
};
Seen* seen() {
  static Seen* s = [] {
    low_arena_init();
    return low_arena_new<Seen>();
  }();
  return s;
}

extern "C" void trampoline_test_leave(uint32_t argument) {
  seen()->argument = argument;
  uint16_t cw;
  asm volatile("fnstcw %0" : "=m"(cw));
  seen()->control_word = cw;
  recompiler_set_resume(reinterpret_cast<const void*>(&recompiler_exit_stub));
}

}  // namespace

TEST(Trampoline, RoutinesLeaveGeneratedCodeThroughTheResumeSlot) {
  Seen& s = *seen();
  s = Seen{};
  s.game_cw = 0x0F7F;  // truncation: loaded inside and kept after
  EmittedFunction code(false);
  // What the first stub does: the resume slot names the stack word that
  // this code's CALLs fill.
  mov_m64_reg64(abs32(recompiler_resume_slot), ESP);
  alu_m64_imm32(SUB, abs32(recompiler_resume_slot), 8);
  mov_reg_imm32(EBX, 0xDEAD);  // callee-saved registers the code spoils
  mov_reg_imm32(EBP, 0xBEEF);
  mov_m64_reg64(abs32(&s.rsp_at_call), ESP);
  mov_reg_imm32(EDI, 77);
  call_routine(reinterpret_cast<const void*>(&trampoline_test_leave));
  mov_m32_imm32(abs32(&s.after_call), 1);  // never runs
  code.finish();

  uint16_t host_cw, after_cw;
  asm volatile("fnstcw %0" : "=m"(host_cw));
  uint64_t rbx_before, rbx_after, rbp_before, rbp_after;
  asm volatile("mov %%rbx, %0\n\tmov %%rbp, %1" : "=r"(rbx_before), "=r"(rbp_before));
  recompiler_enter(code.bytes(), &s.game_cw);
  asm volatile("mov %%rbx, %0\n\tmov %%rbp, %1" : "=r"(rbx_after), "=r"(rbp_after));
  asm volatile("fnstcw %0" : "=m"(after_cw));

  EXPECT_EQ(s.argument, 77u);
  EXPECT_EQ(s.after_call, 0u);
  EXPECT_EQ(s.rsp_at_call % 16, 0u) << "calls from generated code are aligned";
  EXPECT_EQ(s.control_word, 0x0F7F);
  EXPECT_EQ(after_cw, 0x0F7F) << "the game's control word stays in effect";
  asm volatile("fldcw %0" : : "m"(host_cw));
  EXPECT_EQ(rbx_after, rbx_before);
  EXPECT_EQ(rbp_after, rbp_before);
}

// A routine can also redirect into other generated code, which then calls
// back out: the stack does not grow with each redirect.
TEST(Trampoline, RedirectsDoNotGrowTheStack) {
  Seen& s = *seen();
  s = Seen{};
  s.game_cw = 0x037F;
  static uint8_t* loop_start;
  static int rounds, moved;
  static uint64_t first_rsp;
  rounds = moved = 0;
  struct Local {
    static void again(uint32_t) {
      if (rounds == 0) first_rsp = seen()->rsp_at_call;
      moved += seen()->rsp_at_call != first_rsp;
      if (++rounds < 1000) recompiler_set_resume(loop_start);
      else recompiler_set_resume(reinterpret_cast<const void*>(&recompiler_exit_stub));
    }
  };
  EmittedFunction code(false);
  mov_m64_reg64(abs32(recompiler_resume_slot), ESP);
  alu_m64_imm32(SUB, abs32(recompiler_resume_slot), 8);
  const uint32_t loop = code_pos;
  mov_m64_reg64(abs32(&s.rsp_at_call), ESP);
  call_routine(reinterpret_cast<const void*>(&Local::again));
  code.finish();
  loop_start = code.bytes() + loop;
  recompiler_enter(code.bytes(), &s.game_cw);
  EXPECT_EQ(rounds, 1000);
  EXPECT_EQ(moved, 0) << "every round calls from the same stack depth";
  EXPECT_EQ(s.rsp_at_call % 16, 0u);
}
