// Instruction words for unit tests (only the forms the tests need).
#pragma once
#include <cstdint>

namespace mips {
// Packs MIPS instruction words at compile time by shifting fields into place. The named helpers
// take operands roughly in assembler order and hand them on in field order to one of three
// packers, for immediate, register and jump layouts; the coprocessor 0 moves shift their own
// fields. Only immediates and jump targets are cut to their width, so a register number above 31
// would spill into the neighbouring field.
constexpr uint32_t i_form(uint32_t op, uint32_t rs, uint32_t rt, int32_t imm) {
  return (op << 26) | (rs << 21) | (rt << 16) | (uint32_t(imm) & 0xFFFF);
}
constexpr uint32_t r_form(uint32_t rs, uint32_t rt, uint32_t rd, uint32_t sa, uint32_t funct) {
  return (rs << 21) | (rt << 16) | (rd << 11) | (sa << 6) | funct;
}
// Takes a byte address and stores its word index. The top four address bits are lost, since the
// processor takes them from the delay slot's address: 0xB00000FC is stored as 0x3F.
constexpr uint32_t j_form(uint32_t op, uint32_t target) { return (op << 26) | ((target >> 2) & 0x3FFFFFF); }

constexpr uint32_t nop = 0;
constexpr uint32_t addiu(uint32_t rt, uint32_t rs, int32_t imm) { return i_form(9, rs, rt, imm); }
constexpr uint32_t addi(uint32_t rt, uint32_t rs, int32_t imm) { return i_form(8, rs, rt, imm); }
constexpr uint32_t ori(uint32_t rt, uint32_t rs, int32_t imm) { return i_form(13, rs, rt, imm); }
constexpr uint32_t lui(uint32_t rt, int32_t imm) { return i_form(15, 0, rt, imm); }
constexpr uint32_t lw(uint32_t rt, int32_t off, uint32_t base) { return i_form(35, base, rt, off); }
constexpr uint32_t lwr(uint32_t rt, int32_t off, uint32_t base) { return i_form(38, base, rt, off); }
constexpr uint32_t sw(uint32_t rt, int32_t off, uint32_t base) { return i_form(43, base, rt, off); }
constexpr uint32_t sc(uint32_t rt, int32_t off, uint32_t base) { return i_form(56, base, rt, off); }
// Branch offsets count words from the delay slot, so -1 branches to the branch itself and 1 lands
// just past the slot.
constexpr uint32_t beq(uint32_t rs, uint32_t rt, int32_t off) { return i_form(4, rs, rt, off); }
constexpr uint32_t bne(uint32_t rs, uint32_t rt, int32_t off) { return i_form(5, rs, rt, off); }
constexpr uint32_t beql(uint32_t rs, uint32_t rt, int32_t off) { return i_form(20, rs, rt, off); }
// Opcode 1 picks its operation by the rt field, so 16 here is a selector and not a register.
constexpr uint32_t bltzal(uint32_t rs, int32_t off) { return i_form(1, rs, 16, off); }
constexpr uint32_t j(uint32_t target) { return j_form(2, target); }
constexpr uint32_t jal(uint32_t target) { return j_form(3, target); }
constexpr uint32_t jr(uint32_t rs) { return r_form(rs, 0, 0, 0, 8); }
constexpr uint32_t jalr(uint32_t rd, uint32_t rs) { return r_form(rs, 0, rd, 0, 9); }
constexpr uint32_t add(uint32_t rd, uint32_t rs, uint32_t rt) { return r_form(rs, rt, rd, 0, 32); }
constexpr uint32_t addu(uint32_t rd, uint32_t rs, uint32_t rt) { return r_form(rs, rt, rd, 0, 33); }
constexpr uint32_t divs(uint32_t rs, uint32_t rt) { return r_form(rs, rt, 0, 0, 26); }
constexpr uint32_t teq(uint32_t rs, uint32_t rt) { return r_form(rs, rt, 0, 0, 52); }
constexpr uint32_t syscall_word = 12;
constexpr uint32_t eret = 0x42000018;
constexpr uint32_t mfc0(uint32_t rt, uint32_t rd) { return (16u << 26) | (rt << 16) | (rd << 11); }
constexpr uint32_t mtc0(uint32_t rt, uint32_t rd) { return (16u << 26) | (4u << 21) | (rt << 16) | (rd << 11); }
}  // namespace mips
