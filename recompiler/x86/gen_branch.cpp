// Inline code of the conditional branches whose target lies in their own
// block, in the order of events of the interpreters' branch flow: the
// operands are compared before the delay slot, the slot runs (its own
// inline code), the count is charged up to the slot's end, PC and
// last_addr follow the outcome, a due event is served with PC on the
// record about to run, and the branch ends in a link to that record.
//
// Only slots whose inline code can raise nothing are generated into the
// branch (the ALU family and NOP): the interpreters finish a branch after
// an exception in its slot in their own way, so a branch with any other
// slot, the idle and out-of-page forms, the link branches and everything
// else in the flow family stay delegated with the jump form.
#include "core/emu/run_state.h"
#include "core/events/events.h"
#include "core/r4300/state.h"
#include "platform/low_arena.h"
#include "recompiler/decoder.h"
#include "recompiler/x86/dynarec.h"
#include "recompiler/x86/generators.h"
#include "recompiler/x86/regcache.h"

namespace x86 {

namespace {

uint32_t* branch_taken = nullptr;  // low arena
bool in_slot = false;               // generating a delay slot inside its branch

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

// serve_event with PC on the record about to run; if it moved PC (an
// interrupt taken) or a stop needs attention, execution continues at PC.
void serve_due_event() {
  InstrRecord* const before = r4300.PC;
  serve_event();
  if (r4300.PC != before || *core_attention) {
    *core_attention = 0;
    rc_resume();
  }
}

// The next-interrupt check, then the link to the record at `target`.
void finish_at(InstrRecord* record, uint32_t target) {
  mov_m32_imm32(abs32(&r4300.last_addr), target);
  mov_reg_m32(EAX, abs32(&r4300.next_interrupt));
  alu_reg_m32(CMP, EAX, abs32(&r4300.cop0[CP0_COUNT]));
  const uint32_t not_due = jcc_short_forward(JA);
  mov_m64_imm32(pc_field(), abs32(record));
  emit_call(reinterpret_cast<const void*>(&serve_due_event));
  patch_short(not_due);
  jump_to_r4300(target);
}

enum Test { EQ, NE, LEZ, GTZ, LTZ, GEZ };

// [branch_taken] = the condition on the 64-bit registers in memory.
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

// Likely branches run their slot only when taken; not taken, the count is
// charged past the skipped slot all the same, as the interpreters do.
template <Test T, bool Likely>
void gen_branch() {
  InstrRecord* const self = cur_record;
  const int16_t imm = self->f.i.immediate;
  if (imm == -1 || !slot_never_raises(slot_id())) {
    gen_delegate_jump();
    return;
  }
  rc_flush_all();
  rc_reset_entry(self);
  emit_instruction_start();
  emit_test(T);
  const uint32_t slot_end = self->addr + 8;
  const uint32_t target = self->addr + 4 + uint32_t(int32_t(imm)) * 4;
  if (Likely) {
    alu_m32_imm32(CMP, abs32(branch_taken), 0);
    const uint32_t not_taken = jcc_near_forward(JE);
    delay_slot();
    charge_count(slot_end);
    finish_at(self + 1 + imm, target);
    patch_near(not_taken);
    charge_count(slot_end);
    finish_at(self + 2, slot_end);
    return;
  }
  delay_slot();
  charge_count(slot_end);
  alu_m32_imm32(CMP, abs32(branch_taken), 0);
  const uint32_t not_taken = jcc_near_forward(JE);
  finish_at(self + 1 + imm, target);
  patch_near(not_taken);
  finish_at(self + 2, slot_end);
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
  if (!branch_taken) branch_taken = static_cast<uint32_t*>(low_arena_alloc(sizeof(uint32_t)));
  rc_generators[ID_BEQ] = gen_branch<EQ, false>;
  rc_generators[ID_BNE] = gen_branch<NE, false>;
  rc_generators[ID_BLEZ] = gen_branch<LEZ, false>;
  rc_generators[ID_BGTZ] = gen_branch<GTZ, false>;
  rc_generators[ID_BLTZ] = gen_branch<LTZ, false>;
  rc_generators[ID_BGEZ] = gen_branch<GEZ, false>;
  rc_generators[ID_BEQL] = gen_branch<EQ, true>;
  rc_generators[ID_BNEL] = gen_branch<NE, true>;
  rc_generators[ID_BLEZL] = gen_branch<LEZ, true>;
  rc_generators[ID_BGTZL] = gen_branch<GTZ, true>;
  rc_generators[ID_BLTZL] = gen_branch<LTZ, true>;
  rc_generators[ID_BGEZL] = gen_branch<GEZ, true>;
}

}  // namespace x86
