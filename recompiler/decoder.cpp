/*
 * Turns one MIPS instruction word into an InstrRecord with identifier, interpreter operation and
 * operands, plus generated code in recompiler mode. The caller first sets the shared globals:
 * cur_record with its addr, cur_word, delay_slot_is_nop and cur_block. main_table and its
 * subtables then pick a decoder by bit fields; it fills the operands, calls set_id and mostly
 * generate. decode_delay_slot advances the same globals, so cur_record may have moved when a
 * decode returns.
 */
#include "recompiler/decoder.h"

#include "core/emu/run_state.h"
#include "core/r4300/state.h"

// Must be filled before the first decode: set_id copies the pointer into the record, so a later
// change here does not reach records already decoded.
OpFn interp_ops[ID_COUNT];
GenFn rc_generators[ID_COUNT];

InstrRecord* cur_record;
uint32_t cur_word;
const uint32_t* cur_word_ptr;
uint32_t delay_slot_is_nop;
PageBlock* cur_block;
// Counted down once per record by compile_page_block, which flushes the register cache each time
// in recompiler mode.
uint32_t flush_countdown;

namespace {

// Entries must stand in identifier order, as instr_id_name indexes by id. A branch family takes
// three places: plain, out, idle.
const char* const kIdNames[ID_COUNT] = {
#define TARVANE_NAME_PLAIN(n) #n,
#define TARVANE_NAME_BRANCH(n) #n, #n "_OUT", #n "_IDLE",
    TARVANE_PLAIN_IDS(TARVANE_NAME_PLAIN) TARVANE_BRANCH_FAMILIES(TARVANE_NAME_BRANCH) "JR", "JALR",
#undef TARVANE_NAME_PLAIN
#undef TARVANE_NAME_BRANCH
};

using DecodeFn = void (*)();

// ---- Instruction fields --------------------------------------------------
inline uint32_t f_rs() { return (cur_word >> 21) & 31; }
inline uint32_t f_rt() { return (cur_word >> 16) & 31; }
inline uint32_t f_rd() { return (cur_word >> 11) & 31; }
inline uint32_t f_sa() { return (cur_word >> 6) & 31; }
inline int64_t* gpr(uint32_t n) { return &r4300.gpr[n]; }

inline void set_id(uint32_t id) {
  cur_record->id = id;
  cur_record->op = interp_ops[id];
}

// Runs after set_id: a branch generator may move cur_record on to the delay slot, and an id
// written later would land in the wrong record.
inline void generate(uint32_t id) {
  if (recompiler_mode) {
    if (GenFn g = rc_generators[id]) g();
  }
}

// ---- Operand forms -------------------------------------------------------
inline void fill_i() {
  OperandsI& o = cur_record->f.i;
  o.rs = gpr(f_rs());
  o.rt = gpr(f_rt());
  // Signed for every user of this form, so 0xFFFF becomes -1; an operation that wants zero
  // extension must do it itself.
  o.immediate = int16_t(cur_word & 0xFFFF);
}
inline void fill_r() {
  OperandsR& o = cur_record->f.r;
  o.rs = gpr(f_rs());
  o.rt = gpr(f_rt());
  o.rd = gpr(f_rd());
  o.sa = uint8_t(f_sa());
  // Cleared so that no FPU register number survives from an earlier decode; dec_cop1_move sets it
  // after fill_r.
  o.rd_number = 0;
}

// The identifier and, in recompiler mode, the code; an instruction whose
// destination is r0 becomes nop_op and gets no code.
inline void finish(uint32_t id, bool to_nop) {
  // The all-zero word arrives here as SLL with rd 0 and becomes ID_NOP by this same rule.
  if (to_nop) {
    set_id(ID_NOP);
    generate(ID_NOP);
    return;
  }
  set_id(id);
  generate(id);
}

// NopOnRt is true where rt only receives the result. SW and the trap immediates pass false: their
// rt is no destination, and SW from r0 must still write a zero.
template <uint32_t Id, bool NopOnRt>
void dec_i() {
  fill_i();
  finish(Id, NopOnRt && f_rt() == 0);
}

// MULT, DIV, MTHI and the traps pass false because they do not write rd, a field that is normally
// 0 in them; true would turn them into NOPs.
template <uint32_t Id, bool NopOnRd>
void dec_r() {
  fill_r();
  finish(Id, NopOnRd && f_rd() == 0);
}

// No operands; identifiers that get generated code.
template <uint32_t Id>
void dec_none() {
  set_id(Id);
  generate(Id);
}

// No operands and never any code: CACHE and the COP0 functions the
// console ignores (always nop_op).
template <uint32_t Id>
void dec_bare() {
  set_id(Id);
  generate(Id);  // nothing, except where the recompiler counts instructions
}

// SYNC keeps its bits 6-10; the second byte tells whether the word is the
// breakpoint marker 0x0000054F itself.
void dec_sync() {
  // 0x0000054F has 21 in bits 6-10, so raw starts with 21 and 1; any other SYNC word gets 0 in the
  // second byte.
  cur_record->f.raw[0] = uint8_t(f_sa());
  cur_record->f.raw[1] = cur_word == 0x0000054F;
  set_id(ID_SYNC);
}

// JR: the I form with rs, rt and immediate only.
void dec_jr() {
  fill_i();
  set_id(ID_JR);
  generate(ID_JR);
}

// COP0 moves: rd points at the 32-bit COP0 register.
template <uint32_t Id, bool NopOnRt>
void dec_cop0_move() {
  OperandsRC0& o = cur_record->f.rc0;
  o.rs = gpr(f_rs());
  o.rt = gpr(f_rt());
  o.rd = &r4300.cop0[f_rd()];
  o.sa = uint8_t(f_sa());
  o.rd_number = uint8_t(f_rd());
  finish(Id, NopOnRt && f_rt() == 0);
}

// COP1 moves: rd is a GPR pointer, rd_number the FPU register (fs).
template <uint32_t Id, bool NopOnRt>
void dec_cop1_move() {
  fill_r();
  cur_record->f.r.rd_number = uint8_t(f_rd());
  finish(Id, NopOnRt && f_rt() == 0);
}

template <uint32_t Id>
void dec_f() {
  // FPU registers are kept as numbers, not pointers. ADD.S f2, f4, f6 is 0x46062080, which gives
  // ft 6, fs 4 and fd 2.
  OperandsF& o = cur_record->f.f;
  o.ft = uint8_t(f_rt());
  o.fs = uint8_t(f_rd());
  o.fd = uint8_t(f_sa());
  set_id(Id);
  generate(Id);
}

template <uint32_t Id>
void dec_lf() {
  OperandsLF& o = cur_record->f.lf;
  o.base = uint8_t(f_rs());
  o.ft = uint8_t(f_rt());
  o.offset = int16_t(cur_word & 0xFFFF);
  set_id(Id);
  generate(Id);
}

// ---- Branch and jump variants -------------------------------------------
inline bool leaves_block(uint32_t target) {
  const uint32_t a = cur_record->addr;
  // A branch in the last slot counts as leaving whatever its target, because its delay slot lies
  // on the next page: in a block from 0x80001000 to 0x80002000, one at 0x80001FFC leaves even for
  // 0x80001000. end is exclusive, so a target of 0x80002000 leaves too.
  return !pure_interpreter && cur_block &&
         (target < cur_block->start || target >= cur_block->end || a == cur_block->end - 4);
}

// Conditional branches (I form): the record and the generator get the same
// variant.
template <uint32_t Base>
void dec_branch() {
  fill_i();
  const uint32_t a = cur_record->addr;
  // The offset counts words from the delay slot: at 0x80001000 an immediate of 3 gives 0x80001010,
  // and -1 gives the branch itself.
  const uint32_t target = a + 4 + uint32_t(int32_t(cur_record->f.i.immediate)) * 4;
  uint32_t v = VARIANT_PLAIN;
  if (target == a) {
    // With a real instruction in the slot each turn does work, so the loop is not idle.
    if (delay_slot_is_nop) v = VARIANT_IDLE;
  } else if (leaves_block(target)) {
    v = VARIANT_OUT_OF_PAGE;
  }
  set_id(Base + v);
  generate(Base + v);
}

// J and JAL: the record always holds the out-of-page operation unless it is
// idle; the generator follows the ordinary rules.
template <uint32_t Base>
void dec_jump() {
  cur_record->f.j.inst_index = cur_word & 0x3FFFFFF;
  const uint32_t a = cur_record->addr;
  // The index supplies the low 28 bits. At 0x80001000 the word 0x08000400 has index 0x400, which
  // gives 0x80001000, a jump to itself.
  const uint32_t target = ((cur_word & 0x3FFFFFF) << 2) | (a & 0xF0000000);
  uint32_t gen = VARIANT_PLAIN;
  if (target == a) {
    if (delay_slot_is_nop) gen = VARIANT_IDLE;
  } else if (leaves_block(target)) {
    gen = VARIANT_OUT_OF_PAGE;
  }
  // Record and generator can differ: a J within its page gets the plain generator, yet
  // compile_page_block sees ID_J_OUT in the record.
  set_id(Base + (gen == VARIANT_IDLE ? VARIANT_IDLE : VARIANT_OUT_OF_PAGE));
  generate(Base + gen);
}

void dec_jalr() {
  fill_r();
  // Unlike JR, this does not end a compile pass, so the words after its delay slot are decoded
  // too.
  set_id(ID_JALR);
  generate(ID_JALR);
}

// ---- Tables ----------------------------------------------------------------
// Encodings that raise an exception (the reserved instruction, coprocessor
// 2, reserved COP1 forms, unimplemented FPU operations). No operands.
constexpr DecodeFn R = dec_none<ID_RESERVED>;
constexpr DecodeFn C2 = dec_none<ID_COP2>;
constexpr DecodeFn R1 = dec_none<ID_RESERVED_COP1>;
constexpr DecodeFn U1 = dec_none<ID_FPU_UNIMPLEMENTED>;
constexpr DecodeFn N = dec_bare<ID_NOP>;

// SPECIAL, bits 0-5.
const DecodeFn special_table[64] = {
    dec_r<ID_SLL, true>, R, dec_r<ID_SRL, true>, dec_r<ID_SRA, true>,                       // 0
    dec_r<ID_SLLV, true>, R, dec_r<ID_SRLV, true>, dec_r<ID_SRAV, true>,                    // 4
    dec_jr, dec_jalr, R, R, dec_none<ID_SYSCALL>, dec_none<ID_BREAK>, R, dec_sync,          // 8
    dec_r<ID_MFHI, true>, dec_r<ID_MTHI, false>, dec_r<ID_MFLO, true>, dec_r<ID_MTLO, false>,  // 16
    dec_r<ID_DSLLV, true>, R, dec_r<ID_DSRLV, true>, dec_r<ID_DSRAV, true>,                 // 20
    dec_r<ID_MULT, false>, dec_r<ID_MULTU, false>, dec_r<ID_DIV, false>, dec_r<ID_DIVU, false>,  // 24
    dec_r<ID_DMULT, false>, dec_r<ID_DMULTU, false>, dec_r<ID_DDIV, false>, dec_r<ID_DDIVU, false>,
    dec_r<ID_ADDU, true>, dec_r<ID_ADDU, true>, dec_r<ID_SUBU, true>, dec_r<ID_SUBU, true>,  // 32
    dec_r<ID_AND, true>, dec_r<ID_OR, true>, dec_r<ID_XOR, true>, dec_r<ID_NOR, true>,      // 36
    R, R, dec_r<ID_SLT, true>, dec_r<ID_SLTU, true>,                                        // 40
    dec_r<ID_DADDU, true>, dec_r<ID_DADDU, true>, dec_r<ID_DSUBU, true>, dec_r<ID_DSUBU, true>,  // 44
    dec_r<ID_TGE, false>, dec_r<ID_TGEU, false>, dec_r<ID_TLT, false>, dec_r<ID_TLTU, false>,  // 48
    dec_r<ID_TEQ, false>, R, dec_r<ID_TNE, false>, R,                                       // 52
    dec_r<ID_DSLL, true>, R, dec_r<ID_DSRL, true>, dec_r<ID_DSRA, true>,                    // 56
    dec_r<ID_DSLL32, true>, R, dec_r<ID_DSRL32, true>, dec_r<ID_DSRA32, true>,              // 60
};

// REGIMM, bits 16-20.
const DecodeFn regimm_table[32] = {
    dec_branch<ID_BLTZ>, dec_branch<ID_BGEZ>, dec_branch<ID_BLTZL>, dec_branch<ID_BGEZL>,  // 0
    R, R, R, R,                                                                            // 4
    dec_i<ID_TGEI, false>, dec_i<ID_TGEIU, false>, dec_i<ID_TLTI, false>, dec_i<ID_TLTIU, false>,  // 8
    dec_i<ID_TEQI, false>, R, dec_i<ID_TNEI, false>, R,                                    // 12
    dec_branch<ID_BLTZAL>, dec_branch<ID_BGEZAL>, dec_branch<ID_BLTZALL>, dec_branch<ID_BGEZALL>,
    R, R, R, R, R, R, R, R, R, R, R, R,                                                    // 20
};

// COP0 function table (COP0 rs = 16 to 31), bits 0-5. The console ignores
// the functions it does not define, except RFE (16), which it reserves.
const DecodeFn tlb_table[64] = {
    N, dec_none<ID_TLBR>, dec_none<ID_TLBWI>, N, N, N, dec_none<ID_TLBWR>, N,  // 0
    dec_none<ID_TLBP>, N, N, N, N, N, N, N,                                    // 8
    R, N, N, N, N, N, N, N,                                                    // 16
    dec_none<ID_ERET>, N, N, N, N, N, N, N,                                    // 24
    N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N,                            // 32
    N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N,                            // 48
};

void dec_tlb() { tlb_table[cur_word & 63](); }

// COP0, bits 21-25. DMFC0 and DMTC0 move the 32 bits COP0 keeps.
const DecodeFn cop0_table[32] = {
    dec_cop0_move<ID_MFC0, true>, dec_cop0_move<ID_DMFC0, true>, R, R,                // 0
    dec_cop0_move<ID_MTC0, false>, dec_cop0_move<ID_DMTC0, false>, R, R,              // 4
    R, R, R, R, R, R, R, R,                                                           // 8
    dec_tlb, dec_tlb, dec_tlb, dec_tlb, dec_tlb, dec_tlb, dec_tlb, dec_tlb,           // 16
    dec_tlb, dec_tlb, dec_tlb, dec_tlb, dec_tlb, dec_tlb, dec_tlb, dec_tlb,           // 24
};

// BC1, bits 16-17.
const DecodeFn bc1_table[4] = {
    dec_branch<ID_BC1F>, dec_branch<ID_BC1T>, dec_branch<ID_BC1FL>, dec_branch<ID_BC1TL>};

// Bit 16 chooses between false and true, bit 17 the likely form.
void dec_bc1() { bc1_table[(cur_word >> 16) & 3](); }

// S and D format tables, bits 0-5. Entries 32-37: CVT.S (D only), CVT.D
// (S only), CVT.W, CVT.L.
#define TARVANE_FORMAT_TABLE(fmt, cvt32, cvt33)                                                 \
  {                                                                                             \
    dec_f<ID_ADD_##fmt>, dec_f<ID_SUB_##fmt>, dec_f<ID_MUL_##fmt>, dec_f<ID_DIV_##fmt>,         \
        dec_f<ID_SQRT_##fmt>, dec_f<ID_ABS_##fmt>, dec_f<ID_MOV_##fmt>, dec_f<ID_NEG_##fmt>,    \
        dec_f<ID_ROUND_L_##fmt>, dec_f<ID_TRUNC_L_##fmt>, dec_f<ID_CEIL_L_##fmt>,               \
        dec_f<ID_FLOOR_L_##fmt>, dec_f<ID_ROUND_W_##fmt>, dec_f<ID_TRUNC_W_##fmt>,              \
        dec_f<ID_CEIL_W_##fmt>, dec_f<ID_FLOOR_W_##fmt>,                                        \
        U1, U1, U1, U1, U1, U1, U1, U1, U1, U1, U1, U1, U1, U1, U1, U1,                         \
        cvt32, cvt33, U1, U1, dec_f<ID_CVT_W_##fmt>, dec_f<ID_CVT_L_##fmt>, U1, U1,             \
        U1, U1, U1, U1, U1, U1, U1, U1,                                                         \
        dec_f<ID_C_F>, dec_f<ID_C_UN_##fmt>, dec_f<ID_C_EQ_##fmt>, dec_f<ID_C_UEQ_##fmt>,       \
        dec_f<ID_C_OLT_##fmt>, dec_f<ID_C_ULT_##fmt>, dec_f<ID_C_OLE_##fmt>,                    \
        dec_f<ID_C_ULE_##fmt>, dec_f<ID_C_SF_##fmt>, dec_f<ID_C_NGLE_##fmt>,                    \
        dec_f<ID_C_SEQ_##fmt>, dec_f<ID_C_NGL_##fmt>, dec_f<ID_C_LT_##fmt>,                     \
        dec_f<ID_C_NGE_##fmt>, dec_f<ID_C_LE_##fmt>, dec_f<ID_C_NGT_##fmt>,                     \
  }

// Entry 32 is U1 here and entry 33 is U1 in the D table, as neither format converts to itself.
// Both tables share ID_C_F.
const DecodeFn s_table[64] = TARVANE_FORMAT_TABLE(S, U1, dec_f<ID_CVT_D_S>);
const DecodeFn d_table[64] = TARVANE_FORMAT_TABLE(D, dec_f<ID_CVT_S_D>, U1);
#undef TARVANE_FORMAT_TABLE

// W and L format tables: only CVT.S (32) and CVT.D (33).
void dec_w() {
  switch (cur_word & 63) {
    case 32: dec_f<ID_CVT_S_W>(); break;
    case 33: dec_f<ID_CVT_D_W>(); break;
    default: U1(); break;
  }
}
void dec_l() {
  switch (cur_word & 63) {
    case 32: dec_f<ID_CVT_S_L>(); break;
    case 33: dec_f<ID_CVT_D_L>(); break;
    default: U1(); break;
  }
}

void dec_s() { s_table[cur_word & 63](); }
void dec_d() { d_table[cur_word & 63](); }

// COP1, bits 21-25.
const DecodeFn cop1_table[32] = {
    dec_cop1_move<ID_MFC1, true>, dec_cop1_move<ID_DMFC1, true>, dec_cop1_move<ID_CFC1, true>, R1,
    dec_cop1_move<ID_MTC1, false>, dec_cop1_move<ID_DMTC1, false>, dec_cop1_move<ID_CTC1, false>, R1,
    dec_bc1, R1, R1, R1, R1, R1, R1, R1,         // 8
    dec_s, dec_d, R1, R1, dec_w, dec_l, R1, R1,  // 16
    R1, R1, R1, R1, R1, R1, R1, R1,              // 24
};

// Each selector masks its field to its table's size, so the index needs no range check.
void dec_special() { special_table[cur_word & 63](); }
void dec_regimm() { regimm_table[(cur_word >> 16) & 31](); }
void dec_cop0() { cop0_table[(cur_word >> 21) & 31](); }
void dec_cop1() { cop1_table[(cur_word >> 21) & 31](); }

// Main table, bits 26-31.
const DecodeFn main_table[64] = {
    dec_special, dec_regimm, dec_jump<ID_J>, dec_jump<ID_JAL>,                               // 0
    dec_branch<ID_BEQ>, dec_branch<ID_BNE>, dec_branch<ID_BLEZ>, dec_branch<ID_BGTZ>,        // 4
    dec_i<ID_ADDIU, true>, dec_i<ID_ADDIU, true>, dec_i<ID_SLTI, true>, dec_i<ID_SLTIU, true>,  // 8
    dec_i<ID_ANDI, true>, dec_i<ID_ORI, true>, dec_i<ID_XORI, true>, dec_i<ID_LUI, true>,    // 12
    dec_cop0, dec_cop1, C2, R,                                                               // 16
    dec_branch<ID_BEQL>, dec_branch<ID_BNEL>, dec_branch<ID_BLEZL>, dec_branch<ID_BGTZL>,    // 20
    dec_i<ID_DADDIU, true>, dec_i<ID_DADDIU, true>, dec_i<ID_LDL, true>, dec_i<ID_LDR, true>,  // 24
    R, R, R, R,                                                                              // 28
    dec_i<ID_LB, true>, dec_i<ID_LH, true>, dec_i<ID_LWL, true>, dec_i<ID_LW, true>,         // 32
    dec_i<ID_LBU, true>, dec_i<ID_LHU, true>, dec_i<ID_LWR, true>, dec_i<ID_LWU, true>,      // 36
    dec_i<ID_SB, false>, dec_i<ID_SH, false>, dec_i<ID_SWL, false>, dec_i<ID_SW, false>,     // 40
    dec_i<ID_SDL, false>, dec_i<ID_SDR, false>, dec_i<ID_SWR, false>, dec_bare<ID_NOP>,      // 44
    dec_i<ID_LL, true>, dec_lf<ID_LWC1>, C2, R,                                             // 48
    dec_i<ID_LLD, true>, dec_lf<ID_LDC1>, C2, dec_i<ID_LD, true>,                           // 52
    dec_i<ID_SC, true>, dec_lf<ID_SWC1>, C2, R,                                             // 56
    dec_i<ID_SCD, false>, dec_lf<ID_SDC1>, C2, dec_i<ID_SD, false>,                         // 60
};

}  // namespace

