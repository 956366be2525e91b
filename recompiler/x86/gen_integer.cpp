// Inline code of the integer unit: arithmetic, logic, shifts, HI/LO moves
// and multiplies, on registers held by the register cache. 32-bit results
// are left in one register and sign-extended when written back; 64-bit
// results in pairs (low, high). Every allocation of an instruction comes
// before its arithmetic: a victim's write-back may change the flags.
#include "core/r4300/state.h"
#include "recompiler/decoder.h"
#include "recompiler/x86/generators.h"
#include "recompiler/x86/regcache.h"

namespace x86 {

namespace {

uint32_t* rs_word() { return word_of(cur_record->f.r.rs); }
uint32_t* rt_word() { return word_of(cur_record->f.r.rt); }
uint32_t* rd_word() { return word_of(cur_record->f.r.rd); }
uint32_t* irs_word() { return word_of(cur_record->f.i.rs); }
uint32_t* irt_word() { return word_of(cur_record->f.i.rt); }
uint32_t* hi_word() { return word_of(&r4300.hi); }
uint32_t* lo_word() { return word_of(&r4300.lo); }
uint32_t simm() { return uint32_t(int32_t(cur_record->f.i.immediate)); }
uint32_t zimm() { return uint16_t(cur_record->f.i.immediate); }

struct Pair {
  Reg low, high;
};
Pair pair(uint32_t* word) {
  const Reg low = rc_allocate_pair_low(word);
  return {low, rc_allocate_pair_high(word)};
}
Pair pair_for_write(uint32_t* word) {
  const Reg low = rc_allocate_pair_low_for_write(word);
  return {low, rc_allocate_pair_high_for_write(word)};
}

// ---- 32-bit ----------------------------------------------------------------

template <ShiftOp Op>
void gen_shift() {
  emit_instruction_start();
  const Reg t = rc_allocate(rt_word());
  const Reg d = rc_allocate_for_write(rd_word());
  mov_reg_reg(d, t);
  if (cur_record->f.r.sa) shift_reg_imm8(Op, d, cur_record->f.r.sa);
}

template <ShiftOp Op>
void gen_shift_variable() {
  emit_instruction_start();
  rc_allocate_fixed(ECX, rs_word());
  const Reg t = rc_allocate(rt_word());
  const Reg d = rc_allocate_for_write(rd_word());
  if (d != ECX) {
    mov_reg_reg(d, t);
    shift_reg_cl(Op, d);
    return;
  }
  const Reg s = rc_allocate(nullptr);
  mov_reg_reg(s, t);
  shift_reg_cl(Op, s);
  mov_reg_reg(d, s);
}

// d = a op b on 32 bits for a commutative op (ADD, AND, OR, XOR).
void combine32(AluOp op, Reg d, Reg a, Reg b) {
  if (d == a) {
    alu_reg_reg(op, d, b);
  } else if (d == b) {
    alu_reg_reg(op, d, a);
  } else {
    mov_reg_reg(d, a);
    alu_reg_reg(op, d, b);
  }
}

template <AluOp Op>
void gen_add_sub() {
  emit_instruction_start();
  const Reg a = rc_allocate(rs_word());
  const Reg b = rc_allocate(rt_word());
  const Reg d = rc_allocate_for_write(rd_word());
  if (Op == ADD) {
    combine32(ADD, d, a, b);
  } else if (d == a) {
    alu_reg_reg(SUB, d, b);
  } else if (d == b) {
    const Reg s = rc_allocate(nullptr);
    mov_reg_reg(s, a);
    alu_reg_reg(SUB, s, b);
    mov_reg_reg(d, s);
  } else {
    mov_reg_reg(d, a);
    alu_reg_reg(SUB, d, b);
  }
}

void gen_addiu() {
  emit_instruction_start();
  const Reg s = rc_allocate(irs_word());
  const Reg t = rc_allocate_for_write(irt_word());
  mov_reg_reg(t, s);
  if (simm()) alu_reg_imm32(ADD, t, simm());
}

void gen_andi() {
  emit_instruction_start();
  const Reg s = rc_allocate(irs_word());
  const Reg t = rc_allocate_for_write(irt_word());
  mov_reg_reg(t, s);
  alu_reg_imm32(AND, t, zimm());
}

void gen_lui() {
  emit_instruction_start();
  const Reg t = rc_allocate_for_write(irt_word());
  mov_reg_imm32(t, zimm() << 16);
}

// ---- 64-bit ----------------------------------------------------------------

template <AluOp Op>
void gen_logic() {
  emit_instruction_start();
  const Pair a = pair(rs_word());
  const Pair b = pair(rt_word());
  const Pair d = pair_for_write(rd_word());
  combine32(Op, d.low, a.low, b.low);
  combine32(Op, d.high, a.high, b.high);
}

void gen_nor() {
  emit_instruction_start();
  const Pair a = pair(rs_word());
  const Pair b = pair(rt_word());
  const Pair d = pair_for_write(rd_word());
  combine32(OR, d.low, a.low, b.low);
  combine32(OR, d.high, a.high, b.high);
  not_reg(d.low);
  not_reg(d.high);
}

// DADDU: ADD then ADC; DSUBU: SUB then SBB. MOV between them keeps CF.
template <AluOp Low, AluOp High>
void gen_add_sub64() {
  emit_instruction_start();
  const Pair a = pair(rs_word());
  const Pair b = pair(rt_word());
  const Pair d = pair_for_write(rd_word());
  if (d.low == a.low) {
    alu_reg_reg(Low, d.low, b.low);
    alu_reg_reg(High, d.high, b.high);
  } else if (d.low == b.low && Low == ADD) {
    alu_reg_reg(ADD, d.low, a.low);
    alu_reg_reg(ADC, d.high, a.high);
  } else if (d.low == b.low) {
    const Reg s1 = rc_allocate(nullptr);
    const Reg s2 = rc_allocate(nullptr);
    mov_reg_reg(s1, a.low);
    mov_reg_reg(s2, a.high);
    alu_reg_reg(Low, s1, b.low);
    alu_reg_reg(High, s2, b.high);
    mov_reg_reg(d.low, s1);
    mov_reg_reg(d.high, s2);
  } else {
    mov_reg_reg(d.low, a.low);
    mov_reg_reg(d.high, a.high);
    alu_reg_reg(Low, d.low, b.low);
    alu_reg_reg(High, d.high, b.high);
  }
}

void gen_daddiu() {
  emit_instruction_start();
  const Pair s = pair(irs_word());
  const Pair t = pair_for_write(irt_word());
  mov_reg_reg(t.low, s.low);
  mov_reg_reg(t.high, s.high);
  alu_reg_imm32(ADD, t.low, simm());
  alu_reg_imm32(ADC, t.high, uint32_t(int32_t(simm()) >> 31));
}

template <AluOp Op>
void gen_logic_immediate() {
  emit_instruction_start();
  const Pair s = pair(irs_word());
  const Pair t = pair_for_write(irt_word());
  mov_reg_reg(t.low, s.low);
  mov_reg_reg(t.high, s.high);
  if (zimm()) alu_reg_imm32(Op, t.low, zimm());
}

// d = (a < b): the high words compared signed (SLT) or unsigned (SLTU), the
// low words unsigned.
void set_less(Reg d, bool is_signed, void (*cmp_high)(), void (*cmp_low)()) {
  cmp_high();
  const uint32_t less_high = jcc_short_forward(is_signed ? JL : JB);
  const uint32_t greater_high = jcc_short_forward(JNE);
  cmp_low();
  const uint32_t less_low = jcc_short_forward(JB);
  patch_short(greater_high);
  mov_reg_imm32(d, 0);
  const uint32_t done = jmp_short_forward();
  patch_short(less_high);
  patch_short(less_low);
  mov_reg_imm32(d, 1);
  patch_short(done);
}

Pair cmp_a, cmp_b;
uint32_t cmp_imm;
void cmp_high_regs() { alu_reg_reg(CMP, cmp_a.high, cmp_b.high); }
void cmp_low_regs() { alu_reg_reg(CMP, cmp_a.low, cmp_b.low); }
void cmp_high_imm() { alu_reg_imm32(CMP, cmp_a.high, uint32_t(int32_t(cmp_imm) >> 31)); }
void cmp_low_imm() { alu_reg_imm32(CMP, cmp_a.low, cmp_imm); }

template <bool Signed>
void gen_slt() {
  emit_instruction_start();
  cmp_a = pair(rs_word());
  cmp_b = pair(rt_word());
  const Reg d = rc_allocate_for_write(rd_word());
  set_less(d, Signed, cmp_high_regs, cmp_low_regs);
}

template <bool Signed>
void gen_slti() {
  emit_instruction_start();
  cmp_a = pair(irs_word());
  cmp_imm = simm();
  const Reg t = rc_allocate_for_write(irt_word());
  set_less(t, Signed, cmp_high_imm, cmp_low_imm);
}

// DSLL, DSRL, DSRA by 0-31.
template <ShiftOp Op>
void gen_dshift() {
  emit_instruction_start();
  const uint8_t sa = cur_record->f.r.sa;
  const Pair t = pair(rt_word());
  const Pair d = pair_for_write(rd_word());
  mov_reg_reg(d.low, t.low);
  mov_reg_reg(d.high, t.high);
  if (!sa) return;
  if (Op == SHL) {
    shld_reg_reg_imm8(d.high, d.low, sa);
    shift_reg_imm8(SHL, d.low, sa);
  } else {
    shrd_reg_reg_imm8(d.low, d.high, sa);
    shift_reg_imm8(Op, d.high, sa);
  }
}

// DSLL32: the low word moves to the high one; DSRL32: the high word to the
// low one. The other half becomes 0.
template <bool Left>
void gen_dshift32() {
  emit_instruction_start();
  const Reg from = Left ? rc_allocate(rt_word()) : rc_allocate_pair_high(rt_word());
  const Pair d = pair_for_write(rd_word());
  const Reg to = Left ? d.high : d.low, other = Left ? d.low : d.high;
  mov_reg_reg(to, from);
  if (cur_record->f.r.sa) shift_reg_imm8(Left ? SHL : SHR, to, cur_record->f.r.sa);
  alu_reg_reg(XOR, other, other);
}

void gen_dsra32() {
  emit_instruction_start();
  const Reg h = rc_allocate_pair_high(rt_word());
  const Reg d = rc_allocate_for_write(rd_word());
  mov_reg_reg(d, h);
  if (cur_record->f.r.sa) shift_reg_imm8(SAR, d, cur_record->f.r.sa);
}

// ---- HI and LO ---------------------------------------------------------------

void move_pair(uint32_t* to, uint32_t* from) {
  emit_instruction_start();
  const Pair s = pair(from);
  const Pair d = pair_for_write(to);
  mov_reg_reg(d.low, s.low);
  mov_reg_reg(d.high, s.high);
}
void gen_mfhi() { move_pair(rd_word(), hi_word()); }
void gen_mflo() { move_pair(rd_word(), lo_word()); }
void gen_mthi() { move_pair(hi_word(), rs_word()); }
void gen_mtlo() { move_pair(lo_word(), rs_word()); }

void gen_multu() {
  emit_instruction_start();
  rc_allocate_fixed_for_write(EAX, lo_word());
  rc_allocate_fixed_for_write(EDX, hi_word());
  const Reg a = rc_allocate(rs_word());
  const Reg b = rc_allocate(rt_word());
  mov_reg_reg(EAX, a);
  mul_reg(b);
}

// MULT keeps the low 64 bits of the product of the full registers: the
// unsigned product of the low words, plus both cross products in the high
// word (for sign-extended operands that is the signed 32 x 32 product).
void gen_mult() {
  emit_instruction_start();
  rc_allocate_fixed_for_write(EAX, lo_word());
  rc_allocate_fixed_for_write(EDX, hi_word());
  const Pair a = pair(rs_word());
  const Pair b = pair(rt_word());
  const Reg cross = rc_allocate(nullptr);
  mov_reg_reg(EAX, a.high);
  imul_reg_reg(EAX, b.low);
  mov_reg_reg(cross, a.low);
  imul_reg_reg(cross, b.high);
  alu_reg_reg(ADD, cross, EAX);
  mov_reg_reg(EAX, a.low);
  mul_reg(b.low);
  alu_reg_reg(ADD, EDX, cross);
}

// ---- Divisions and 64-bit products ------------------------------------------
// HI and LO go to memory: a zero divisor leaves their 64-bit values as they
// were, which the cache could not tell apart from a 32-bit result. That
// case runs the operation itself (it prints its line). A divisor of -1
// negates (the most negative dividend stays itself) with remainder 0, so
// the host never divides the one quotient that overflows.

void store_sign_extended(uint32_t* word, Reg r) {
  mov_m32_reg(abs32(word), r);
  shift_reg_imm8(SAR, r, 31);
  mov_m32_reg(abs32(word + 1), r);
}

// The 64-bit forms work on the registers in memory with 64-bit host
// instructions; EAX and EDX are RAX and RDX.
void operands_in_memory() {
  rc_flush_word(rs_word());
  rc_flush_word(rt_word());
  rc_flush_word(lo_word());
  rc_flush_word(hi_word());
  rc_allocate_fixed(EAX, nullptr);
  rc_allocate_fixed(EDX, nullptr);
}

void store_hi_lo64() {
  mov_m64_reg64(abs32(lo_word()), EAX);
  mov_m64_reg64(abs32(hi_word()), EDX);
}

template <bool Signed>
void gen_dmult() {
  emit_instruction_start();
  operands_in_memory();
  mov_reg64_m64(EAX, abs32(rs_word()));
  if (Signed) imul_m64(abs32(rt_word()));
  else mul_m64(abs32(rt_word()));
  store_hi_lo64();
}

// DIV, DIVU (Wide: DDIV, DDIVU). The 32-bit forms take their operands
// from the cache; their quotient and remainder are stored sign-extended.
template <bool Wide, bool Signed>
void gen_division() {
  emit_instruction_start();
  Reg a = EAX, b;
  if (Wide) {
    operands_in_memory();
    b = rc_allocate(nullptr);
    mov_reg64_m64(b, abs32(rt_word()));
    test_reg64_reg64(b, b);
  } else {
    rc_flush_word(lo_word());
    rc_flush_word(hi_word());
    rc_allocate_fixed(EAX, nullptr);
    rc_allocate_fixed(EDX, nullptr);
    a = rc_allocate(rs_word());
    b = rc_allocate(rt_word());
    test_reg_reg(b, b);
  }
  const uint32_t zero = jcc_near_forward(JE);
  if (Wide) mov_reg64_m64(EAX, abs32(rs_word()));
  else mov_reg_reg(EAX, a);
  uint32_t minus_one = 0;
  if (Signed) {
    if (Wide) cmp_reg64_imm8(b, -1);
    else cmp_reg_imm8(b, -1);
    minus_one = jcc_short_forward(JE);
    if (Wide) {
      cqo();
      idiv_reg64(b);
    } else {
      cdq();
      idiv_reg(b);
    }
  } else {
    alu_reg_reg(XOR, EDX, EDX);
    if (Wide) div_reg64(b);
    else div_reg(b);
  }
  const uint32_t store = jmp_short_forward();
  if (Signed) {
    patch_short(minus_one);
    if (Wide) neg_reg64(EAX);
    else neg_reg(EAX);
    alu_reg_reg(XOR, EDX, EDX);
  }
  patch_short(store);
  if (Wide) {
    store_hi_lo64();
  } else {
    store_sign_extended(hi_word(), EDX);
    mov_m32_reg(abs32(lo_word()), EAX);
    cdq();
    mov_m32_reg(abs32(lo_word() + 1), EDX);
  }
  const uint32_t done = jmp_near_forward();
  patch_near(zero);
  operation_in_place();
  patch_near(done);
}

// DSLLV, DSRLV, DSRAV: the pair joined into one 64-bit host register,
// shifted by CL (the host masks the count to 0-63 as the R4300 does), and
// split into rd's pair, which is written last (it may share registers
// with rs or rt).
template <ShiftOp Op>
void gen_dshift_variable() {
  emit_instruction_start();
  rc_allocate_fixed(ECX, rs_word());
  const Pair t = pair(rt_word());
  const Pair d = pair_for_write(rd_word());
  const Reg v = rc_allocate(nullptr);
  const Reg low = rc_allocate(nullptr);
  mov_reg_reg(v, t.high);
  shift_reg64_imm8(SHL, v, 32);
  mov_reg_reg(low, t.low);  // zero-extends
  alu_reg64_reg64(OR, v, low);
  shift_reg64_cl(Op, v);
  mov_reg_reg(d.low, v);
  shift_reg64_imm8(SHR, v, 32);
  mov_reg_reg(d.high, v);
}

}  // namespace

void install_integer_generators() {
  rc_generators[ID_SLL] = gen_shift<SHL>;
  rc_generators[ID_SRL] = gen_shift<SHR>;
  rc_generators[ID_SRA] = gen_shift<SAR>;
  rc_generators[ID_SLLV] = gen_shift_variable<SHL>;
  rc_generators[ID_SRLV] = gen_shift_variable<SHR>;
  rc_generators[ID_SRAV] = gen_shift_variable<SAR>;
  rc_generators[ID_ADDU] = gen_add_sub<ADD>;
  rc_generators[ID_SUBU] = gen_add_sub<SUB>;
  rc_generators[ID_ADDIU] = gen_addiu;
  rc_generators[ID_ANDI] = gen_andi;
  rc_generators[ID_LUI] = gen_lui;
  rc_generators[ID_AND] = gen_logic<AND>;
  rc_generators[ID_OR] = gen_logic<OR>;
  rc_generators[ID_XOR] = gen_logic<XOR>;
  rc_generators[ID_NOR] = gen_nor;
  rc_generators[ID_DADDU] = gen_add_sub64<ADD, ADC>;
  rc_generators[ID_DSUBU] = gen_add_sub64<SUB, SBB>;
  rc_generators[ID_DADDIU] = gen_daddiu;
  rc_generators[ID_ORI] = gen_logic_immediate<OR>;
  rc_generators[ID_XORI] = gen_logic_immediate<XOR>;
  rc_generators[ID_SLT] = gen_slt<true>;
  rc_generators[ID_SLTU] = gen_slt<false>;
  rc_generators[ID_SLTI] = gen_slti<true>;
  rc_generators[ID_SLTIU] = gen_slti<false>;
  rc_generators[ID_DSLL] = gen_dshift<SHL>;
  rc_generators[ID_DSRL] = gen_dshift<SHR>;
  rc_generators[ID_DSRA] = gen_dshift<SAR>;
  rc_generators[ID_DSLL32] = gen_dshift32<true>;
  rc_generators[ID_DSRL32] = gen_dshift32<false>;
  rc_generators[ID_DSRA32] = gen_dsra32;
  rc_generators[ID_MFHI] = gen_mfhi;
  rc_generators[ID_MFLO] = gen_mflo;
  rc_generators[ID_MTHI] = gen_mthi;
  rc_generators[ID_MTLO] = gen_mtlo;
  rc_generators[ID_MULT] = gen_mult;
  rc_generators[ID_MULTU] = gen_multu;
  rc_generators[ID_DIV] = gen_division<false, true>;
  rc_generators[ID_DIVU] = gen_division<false, false>;
  rc_generators[ID_DMULT] = gen_dmult<true>;
  rc_generators[ID_DMULTU] = gen_dmult<false>;
  rc_generators[ID_DDIV] = gen_division<true, true>;
  rc_generators[ID_DDIVU] = gen_division<true, false>;
  rc_generators[ID_DSLLV] = gen_dshift_variable<SHL>;
  rc_generators[ID_DSRLV] = gen_dshift_variable<SHR>;
  rc_generators[ID_DSRAV] = gen_dshift_variable<SAR>;
}

}  // namespace x86
