// The block decoder: turns R4300 instruction words into instruction records
// through one set of tables (main, SPECIAL, REGIMM, COP0 and its function
// table, COP1, BC1 and the S, D, W, L format tables). Every core uses it:
// the pure interpreter decodes each fetched word into its scratch record,
// the cached interpreter and the recompiler decode whole page blocks
// (recompiler/blocks.h).
//
// How a record names its operation
// --------------------------------
// Each decoder routine stores an instruction identifier (InstrId) in the
// record's `id` and sets `op = interp_ops[id]`. Branches and jumps have
// three identifiers each, plain, out-of-page and idle, laid out as
// consecutive values (base, base + 1, base + 2), so a variant is chosen by
// adding an offset. The table interp_ops holds the cached interpreter's
// routine for every identifier; that core fills it (it belongs to no
// decoder table), and the decoder itself never needs to know a routine's
// address. Everything that has to recognise an instruction after decoding
// (record_is_jump, the end conditions of a compile pass, the store-side
// self-modifying-code test) looks at `id`, never at `op`, so it keeps
// working while the trace logger has replaced `op`.
//
// The recompiler keys its generators by identifier as well
// (rc_generators); while it does not exist those entries stay null and the
// recompiler-mode flag is never set.
#pragma once
#include <cstdint>

#include "recompiler/records.h"

// Branch and jump families with three variants each.
#define TARVANE_BRANCH_FAMILIES(X)                                                             \
  X(J) X(JAL) X(BEQ) X(BNE) X(BLEZ) X(BGTZ) X(BEQL) X(BNEL) X(BLEZL) X(BGTZL) X(BLTZ) X(BGEZ) \
  X(BLTZL) X(BGEZL) X(BLTZAL) X(BGEZAL) X(BLTZALL) X(BGEZALL) X(BC1F) X(BC1T) X(BC1FL) X(BC1TL)

