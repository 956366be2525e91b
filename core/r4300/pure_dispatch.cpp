// The pure interpreter's own operation tables: the instruction word selects
// an identifier through the main table (bits 26-31) and the SPECIAL,
// REGIMM, COP0, COP1 and format sub-tables, and the identifier selects the
// operation. These tables are kept apart from the block decoder's on
// purpose: the pure interpreter dispatches on the raw word, and a test
// checks both against each other word for word.
#include <array>

#include "core/r4300/pure_interp.h"
#include "core/r4300/pure_ops.h"

namespace {

constexpr uint32_t SUB = ID_COUNT;  // main-table entry with a sub-table
constexpr uint32_t R = ID_RESERVED;

constexpr uint32_t kMain[64] = {
    SUB, SUB, ID_J, ID_JAL, ID_BEQ, ID_BNE, ID_BLEZ, ID_BGTZ,                            // 0
    ID_ADDIU, ID_ADDIU, ID_SLTI, ID_SLTIU, ID_ANDI, ID_ORI, ID_XORI, ID_LUI,             // 8
    SUB, SUB, ID_COP2, R, ID_BEQL, ID_BNEL, ID_BLEZL, ID_BGTZL,                          // 16
    ID_DADDIU, ID_DADDIU, ID_LDL, ID_LDR, R, R, R, R,                                    // 24
    ID_LB, ID_LH, ID_LWL, ID_LW, ID_LBU, ID_LHU, ID_LWR, ID_LWU,                         // 32
    ID_SB, ID_SH, ID_SWL, ID_SW, ID_SDL, ID_SDR, ID_SWR, ID_NOP,                         // 40 (47 CACHE)
    ID_LL, ID_LWC1, ID_COP2, R, ID_LLD, ID_LDC1, ID_COP2, ID_LD,                         // 48
    ID_SC, ID_SWC1, ID_COP2, R, ID_SCD, ID_SDC1, ID_COP2, ID_SD,                         // 56
};

// SPECIAL, bits 0-5.
constexpr uint32_t kSpecial[64] = {
    ID_SLL, R, ID_SRL, ID_SRA, ID_SLLV, R, ID_SRLV, ID_SRAV,                             // 0
    ID_JR, ID_JALR, R, R, ID_SYSCALL, ID_BREAK, R, ID_SYNC,                              // 8
    ID_MFHI, ID_MTHI, ID_MFLO, ID_MTLO, ID_DSLLV, R, ID_DSRLV, ID_DSRAV,                 // 16
    ID_MULT, ID_MULTU, ID_DIV, ID_DIVU, ID_DMULT, ID_DMULTU, ID_DDIV, ID_DDIVU,          // 24
    ID_ADDU, ID_ADDU, ID_SUBU, ID_SUBU, ID_AND, ID_OR, ID_XOR, ID_NOR,                   // 32
    R, R, ID_SLT, ID_SLTU, ID_DADDU, ID_DADDU, ID_DSUBU, ID_DSUBU,                       // 40
    ID_TGE, ID_TGEU, ID_TLT, ID_TLTU, ID_TEQ, R, ID_TNE, R,                              // 48
    ID_DSLL, R, ID_DSRL, ID_DSRA, ID_DSLL32, R, ID_DSRL32, ID_DSRA32,                    // 56
};

// REGIMM, bits 16-20.
constexpr uint32_t kRegimm[32] = {
    ID_BLTZ, ID_BGEZ, ID_BLTZL, ID_BGEZL, R, R, R, R,                                    // 0
    ID_TGEI, ID_TGEIU, ID_TLTI, ID_TLTIU, ID_TEQI, R, ID_TNEI, R,                        // 8
    ID_BLTZAL, ID_BGEZAL, ID_BLTZALL, ID_BGEZALL, R, R, R, R,                            // 16
    R, R, R, R, R, R, R, R,                                                              // 24
};

// COP0 with bit 25 (CO) set, bits 0-5: the console ignores the functions
// it does not define, except RFE (16), which it reserves.
constexpr auto kCop0Function = [] {
  std::array<uint32_t, 64> t{};
  t.fill(ID_NOP);
  t[1] = ID_TLBR;
  t[2] = ID_TLBWI;
  t[6] = ID_TLBWR;
  t[8] = ID_TLBP;
  t[16] = R;
  t[24] = ID_ERET;
  return t;
}();

uint32_t cop0_id(uint32_t w) {
  if (w & 0x02000000) return kCop0Function[w & 63];
  switch ((w >> 21) & 31) {
    case 0: return ID_MFC0;
    case 1: return ID_DMFC0;
    case 4: return ID_MTC0;
    case 5: return ID_DMTC0;
    default: return R;
  }
}

// S and D format tables, bits 0-5. Functions 0-15 and the compares 49-63
// run in the order of their identifiers.
static_assert(ID_FLOOR_W_S == ID_ADD_S + 15 && ID_CVT_L_S == ID_CVT_W_S + 1);
static_assert(ID_FLOOR_W_D == ID_ADD_D + 15 && ID_CVT_L_D == ID_CVT_W_D + 1);
static_assert(ID_C_NGT_S == ID_C_UN_S + 14 && ID_C_NGT_D == ID_C_UN_D + 14);
constexpr std::array<uint32_t, 64> format_table(uint32_t add, uint32_t cvt_w, uint32_t c_un,
                                                uint32_t cvt_slot, uint32_t cvt_id) {
  std::array<uint32_t, 64> t{};
  t.fill(ID_FPU_UNIMPLEMENTED);
  for (uint32_t f = 0; f < 16; ++f) t[f] = add + f;
  t[cvt_slot] = cvt_id;
  t[36] = cvt_w;
  t[37] = cvt_w + 1;
  t[48] = ID_C_F;
  for (uint32_t c = 49; c < 64; ++c) t[c] = c_un + (c - 49);
  return t;
}
constexpr auto kS = format_table(ID_ADD_S, ID_CVT_W_S, ID_C_UN_S, 33, ID_CVT_D_S);
constexpr auto kD = format_table(ID_ADD_D, ID_CVT_W_D, ID_C_UN_D, 32, ID_CVT_S_D);

// W and L: CVT.S (32) and CVT.D (33) only.
uint32_t integer_format_id(uint32_t w, uint32_t cvt_s, uint32_t cvt_d) {
  switch (w & 63) {
    case 32: return cvt_s;
    case 33: return cvt_d;
    default: return ID_FPU_UNIMPLEMENTED;
  }
}

uint32_t cop1_id(uint32_t w) {
  static constexpr uint32_t kBc[4] = {ID_BC1F, ID_BC1T, ID_BC1FL, ID_BC1TL};
  switch ((w >> 21) & 31) {
    case 0: return ID_MFC1;
    case 1: return ID_DMFC1;
    case 2: return ID_CFC1;
    case 4: return ID_MTC1;
    case 5: return ID_DMTC1;
    case 6: return ID_CTC1;
    case 8: return kBc[(w >> 16) & 3];
    case 16: return kS[w & 63];
    case 17: return kD[w & 63];
    case 20: return integer_format_id(w, ID_CVT_S_W, ID_CVT_D_W);
    case 21: return integer_format_id(w, ID_CVT_S_L, ID_CVT_D_L);
    default: return ID_RESERVED_COP1;
  }
}

constexpr auto kOps = [] {
  std::array<OpFn, ID_COUNT> t{};
#define TARVANE_PURE_ENTRY(n) t[ID_##n] = pure_##n;
  TARVANE_PURE_OPS(TARVANE_PURE_ENTRY)
#undef TARVANE_PURE_ENTRY
  return t;
}();

}  // namespace

uint32_t pure_instr_id(uint32_t w) {
  switch (w >> 26) {
    case 0: return kSpecial[w & 63];
    case 1: return kRegimm[(w >> 16) & 31];
    case 16: return cop0_id(w);
    case 17: return cop1_id(w);
    default: return kMain[w >> 26];
  }
}

OpFn pure_op(uint32_t id) { return id < ID_COUNT ? kOps[id] : nullptr; }

void pure_execute_word() { kOps[pure_instr_id(r4300.op)](); }