const char* instr_id_name(uint32_t id) { return id < ID_COUNT ? kIdNames[id] : "?"; }

// addr must already be set in cur_record, since the branch decoders compute their targets from it.
void decode_current() { main_table[cur_word >> 26](); }

void decode_fetched(uint32_t word, uint32_t addr) {
  cur_record = r4300.PC;
  cur_record->addr = addr;
  cur_word = word;
  // A single fetched word has no word array behind it, so decode_delay_slot, which reads through
  // this pointer, must not follow.
  cur_word_ptr = nullptr;
  delay_slot_is_nop = 0;
  // With delay_slot_is_nop 0 as well, conditional branches stay plain: no idle variant and no page
  // test. A J or JAL record still gets its out-of-page operation.
  cur_block = nullptr;
  main_table[word >> 26]();
}

bool record_is_jump() {
  // A trial decode: with recompiler_mode 0 generate emits nothing, and the mode is put back
  // afterwards. The trial overwrites the record, and the answer is read from its new id.
  const uint32_t saved = recompiler_mode;
  recompiler_mode = 0;
  main_table[cur_word >> 26]();
  recompiler_mode = saved;
  return is_jump_id(cur_record->id);
}

void decode_delay_slot() {
  // Moves the shared state from the branch to the word after it. cur_record stays on the slot at
  // return, so compile_page_block sets it back.
  ++cur_word_ptr;
  cur_word = *cur_word_ptr;
  const uint32_t addr = cur_record->addr + 4;
  ++cur_record;
  cur_record->addr = addr;
  cur_record->has_wrapper = 0;
  if (!record_is_jump()) {
    // The trial emitted nothing, so the word is decoded again to generate its code.
    main_table[cur_word >> 26]();
  } else {
    // A jump in a delay slot becomes a NOP without code; generating it would call for a delay slot
    // of its own.
    set_id(ID_NOP);
  }
  // compile_page_block counts this to 1 after the branch and to 0 after the next record it
  // decodes, normally the slot itself, flushing both times.
  flush_countdown = 2;
}