// The sixteen FPU compares; C.F is shared by S and D.
#define TARVANE_FPU_COMPARES(X, fmt)                                                          \
  X(C_UN_##fmt) X(C_EQ_##fmt) X(C_UEQ_##fmt) X(C_OLT_##fmt) X(C_ULT_##fmt) X(C_OLE_##fmt)    \
  X(C_ULE_##fmt) X(C_SF_##fmt) X(C_NGLE_##fmt) X(C_SEQ_##fmt) X(C_NGL_##fmt) X(C_LT_##fmt)   \
  X(C_NGE_##fmt) X(C_LE_##fmt) X(C_NGT_##fmt)

#define TARVANE_FPU_ARITH(X, fmt)                                                             \
  X(ADD_##fmt) X(SUB_##fmt) X(MUL_##fmt) X(DIV_##fmt) X(SQRT_##fmt) X(ABS_##fmt) X(MOV_##fmt) \
  X(NEG_##fmt) X(ROUND_L_##fmt) X(TRUNC_L_##fmt) X(CEIL_L_##fmt) X(FLOOR_L_##fmt)            \
  X(ROUND_W_##fmt) X(TRUNC_W_##fmt) X(CEIL_W_##fmt) X(FLOOR_W_##fmt) X(CVT_W_##fmt)          \
  X(CVT_L_##fmt)

// Every other identifier. ADD/ADDU, ADDI/ADDIU, SUB/SUBU, DADD/DADDU,
// DADDI/DADDIU and DSUB/DSUBU share one operation each, named after the
// unsigned twin: no overflow exception exists.
//
// Encodings the console reserves raise an exception: RESERVED the reserved
// instruction exception, COP2 (coprocessor 2 and its loads and stores)
// coprocessor unusable or reserved instruction by Status CU2,
// RESERVED_COP1 a reserved COP1 encoding (coprocessor unusable when CU1
// is clear, else reserved instruction) and FPU_UNIMPLEMENTED an operation
// the FPU does not implement (its unimplemented-operation exception).
#define TARVANE_PLAIN_IDS(X)                                                                   \
  X(NOT_COMPILED) X(NOT_COMPILED_MAPPED) X(END_OF_BLOCK) X(NOP)                                \
  X(RESERVED) X(COP2) X(RESERVED_COP1) X(FPU_UNIMPLEMENTED)                                    \
  X(ADDIU) X(SLTI) X(SLTIU) X(ANDI) X(ORI) X(XORI) X(LUI) X(DADDIU)                            \
  X(LDL) X(LDR) X(LB) X(LH) X(LWL) X(LW) X(LBU) X(LHU) X(LWR) X(LWU)                           \
  X(SB) X(SH) X(SWL) X(SW) X(SDL) X(SDR) X(SWR) X(LL) X(LLD) X(LD) X(SC) X(SCD) X(SD)          \
  X(LWC1) X(LDC1) X(SWC1) X(SDC1)                                                              \
  X(SLL) X(SRL) X(SRA) X(SLLV) X(SRLV) X(SRAV) X(SYSCALL) X(BREAK) X(SYNC)                     \
  X(MFHI) X(MTHI) X(MFLO) X(MTLO) X(DSLLV) X(DSRLV) X(DSRAV)                                   \
  X(MULT) X(MULTU) X(DIV) X(DIVU) X(DMULT) X(DMULTU) X(DDIV) X(DDIVU)                          \
  X(ADDU) X(SUBU) X(AND) X(OR) X(XOR) X(NOR) X(SLT) X(SLTU) X(DADDU) X(DSUBU)                  \
  X(TGE) X(TGEU) X(TLT) X(TLTU) X(TEQ) X(TNE) X(TGEI) X(TGEIU) X(TLTI) X(TLTIU) X(TEQI) X(TNEI) \
  X(DSLL) X(DSRL) X(DSRA) X(DSLL32) X(DSRL32) X(DSRA32)                                        \
  X(MFC0) X(DMFC0) X(MTC0) X(DMTC0) X(TLBR) X(TLBWI) X(TLBWR) X(TLBP) X(ERET)                  \
  X(MFC1) X(DMFC1) X(CFC1) X(MTC1) X(DMTC1) X(CTC1)                                            \
  TARVANE_FPU_ARITH(X, S) X(CVT_D_S) X(C_F) TARVANE_FPU_COMPARES(X, S)                         \
  TARVANE_FPU_ARITH(X, D) X(CVT_S_D) TARVANE_FPU_COMPARES(X, D)                                \
  X(CVT_S_W) X(CVT_D_W) X(CVT_S_L) X(CVT_D_L)

enum InstrId : uint32_t {
#define TARVANE_ID_PLAIN(n) ID_##n,
#define TARVANE_ID_BRANCH(n) ID_##n, ID_##n##_OUT, ID_##n##_IDLE,
  TARVANE_PLAIN_IDS(TARVANE_ID_PLAIN)
  TARVANE_BRANCH_FAMILIES(TARVANE_ID_BRANCH)
  ID_JR,
  ID_JALR,
  ID_COUNT,
#undef TARVANE_ID_PLAIN
#undef TARVANE_ID_BRANCH
  ID_FIRST_JUMP = ID_J,
  ID_LAST_JUMP = ID_JALR,
};

// Offsets of the three variants from a family's base identifier.
enum BranchVariant : uint32_t { VARIANT_PLAIN = 0, VARIANT_OUT_OF_PAGE = 1, VARIANT_IDLE = 2 };

// "ADDIU", "BEQ_OUT", ... for diagnostics and tests.
const char* instr_id_name(uint32_t id);

inline bool is_jump_id(uint32_t id) { return id >= ID_FIRST_JUMP && id <= ID_LAST_JUMP; }

// Operation of each identifier: the cached interpreter's routines (the
// special operations not_compiled_op, end_of_block_op, nop_op, ...
// included). Filled by that core; entries it does not fill stay null.
extern OpFn interp_ops[ID_COUNT];

// Recompiler generators by identifier; null until the recompiler exists.
// Called with cur_record filled in, only when recompiler_mode is set.
using GenFn = void (*)();
extern GenFn rc_generators[ID_COUNT];

// ---- Decoder state (shared with the generators) --------------------------
extern InstrRecord* cur_record;        // record being filled
extern uint32_t cur_word;              // its instruction word
extern const uint32_t* cur_word_ptr;   // that word in the source (null for the pure interpreter)
extern uint32_t delay_slot_is_nop;     // 1 when the word after cur_word is 0
extern PageBlock* cur_block;           // block being compiled (null for the pure interpreter)
extern uint32_t flush_countdown;       // register-cache flushes still due after a delay slot

// Runs the main-table decoder of cur_word into cur_record (cur_record->addr
// must be set). Branch variants are chosen against cur_block.
void decode_current();

// The pure interpreter's entry: decodes `word`, fetched from `addr`, into
// the record r4300.PC points at. No block: branches get plain or idle
// variants only (the idle one is never chosen here because the following
// word is not known).
void decode_fetched(uint32_t word, uint32_t addr);

// True when cur_word is a branch or jump (any variant, JR and JALR
// included; ERET and SYSCALL are not). Decodes it into cur_record without
// generating code.
bool record_is_jump();

// For branch generators: moves to the next word and record, decodes the
// delay slot there (a jump in a delay slot becomes nop_op) and asks for two
// register-cache flushes.
void decode_delay_slot();
