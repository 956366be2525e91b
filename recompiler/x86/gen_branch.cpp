// Inline code of the branches and jumps, in the order of events of the
// interpreters' branch flow: the operands are read before the delay slot,
// the idle-loop test fast-forwards a loop on itself, the slot runs (its own
// inline code), the count is charged up to the slot's end, PC and last_addr
// follow the outcome, a due event is served with PC on the record about to
// run, and the branch ends in a link to that record, in the same-page
// dispatch of JR and JALR, or in the jump path to another page.
//
// Only slots whose inline code can raise nothing are generated into the
// branch (the ALU family and NOP): the interpreters finish a branch after
// an exception in its slot in their own way, so a branch with any other
// slot, a branch in the last word of its page (its slot is in the next
// page) and the self-branches that are not idle loops stay delegated with
// the jump form.
#include <cstddef>

#include "core/emu/run_state.h"
#include "core/events/events.h"
#include "core/r4300/branch_flow.h"
#include "core/r4300/cached_ops.h"
#include "core/r4300/exception.h"
#include "core/r4300/state.h"
#include "platform/low_arena.h"
#include "recompiler/blocks.h"
#include "recompiler/decoder.h"
#include "recompiler/x86/dynarec.h"
#include "recompiler/x86/generators.h"
#include "recompiler/x86/regcache.h"

