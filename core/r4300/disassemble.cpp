// R4300 disassembly for the trace logger.
#include "core/r4300/disassemble.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "core/r4300/pure_interp.h"
#include "core/r4300/state.h"
#include "recompiler/decoder.h"

namespace {

// The index is the 5-bit register number from the instruction word, so the order is fixed: 29 must
// stay sp and 31 must stay ra.
constexpr const char* kGprNames[32] = {
    "r0", "at", "v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2", "t3", "t4", "t5", "t6", "t7",
    "s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "t8", "t9", "k0", "k1", "gp", "sp", "s8", "ra"};

// Numbers without a name of their own hold a c0_N placeholder, which keeps the later names at
// their register number, for example Status at 12 and EPC at 14.
constexpr const char* kCop0Names[32] = {
    "Index",   "Random",   "EntryLo0", "EntryLo1", "Context", "PageMask", "Wired",  "c0_7",
    "BadVAddr", "Count",   "EntryHi",  "Compare",  "Status",  "Cause",    "EPC",    "PRevID",
    "Config",  "LLAddr",   "WatchLo",  "WatchHi",  "XContext", "c0_21",   "c0_22",  "c0_23",
    "c0_24",   "c0_25",    "ECC",      "CacheErr", "TagLo",   "TagHi",    "ErrorEPC", "c0_31"};

// The operand class of each identifier.
DisClass class_of(uint32_t id) {
  // An identifier not listed here falls to DIS_NONE and prints as a bare mnemonic. The trap
  // instructions take that path, and disassembly_values picks them out again by identifier to log
  // their registers.
  switch (id) {
    case ID_LUI: return DIS_R_S;
    case ID_ADDIU: case ID_SLTI: case ID_DADDIU: return DIS_R_R_S;
    case ID_ANDI: case ID_ORI: case ID_XORI: case ID_SLTIU: return DIS_R_R_U;
    case ID_BC1F: case ID_BC1T: case ID_BC1FL: case ID_BC1TL: return DIS_P_FPU;
    case ID_BLEZ: case ID_BGTZ: case ID_BLEZL: case ID_BGTZL: case ID_BLTZ: case ID_BGEZ:
    case ID_BLTZL: case ID_BGEZL: case ID_BLTZAL: case ID_BGEZAL: case ID_BLTZALL:
    case ID_BGEZALL:
      return DIS_R_P;
    case ID_BEQ: case ID_BNE: case ID_BEQL: case ID_BNEL: return DIS_R_R_P;
    case ID_LDL: case ID_LDR: case ID_LB: case ID_LH: case ID_LWL: case ID_LW: case ID_LBU:
    case ID_LHU: case ID_LWR: case ID_LWU: case ID_LL: case ID_LLD: case ID_LD:
      return DIS_LOAD;
    case ID_SB: case ID_SH: case ID_SWL: case ID_SW: case ID_SDL: case ID_SDR: case ID_SWR:
    case ID_SC: case ID_SCD: case ID_SD:
      return DIS_STORE;
    case ID_JR: return DIS_JR;
    case ID_J: case ID_JAL: return DIS_JUMP;
    case ID_MFC0: case ID_DMFC0: return DIS_FROM_C0;
    case ID_MTC0: case ID_DMTC0: return DIS_TO_C0;
    case ID_MFC1: case ID_DMFC1: case ID_CFC1: return DIS_FROM_C1;
    case ID_MTC1: case ID_DMTC1: case ID_CTC1: return DIS_TO_C1;
    case ID_MFHI: case ID_MTHI: case ID_MFLO: case ID_MTLO: return DIS_HILO;
    case ID_MULT: case ID_MULTU: case ID_DIV: case ID_DIVU: case ID_DMULT: case ID_DMULTU:
    // JALR shares this class with mult and div but uses other fields, so both disassemble and
    // disassembly_values test for it inside DIS_R_R.
    case ID_DDIV: case ID_DDIVU: case ID_JALR:
      return DIS_R_R;
    case ID_SLLV: case ID_SRLV: case ID_SRAV: case ID_DSLLV: case ID_DSRLV: case ID_DSRAV:
    case ID_ADDU: case ID_SUBU: case ID_AND: case ID_OR: case ID_XOR: case ID_NOR: case ID_SLT:
    case ID_SLTU: case ID_DADDU: case ID_DSUBU:
      return DIS_R_R_R;
    case ID_SLL: case ID_SRL: case ID_SRA: case ID_DSLL: case ID_DSRL: case ID_DSRA:
    case ID_DSLL32: case ID_DSRL32: case ID_DSRA32:
      return DIS_SHIFT;
    case ID_LWC1: case ID_LDC1: return DIS_FPU_LOAD;
    case ID_SWC1: case ID_SDC1: return DIS_FPU_STORE;
    default: return DIS_NONE;
  }
}

// FPU operations by their identifier ranges.
bool is_fpu_op(uint32_t id) { return id >= ID_ADD_S && id <= ID_CVT_D_L; }
// C_F has to be named apart from the two ranges because one identifier serves both its S and D
// forms.
bool is_fpu_compare(uint32_t id) {
  return id == ID_C_F || (id >= ID_C_UN_S && id <= ID_C_NGT_S) ||
         (id >= ID_C_UN_D && id <= ID_C_NGT_D);
}
// Relies on the four two-operand arithmetic identifiers of each format being consecutive and
// starting at ADD. Another identifier placed inside that window of four would be printed with
// three registers.
bool is_fpu_binary(uint32_t id) {
  for (uint32_t base : {uint32_t(ID_ADD_S), uint32_t(ID_ADD_D)})
    if (id >= base && id < base + 4) return true;
  return false;
}

// FPU operations are settled by range and never reach class_of. What is neither a compare nor
// binary counts as unary, so a new FPU identifier inside the range becomes unary by default.
DisClass word_class(uint32_t id) {
  if (is_fpu_op(id))
    return is_fpu_compare(id) ? DIS_FPU_COMPARE : is_fpu_binary(id) ? DIS_FPU_BINARY : DIS_FPU_UNARY;
  return class_of(id);
}

// Lower-case mnemonics of every identifier, FPU names with dots
// ("CVT_D_S" -> "cvt.d.s"), built once from the identifier names.
using Name = std::array<char, 16>;
// The table is a function-local static, filled on the first call and kept until the program ends,
// so mnemonic_of can hand out pointers into it without copying.
const std::array<Name, ID_COUNT>& mnemonics() {
  static const std::array<Name, ID_COUNT> table = [] {
    std::array<Name, ID_COUNT> t{};
    for (uint32_t id = 0; id < ID_COUNT; ++id) {
      const char* src = instr_id_name(id);
      Name& n = t[id];
      size_t i = 0;
      // Copies at most 15 characters, which leaves the last of the 16 for the terminator; a longer
      // name is cut short.
      for (; src[i] && i + 1 < n.size(); ++i) {
        const char c = src[i];
        // An underscore turns into a dot only for FPU operations; in other identifiers it is kept.
        n[i] = c == '_' && is_fpu_op(id) ? '.' : (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
      }
      n[i] = 0;
    }
    return t;
  }();
  return table;
}

// The mnemonic of a word whose identifier is shared by two instructions.
const char* mnemonic_of(uint32_t word, uint32_t id) {
  // fn has a meaning only for words of the register form. The cases that use it have already been
  // narrowed by the identifier, so they need no check of op.
  const uint32_t op = word >> 26, fn = word & 63;
  switch (id) {
    case ID_NOP: return op == 47 ? "cache" : "undef";  // COP0 functions the console ignores
    case ID_RESERVED: case ID_COP2: case ID_RESERVED_COP1: case ID_FPU_UNIMPLEMENTED:
      return "undef";
    // The decoder gives both instructions one identifier, so the opcode has to decide the name:
    // 23BDFFF0 has opcode 8 and reads addi, 27BDFFF0 has opcode 9 and reads addiu.
    case ID_ADDIU: return op == 8 ? "addi" : "addiu";
    case ID_DADDIU: return op == 24 ? "daddi" : "daddiu";
    case ID_ADDU: return fn == 32 ? "add" : "addu";
    case ID_SUBU: return fn == 34 ? "sub" : "subu";
    case ID_DADDU: return fn == 44 ? "dadd" : "daddu";
    case ID_DSUBU: return fn == 46 ? "dsub" : "dsubu";
    // The format field tells the two apart: 17 is double, and any other value reads as single.
    case ID_C_F: return ((word >> 21) & 31) == 17 ? "c.f.d" : "c.f.s";
    default: return mnemonics()[id].data();
  }
}

// FPU arithmetic words reuse these fields: rs_of yields the format, rt_of the second source, rd_of
// the first source and sa_of the destination.
inline unsigned rs_of(uint32_t w) { return (w >> 21) & 31; }
inline unsigned rt_of(uint32_t w) { return (w >> 16) & 31; }
inline unsigned rd_of(uint32_t w) { return (w >> 11) & 31; }
inline unsigned sa_of(uint32_t w) { return (w >> 6) & 31; }
inline uint16_t imm_of(uint32_t w) { return uint16_t(w & 0xFFFF); }

// Shifts by register take (rd, rt, rs); the other three-register forms (rd, rs, rt).
bool is_variable_shift(uint32_t id) {
  return id == ID_SLLV || id == ID_SRLV || id == ID_SRAV || id == ID_DSLLV || id == ID_DSRLV ||
         id == ID_DSRAV;
}

// Adds the sign-extended offset to the low word of the base, wrapping at 32 bits, as
// Cop1Ops::address_of does. With a base of 80001000, the offset fff0 gives 80000ff0. The result is
// right only while the base register still has its value from before the instruction.
uint32_t effective_address(uint32_t w) {
  return uint32_t(r4300.gpr[rs_of(w)]) + uint32_t(int32_t(int16_t(imm_of(w))));
}

// The FPU value kind of an operation's source format (bits 21-25).
DisValue::Kind fpu_kind(uint32_t w) {
  switch (rs_of(w)) {
    case 17: return DisValue::FPR_DOUBLE;
    case 20: return DisValue::FPR_WORD;
    case 21: return DisValue::FPR_LONG;
    default: return DisValue::FPR_SINGLE;
  }
}

// Skips r0 and a register already listed, so "addu v0, a0, a0" logs a0 once. None of the add
// helpers checks for room: each case of disassembly_values adds at most two entries to the four
// slots, and a new case must stay within four.
void add_gpr(DisValues& out, unsigned r) {
  if (r == 0) return;
  for (size_t i = 0; i < out.n; ++i)
    if (out.v[i].kind == DisValue::GPR && out.v[i].reg == r) return;
  out.v[out.n++] = {DisValue::GPR, uint8_t(r), uint64_t(r4300.gpr[r])};
}
// Stores raw bits without converting them: four bytes for the 32-bit kinds, with the upper half
// zero, and eight for the others. A repeat is dropped only if both the kind and the register
// match.
void add_fpr(DisValues& out, DisValue::Kind kind, unsigned r) {
  for (size_t i = 0; i < out.n; ++i)
    if (out.v[i].kind == kind && out.v[i].reg == r) return;
  uint64_t bits = 0;
  if (kind == DisValue::FPR_SINGLE || kind == DisValue::FPR_WORD) {
    uint32_t b;
    std::memcpy(&b, r4300.fpr_s[r], 4);
    bits = b;
  } else {
    std::memcpy(&bits, r4300.fpr_d[r], 8);
  }
  out.v[out.n++] = {kind, uint8_t(r), bits};
}
void add_address(DisValues& out, uint32_t a) { out.v[out.n++] = {DisValue::ADDRESS, 0, a}; }

// This test and the next one rely on the trap identifiers forming two unbroken ranges, TGE to TNE
// and TGEI to TNEI.
bool is_trap_register(uint32_t id) { return id >= ID_TGE && id <= ID_TNE; }
bool is_trap_immediate(uint32_t id) { return id >= ID_TGEI && id <= ID_TNEI; }
// Tells which moves, loads and stores work on 64 bits; the callers treat the rest of their class
// as single.
bool is_double_move(uint32_t id) {
  return id == ID_DMFC1 || id == ID_DMTC1 || id == ID_LDC1 || id == ID_SDC1;
}

}  // namespace

// The mask keeps the index inside the table for any argument, so 33 reads as register 1.
const char* gpr_name(unsigned r) { return kGprNames[r & 31]; }
const char* cop0_name(unsigned r) { return kCop0Names[r & 31]; }

// Both disassemble and disassembly_values get their class here, so the text and the logged values
// cannot disagree about the operand layout. The mnemonic is a literal or points into the static
// table, so it stays valid after the return.
Disassembly disassemble_class(uint32_t word) {
  if (word == 0) return {"nop", DIS_NONE};  // sll r0, r0, 0
  const uint32_t id = pure_instr_id(word);
  const char* m = mnemonic_of(word, id);
  // The text decides, not the identifier: whatever mnemonic_of calls undef gets no operands.
  return {m, std::strcmp(m, "undef") == 0 ? DIS_NONE : word_class(id)};
}

std::string disassemble(uint32_t w, uint32_t addr) {
  const Disassembly d = disassemble_class(w);
  // The class alone does not settle the field order in DIS_HILO, DIS_R_R and DIS_R_R_R, so the
  // identifier is needed as well.
  const uint32_t id = pure_instr_id(w);
  char buf[64];
  const char* rs = gpr_name(rs_of(w));
  const char* rt = gpr_name(rt_of(w));
  const char* rd = gpr_name(rd_of(w));
  const unsigned imm = imm_of(w);
  // The offset counts words from the delay slot: at 80001000 the immediate ffff gives 80001004 -
  // 4, a branch to itself.
  const uint32_t branch = addr + 4 + uint32_t(int32_t(int16_t(imm)) * 4);
  // The 26-bit field replaces all but the top four address bits: 0C000400 at 80001000 jumps to
  // 80001000.
  const uint32_t jump = (addr & 0xF0000000) | ((w & 0x3FFFFFF) << 2);
  switch (d.cls) {
    // Returns at once because buf has not been written on this path; every other class fills it
    // before the final return.
    case DIS_NONE: return d.mnemonic;
    case DIS_R_S: std::snprintf(buf, sizeof buf, "%s %s, +%04x", d.mnemonic, rt, imm); break;
    // The immediate is printed as its raw 16 bits, so the plus sign marks a signed operand and not
    // a positive one: +fff0 stands for -16.
    case DIS_R_R_S:
      std::snprintf(buf, sizeof buf, "%s %s, %s, +%04x", d.mnemonic, rt, rs, imm);
      break;
    case DIS_R_R_U:
      std::snprintf(buf, sizeof buf, "%s %s, %s, %04x", d.mnemonic, rt, rs, imm);
      break;
    case DIS_P_FPU: std::snprintf(buf, sizeof buf, "%s %08x", d.mnemonic, branch); break;
    case DIS_R_P: std::snprintf(buf, sizeof buf, "%s %s, %08x", d.mnemonic, rs, branch); break;
    case DIS_R_R_P:
      std::snprintf(buf, sizeof buf, "%s %s, %s, %08x", d.mnemonic, rs, rt, branch);
      break;
    case DIS_LOAD: case DIS_STORE:
      // For example, 8FA20010 becomes "lw v0, +0010(sp)".
      std::snprintf(buf, sizeof buf, "%s %s, +%04x(%s)", d.mnemonic, rt, imm, rs);
      break;
    case DIS_JR: std::snprintf(buf, sizeof buf, "%s %s", d.mnemonic, rs); break;
    case DIS_JUMP: std::snprintf(buf, sizeof buf, "%s %08x", d.mnemonic, jump); break;
    case DIS_FROM_C0: case DIS_TO_C0:
      std::snprintf(buf, sizeof buf, "%s %s, %s", d.mnemonic, rt, cop0_name(rd_of(w)));
      break;
    case DIS_FROM_C1: case DIS_TO_C1:
      std::snprintf(buf, sizeof buf, "%s %s, f%02u", d.mnemonic, rt, rd_of(w));
      break;
    case DIS_HILO:
      // The moves to HI and LO name their source in rs, the moves from them their destination in
      // rd.
      std::snprintf(buf, sizeof buf, "%s %s", d.mnemonic,
                    id == ID_MTHI || id == ID_MTLO ? rs : rd);
      break;
    case DIS_R_R:
      // JALR shows the link register and then the target; the multiplies and divides show their
      // two sources.
      if (id == ID_JALR)
        std::snprintf(buf, sizeof buf, "%s %s, %s", d.mnemonic, rd, rs);
      else
        std::snprintf(buf, sizeof buf, "%s %s, %s", d.mnemonic, rs, rt);
      break;
    case DIS_R_R_R:
      // In a shift by register, rt is the value shifted and rs the amount, hence the swapped
      // order.
      if (is_variable_shift(id))
        std::snprintf(buf, sizeof buf, "%s %s, %s, %s", d.mnemonic, rd, rt, rs);
      else
        std::snprintf(buf, sizeof buf, "%s %s, %s, %s", d.mnemonic, rd, rs, rt);
      break;
    case DIS_SHIFT:
      // The amount is the raw 5-bit field, so a dsll32 that shifts by 36 prints 04.
      std::snprintf(buf, sizeof buf, "%s %s, %s, %02u", d.mnemonic, rd, rt, sa_of(w));
      break;
    case DIS_FPU_LOAD: case DIS_FPU_STORE:
      std::snprintf(buf, sizeof buf, "%s f%02u, +%04x(%s)", d.mnemonic, rt_of(w), imm, rs);
      break;
    case DIS_FPU_UNARY:
      std::snprintf(buf, sizeof buf, "%s f%02u, f%02u", d.mnemonic, sa_of(w), rd_of(w));
      break;
    case DIS_FPU_COMPARE:
      std::snprintf(buf, sizeof buf, "%s f%02u, f%02u", d.mnemonic, rd_of(w), rt_of(w));
      break;
    case DIS_FPU_BINARY:
      // The destination comes first: 46062082 becomes "mul.s f02, f04, f06".
      std::snprintf(buf, sizeof buf, "%s f%02u, f%02u, f%02u", d.mnemonic, sa_of(w), rd_of(w),
                    rt_of(w));
      break;
  }
  return buf;
}

DisValues disassembly_values(uint32_t w) {
  DisValues out;
  const uint32_t id = pure_instr_id(w);
  const DisClass cls = disassemble_class(w).cls;
  switch (cls) {
    case DIS_NONE:
      if (is_trap_register(id)) {
        add_gpr(out, rs_of(w));
        add_gpr(out, rt_of(w));
      } else if (is_trap_immediate(id)) {
        add_gpr(out, rs_of(w));
      }
      break;
    // These read no general or FPU data register, so nothing is logged for them.
    case DIS_R_S: case DIS_P_FPU: case DIS_JUMP: case DIS_FROM_C0: break;
    case DIS_R_R_S: case DIS_R_R_U: case DIS_R_P: case DIS_JR: add_gpr(out, rs_of(w)); break;
    case DIS_R_R_P: case DIS_R_R_R:
      add_gpr(out, rs_of(w));
      add_gpr(out, rt_of(w));
      break;
    case DIS_R_R:
      add_gpr(out, rs_of(w));
      if (id != ID_JALR) add_gpr(out, rt_of(w));
      break;
    // The base register is not listed on its own, as its value is already part of the address.
    case DIS_LOAD: case DIS_FPU_LOAD: add_address(out, effective_address(w)); break;
    case DIS_STORE:
      add_gpr(out, rt_of(w));
      add_address(out, effective_address(w));
      break;
    case DIS_FPU_STORE:
      add_fpr(out, is_double_move(id) ? DisValue::FPR_DOUBLE : DisValue::FPR_SINGLE, rt_of(w));
      add_address(out, effective_address(w));
      break;
    case DIS_TO_C0: case DIS_TO_C1: case DIS_SHIFT: add_gpr(out, rt_of(w)); break;
    case DIS_FROM_C1:
      // CFC1 reads a control register, so there is no FPU data register to log.
      if (id != ID_CFC1)
        add_fpr(out, is_double_move(id) ? DisValue::FPR_DOUBLE : DisValue::FPR_SINGLE, rd_of(w));
      break;
    case DIS_HILO:
      if (id == ID_MTHI || id == ID_MTLO) add_gpr(out, rs_of(w));
      break;
    // The kind follows the source format and not the result, so cvt.d.w logs its operand as a
    // word.
    case DIS_FPU_UNARY: add_fpr(out, fpu_kind(w), rd_of(w)); break;
    case DIS_FPU_COMPARE: case DIS_FPU_BINARY:
      add_fpr(out, fpu_kind(w), rd_of(w));
      add_fpr(out, fpu_kind(w), rt_of(w));
      break;
  }
  return out;
}

void append_values_text(std::string& out, const DisValues& values) {
  // The longest case is a sign, 309 digits, the point and six decimals, 317 characters, plus four
  // for "fNN=".
  char buf[400];  // "%f" of a double may need over 300 characters
  for (size_t i = 0; i < values.n; ++i) {
    const DisValue& v = values.v[i];
    if (i) out += ',';
    switch (v.kind) {
      case DisValue::GPR:
        // Only the low word is shown: FFFFFFFF80001000 prints as 80001000.
        std::snprintf(buf, sizeof buf, "%s=%08x", gpr_name(v.reg), uint32_t(v.bits));
        break;
      case DisValue::ADDRESS: std::snprintf(buf, sizeof buf, "@=%08x", uint32_t(v.bits)); break;
      case DisValue::FPR_SINGLE: {
        float f;
        const uint32_t b = uint32_t(v.bits);
        // Copying the bits reinterprets them, where a cast would convert the number: 3FC00000
        // prints as 1.500000.
        std::memcpy(&f, &b, 4);
        std::snprintf(buf, sizeof buf, "f%02u=%f", v.reg, double(f));
        break;
      }
      case DisValue::FPR_DOUBLE: {
        double d;
        std::memcpy(&d, &v.bits, 8);
        std::snprintf(buf, sizeof buf, "f%02u=%f", v.reg, d);
        break;
      }
      case DisValue::FPR_WORD:
        // The step through int32_t restores the sign: FFFFFFFF prints as -1.000000, not
        // 4294967295.000000.
        std::snprintf(buf, sizeof buf, "f%02u=%f", v.reg, double(int32_t(uint32_t(v.bits))));
        break;
      case DisValue::FPR_LONG:
        // A double holds integers exactly only up to 2^53, so a larger long may print rounded.
        std::snprintf(buf, sizeof buf, "f%02u=%f", v.reg, double(int64_t(v.bits)));
        break;
    }
    out += buf;
  }
}