namespace x86 {

namespace {

// Low arena words.
uint32_t* branch_taken = nullptr;  // the condition of the branch running
uint32_t* saved_jump = nullptr;    // JR and JALR: the target, read before the slot
uint32_t* far_target = nullptr;    // the target handed to the jump path
bool in_slot = false;              // generating a delay slot inside its branch
// Whether the branch hook was installed when the code was generated: the
// calls to it exist only then.
bool hooked = false;

bool slot_never_raises(uint32_t id) {
  switch (id) {
    case ID_NOP: case ID_SLL: case ID_SRL: case ID_SRA: case ID_SLLV: case ID_SRLV: case ID_SRAV:
    case ID_ADDU: case ID_SUBU: case ID_ADDIU: case ID_ANDI: case ID_LUI: case ID_AND: case ID_OR:
    case ID_XOR: case ID_NOR: case ID_DADDU: case ID_DSUBU: case ID_DADDIU: case ID_ORI:
    case ID_XORI: case ID_SLT: case ID_SLTU: case ID_SLTI: case ID_SLTIU: case ID_DSLL:
    case ID_DSRL: case ID_DSRA: case ID_DSLL32: case ID_DSRL32: case ID_DSRA32: case ID_MFHI:
    case ID_MFLO: case ID_MTHI: case ID_MTLO: case ID_MULT: case ID_MULTU:
      return true;
    default:
      return false;
  }
}

// The identifier the word after the branch decodes to (nothing generated).
uint32_t slot_id() {
  InstrRecord* const self = cur_record;
  const uint32_t word = cur_word;
  const uint32_t saved_mode = recompiler_mode;
  const uint32_t saved_nop = delay_slot_is_nop;
  InstrRecord probe = self[1];
  cur_record = &probe;
  cur_record->addr = self->addr + 4;
  cur_word = cur_word_ptr[1];
  recompiler_mode = 0;
  decode_current();
  const uint32_t id = probe.id;
  recompiler_mode = saved_mode;
  delay_slot_is_nop = saved_nop;
  cur_word = word;
  cur_record = self;
  return id;
}

// The slot can be generated into the branch: it lies in the branch's page
// (every pass stops at its page end, so the slot of a branch in the last
// word is an end-of-block record) and it raises nothing.
bool slot_inline() {
  if (cur_record->addr == cur_block->end - 4) return false;
  return slot_never_raises(slot_id());
}

// ---- Routines the generated code calls ------------------------------------------------

// The due event (the running page refreshed when it marked it, as the
// interpreters do) and the branch hook.
void event_and_hook() {
  if (r4300.next_interrupt <= r4300.cop0[CP0_COUNT]) {
    serve_event();
    cached::after_store();
  }
  if (branch_completed_hook) branch_completed_hook();
}

// The end of every branch, PC on the record about to run: the event and
// the hook; execution continues at PC when either moved it.
void branch_end() {
  InstrRecord* const before = r4300.PC;
  event_and_hook();
  if (r4300.PC != before || *core_attention) {
    *core_attention = 0;
    rc_resume();
  }
}

// The jump path, PC on the record after the slot: the target's record
// (its page initialised again when marked), the end of the branch, and
// execution continues there.
void jump_far() {
  if (!r4300.skip_jump) cached::jump_to(*far_target);
  r4300.last_addr = r4300.PC->addr;
  event_and_hook();
  *core_attention = 0;
  rc_resume();
}

// The idle-loop test, PC on the branch: 1 when the count was fast-forwarded
// and the branch runs again.
int idle_loop() { return idle_skip(r4300.PC->addr) ? 1 : 0; }

// ---- Pieces of code -------------------------------------------------------------------

void call_branch_end() {
  if (hooked) {
    emit_call(reinterpret_cast<const void*>(&branch_end));
    return;
  }
  mov_reg_m32(EAX, abs32(&r4300.next_interrupt));
  alu_reg_m32(CMP, EAX, abs32(&r4300.cop0[CP0_COUNT]));
  const uint32_t not_due = jcc_short_forward(JA);
  emit_call(reinterpret_cast<const void*>(&branch_end));
  patch_short(not_due);
}

// The end of a branch at a record of this block: last_addr, the event
// check, the link to the record.
void finish_at(uint32_t target) {
  InstrRecord* const record = &cur_block->records[(target - cur_block->start) >> 2];
  mov_m32_imm32(abs32(&r4300.last_addr), target);
  mov_m64_imm32(pc_field(), abs32(record));
  call_branch_end();
  jump_to_r4300(target);
}

// The jump path to `target`, PC on the record after the slot.
void finish_far(InstrRecord* self, uint32_t target) {
  mov_m32_imm32(abs32(far_target), target);
  mov_m64_imm32(pc_field(), abs32(self + 2));
  emit_call(reinterpret_cast<const void*>(&jump_far));
}

// A link when the target is a record of this block, else the jump path.
void finish_jump(InstrRecord* self, uint32_t target) {
  if ((target & 0xFFFFF000) == cur_block->start) finish_at(target);
  else finish_far(self, target);
}

enum Test { EQ, NE, LEZ, GTZ, LTZ, GEZ, FPU_FALSE, FPU_TRUE, ALWAYS };

// [branch_taken] = the condition on the 64-bit registers in memory (or on
// FCR31's condition bit).
void emit_test(Test t) {
  const uint32_t rs = abs32(cur_record->f.i.rs);
  const uint32_t rt = abs32(cur_record->f.i.rt);
  mov_m32_imm32(abs32(branch_taken), 0);
  uint32_t no[2] = {0, 0};
  int n = 0;
  switch (t) {
    case EQ:
    case NE: {
      mov_reg_m32(EAX, rs);
      alu_reg_m32(CMP, EAX, rt);
      const uint32_t low_differs = jcc_short_forward(JNE);
      mov_reg_m32(EAX, rs + 4);
      alu_reg_m32(CMP, EAX, rt + 4);
      if (t == EQ) {
        no[n++] = low_differs;
        no[n++] = jcc_short_forward(JNE);
      } else {
        const uint32_t differs = jcc_short_forward(JNE);
        no[n++] = jmp_short_forward();
        patch_short(low_differs);
        patch_short(differs);
      }
      break;
    }
    case LTZ:
    case GEZ:
      alu_m32_imm32(CMP, rs + 4, 0);
      no[n++] = jcc_short_forward(t == LTZ ? JGE : JL);
      break;
    case LEZ:
    case GTZ: {
      // rs <= 0: high < 0, or high = 0 and low = 0.
      alu_m32_imm32(CMP, rs + 4, 0);
      const uint32_t negative = jcc_short_forward(JL);
      const uint32_t positive = jcc_short_forward(JNE);
      alu_m32_imm32(CMP, rs, 0);
      const uint32_t zero = jcc_short_forward(JE);
      patch_short(positive);  // greater than zero
      if (t == GTZ) {
        mov_m32_imm32(abs32(branch_taken), 1);
        patch_short(negative);
        patch_short(zero);
        return;
      }
      no[n++] = jmp_short_forward();
      patch_short(negative);
      patch_short(zero);
      break;
    }
    case FPU_FALSE:
    case FPU_TRUE:
      test_m32_imm32(abs32(&r4300.fcr31), 0x800000);
      no[n++] = jcc_short_forward(t == FPU_FALSE ? JNE : JE);
      break;
    case ALWAYS:
      break;
  }
  mov_m32_imm32(abs32(branch_taken), 1);
  for (int k = 0; k < n; ++k) patch_short(no[k]);
}

// Count charged up to `end` (two units per instruction), which becomes
// last_addr.
void charge_count(uint32_t end) {
  mov_reg_imm32(EAX, end);
  alu_reg_m32(SUB, EAX, abs32(&r4300.last_addr));
  shift_reg_imm8(SHR, EAX, 1);
  alu_m32_reg(ADD, abs32(&r4300.cop0[CP0_COUNT]), EAX);
  mov_m32_imm32(abs32(&r4300.last_addr), end);
}

// The delay slot's own code, generated here with cur_record on the slot.
void delay_slot() {
  in_slot = true;
  decode_delay_slot();
  in_slot = false;
  rc_flush_all();
}

// GPR `reg` (in memory) = the sign-extended address `value`.
void link(int64_t* reg, uint32_t value) {
  mov_m32_imm32(abs32(reg), value);
  mov_m32_imm32(abs32(reg) + 4, uint32_t(int32_t(value) >> 31));
}

// JE near back to `top` (the start of this instruction's code).
void jump_back_if_set(uint32_t top) {
  alu_reg_reg(AND, EAX, EAX);
  emit_byte(0x0F);
  emit_byte(uint8_t(0x80 | JNE));
  emit_dword(uint32_t(int32_t(top) - int32_t(code_pos + 4)));
}

// Start of a generated branch: nothing cached, the record entered here.
// Returns the code position the idle loop starts again from.
uint32_t branch_start(InstrRecord* self) {
  rc_flush_all();
  rc_reset_entry(self);
  const uint32_t top = code_pos;
  emit_instruction_start();
  return top;
}

// The branch's operation with the jump form, from inside its code (the
// coprocessor-unusable exception of BC1 with CU1 clear).
void call_operation(InstrRecord* self) {
  mov_m64_imm32(pc_field(), abs32(self));
  mov_m32_imm32(abs32(&interp_call_flag), 1);
  emit_call(reinterpret_cast<const void*>(self->op));
  mov_m32_imm32(abs32(&interp_call_flag), 0);
  emit_call(reinterpret_cast<const void*>(&rc_resume));
}

// The idle-loop test when the branch is taken: fast-forwarded, the branch
// runs again from its own start.
void idle_test(InstrRecord* self, uint32_t top, bool conditional) {
  uint32_t not_taken = 0;
  if (conditional) {
    alu_m32_imm32(CMP, abs32(branch_taken), 0);
    not_taken = jcc_near_forward(JE);
  }
  mov_m64_imm32(pc_field(), abs32(self));
  emit_call(reinterpret_cast<const void*>(&idle_loop));
  jump_back_if_set(top);
  if (conditional) patch_near(not_taken);
}

// Conditional branches, all variants: the link branches write GPR 31
// after reading rs; likely branches run their slot only when taken (not
// taken, the count is charged past the skipped slot all the same, as the
// interpreters do); BC1 branches start with the coprocessor-usable test.
template <Test T, bool Likely, bool Link = false, bool Idle = false>
void gen_branch() {
  InstrRecord* const self = cur_record;
  const int16_t imm = self->f.i.immediate;
  if ((imm == -1 && !Idle) || !slot_inline()) {
    gen_delegate_jump();
    return;
  }
  const uint32_t top = branch_start(self);
  if (T == FPU_FALSE || T == FPU_TRUE) {
    test_m32_imm32(abs32(&r4300.cop0[CP0_STATUS]), 0x20000000);
    const uint32_t usable = jcc_near_forward(JNE);
    call_operation(self);
    patch_near(usable);
  }
  emit_test(T);
  if (Link) link(&r4300.gpr[31], self->addr + 8);
  if (Idle) idle_test(self, top, true);
  const uint32_t slot_end = self->addr + 8;
  const uint32_t target = self->addr + 4 + uint32_t(int32_t(imm)) * 4;
  if (Likely) {
    alu_m32_imm32(CMP, abs32(branch_taken), 0);
    const uint32_t not_taken = jcc_near_forward(JE);
    delay_slot();
    charge_count(slot_end);
    finish_jump(self, target);
    patch_near(not_taken);
    charge_count(slot_end);
    finish_at(slot_end);
    return;
  }
  delay_slot();
  charge_count(slot_end);
  alu_m32_imm32(CMP, abs32(branch_taken), 0);
  const uint32_t not_taken = jcc_near_forward(JE);
  finish_jump(self, target);
  patch_near(not_taken);
  finish_at(slot_end);
}

// J and JAL: the target keeps the top four bits of the jump's own address;
// JAL links after the slot.
template <bool Link, bool Idle = false>
void gen_jump() {
  InstrRecord* const self = cur_record;
  const uint32_t a = self->addr;
  const uint32_t target = (a & 0xF0000000) | (self->f.j.inst_index << 2);
  if ((target == a && !Idle) || !slot_inline()) {
    gen_delegate_jump();
    return;
  }
  const uint32_t top = branch_start(self);
  if (Idle) idle_test(self, top, false);
  delay_slot();
  charge_count(a + 8);
  if (Link) link(&r4300.gpr[31], a + 8);
  finish_jump(self, target);
}

// JR and JALR: the target from rs's low word before the slot; JALR links
// into rd after it. A target in this page continues at its record's code
// (its entry wrapper when it has one) without leaving generated code; any
// other goes through the jump path.
template <bool Link>
void gen_jump_register() {
  InstrRecord* const self = cur_record;
  if (!slot_inline()) {
    gen_delegate_jump();
    return;
  }
  branch_start(self);
  mov_reg_m32(EAX, abs32(self->f.i.rs));
  mov_m32_reg(abs32(saved_jump), EAX);
  int64_t* const rd = self->f.r.rd;
  delay_slot();
  charge_count(self->addr + 8);
  if (Link && rd != &r4300.gpr[0]) link(rd, self->addr + 8);
  const PageBlock* b = cur_block;
  mov_reg_m32(EAX, abs32(saved_jump));
  mov_reg_reg(ECX, EAX);
  alu_reg_imm32(AND, ECX, 0xFFFFF000);
  alu_reg_imm32(CMP, ECX, b->start);
  const uint32_t other_page = jcc_near_forward(JNE);
  // PC = records + (target & 0xFFF) / 4, last_addr = its address.
  alu_reg_imm32(AND, EAX, 0xFFFFFFFC);
  mov_m32_reg(abs32(&r4300.last_addr), EAX);
  alu_reg_imm32(AND, EAX, 0xFFF);
  shift_reg_imm8(SHR, EAX, 2);
  mov_reg_imm32(ECX, sizeof(InstrRecord));
  imul_reg_reg(EAX, ECX);
  alu_reg_imm32(ADD, EAX, abs32(b->records));
  mov_m64_reg64(pc_field(), EAX);
  call_branch_end();
  mov_reg64_m64(EAX, pc_field());
  mov_reg_preg_disp(ECX, EAX, int32_t(offsetof(InstrRecord, has_wrapper)));
  alu_reg_reg(AND, ECX, ECX);
  const uint32_t wrapper = jcc_short_forward(JNE);
  mov_reg_preg_disp(ECX, EAX, int32_t(offsetof(InstrRecord, code_offset)));
  mov_reg64_m64(EDX, abs32(&b->code));
  add_reg64_reg64(ECX, EDX);
  jmp_reg(ECX);
  patch_short(wrapper);
  add_reg64_imm32(EAX, int32_t(offsetof(InstrRecord, entry_wrapper)));
  jmp_reg(EAX);
  patch_near(other_page);
  mov_m32_reg(abs32(far_target), EAX);
  mov_m64_imm32(pc_field(), abs32(self + 2));
  emit_call(reinterpret_cast<const void*>(&jump_far));
}

}  // namespace

// A delay slot generated inside its branch is counted, not checked: the
// cached loop checks its limits before the branch only.
bool emit_in_delay_slot() {
  if (!in_slot) return false;
  if (limits_enabled) {
    emit_byte(0xFF);  // call qword [slot counter]
    emit_byte(0x14);
    emit_byte(0x25);
    emit_dword(abs32(slot_counter_pointer));
  }
  return true;
}

void install_branch_generators() {
  if (!branch_taken) {
    branch_taken = static_cast<uint32_t*>(low_arena_alloc(sizeof(uint32_t)));
    saved_jump = static_cast<uint32_t*>(low_arena_alloc(sizeof(uint32_t)));
    far_target = static_cast<uint32_t*>(low_arena_alloc(sizeof(uint32_t)));
  }
  hooked = branch_completed_hook != nullptr;
#define TARVANE_BRANCH_GENERATORS(id, ...)                        \
  rc_generators[ID_##id] = gen_branch<__VA_ARGS__>;               \
  rc_generators[ID_##id##_OUT] = gen_branch<__VA_ARGS__>;         \
  rc_generators[ID_##id##_IDLE] = gen_branch<__VA_ARGS__, true>;
  TARVANE_BRANCH_GENERATORS(BEQ, EQ, false, false)
  TARVANE_BRANCH_GENERATORS(BNE, NE, false, false)
  TARVANE_BRANCH_GENERATORS(BLEZ, LEZ, false, false)
  TARVANE_BRANCH_GENERATORS(BGTZ, GTZ, false, false)
  TARVANE_BRANCH_GENERATORS(BLTZ, LTZ, false, false)
  TARVANE_BRANCH_GENERATORS(BGEZ, GEZ, false, false)
  TARVANE_BRANCH_GENERATORS(BEQL, EQ, true, false)
  TARVANE_BRANCH_GENERATORS(BNEL, NE, true, false)
  TARVANE_BRANCH_GENERATORS(BLEZL, LEZ, true, false)
  TARVANE_BRANCH_GENERATORS(BGTZL, GTZ, true, false)
  TARVANE_BRANCH_GENERATORS(BLTZL, LTZ, true, false)
  TARVANE_BRANCH_GENERATORS(BGEZL, GEZ, true, false)
  TARVANE_BRANCH_GENERATORS(BLTZAL, LTZ, false, true)
  TARVANE_BRANCH_GENERATORS(BGEZAL, GEZ, false, true)
  TARVANE_BRANCH_GENERATORS(BLTZALL, LTZ, true, true)
  TARVANE_BRANCH_GENERATORS(BGEZALL, GEZ, true, true)
  TARVANE_BRANCH_GENERATORS(BC1F, FPU_FALSE, false, false)
  TARVANE_BRANCH_GENERATORS(BC1T, FPU_TRUE, false, false)
  TARVANE_BRANCH_GENERATORS(BC1FL, FPU_FALSE, true, false)
  TARVANE_BRANCH_GENERATORS(BC1TL, FPU_TRUE, true, false)
#undef TARVANE_BRANCH_GENERATORS
  rc_generators[ID_J] = rc_generators[ID_J_OUT] = gen_jump<false>;
  rc_generators[ID_J_IDLE] = gen_jump<false, true>;
  rc_generators[ID_JAL] = rc_generators[ID_JAL_OUT] = gen_jump<true>;
  rc_generators[ID_JAL_IDLE] = gen_jump<true, true>;
  rc_generators[ID_JR] = gen_jump_register<false>;
  rc_generators[ID_JALR] = gen_jump_register<true>;
}

}  // namespace x86
