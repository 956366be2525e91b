// x86 instruction emitter: appends encoded instructions to the code buffer
// of the page block being compiled. The generated code keeps the R4300's
// 32-bit arithmetic in the eight legacy registers; it runs in long mode, so
// absolute operands use the SIB no-base form, pointers are moved with the
// 64-bit forms below and routines are called through RAX.
//
// Buffer rules: a byte is stored at code_pos, then code_pos advances; when
// it reaches code_capacity the buffer grows by 1000 bytes (allocate, copy,
// free: its address may change). Before a 32-bit field the buffer grows by
// 1000 when code_pos + 4 >= code_capacity. Nothing inside the buffer is
// addressed absolutely, so the move is harmless.
#pragma once
#include <cstdint>

#include "recompiler/records.h"

namespace x86 {

enum Reg : uint8_t { EAX = 0, ECX = 1, EDX = 2, EBX = 3, ESP = 4, EBP = 5, ESI = 6, EDI = 7 };

// Group-1 operations (the /n field of 81 and 83, and the base opcode of the
// register forms).
enum AluOp : uint8_t { ADD = 0, OR = 1, ADC = 2, SBB = 3, AND = 4, SUB = 5, XOR = 6, CMP = 7 };

enum ShiftOp : uint8_t { SHL = 4, SHR = 5, SAR = 7 };

// Condition codes (the low nibble of 7x and 0F 8x).
enum Cond : uint8_t {
  JB = 0x2, JAE = 0x3, JE = 0x4, JNE = 0x5, JBE = 0x6, JA = 0x7,
  JP = 0xA, JL = 0xC, JGE = 0xD, JLE = 0xE, JG = 0xF,
};

constexpr uint32_t kFirstBufferSize = 5000;
constexpr uint32_t kBufferStep = 1000;
constexpr uint32_t kLinkStep = 1000;

// Emitter state, valid while one block is being compiled or initialised.
extern uint8_t** code_buffer;   // the block's code field (updated on growth)
extern uint32_t code_pos;
extern uint32_t code_capacity;
extern LinkEntry** link_table;  // the block's link table field
extern int32_t link_count;
extern uint32_t link_capacity;

// Points the emitter at a buffer and link table (a compile pass resumes at
// the block's stored position) and stores the state back at the end.
void emit_attach(uint8_t** buffer, uint32_t pos, uint32_t capacity, LinkEntry** links,
                 int32_t count, uint32_t links_capacity);
void emit_detach(uint32_t* pos, uint32_t* capacity, int32_t* count, uint32_t* links_capacity);

// A fresh 5000-byte executable buffer and 1000-entry link table; freeing.
uint8_t* new_code_buffer();
LinkEntry* new_link_table();
void free_code_buffer(uint8_t* buffer, uint32_t capacity);
void free_link_table(LinkEntry* links);
// A table of `capacity` entries holding the entries of `links` (freed).
LinkEntry* grow_link_table(LinkEntry* links, uint32_t capacity);

// Absolute operand of a global that lives in the low arena.
uint32_t abs32(const void* p);

void emit_byte(uint8_t b);
void emit_dword(uint32_t v);

// --- move ---
void mov_reg_imm32(Reg r, uint32_t imm);
void mov_reg_reg(Reg dst, Reg src);  // nothing when dst == src
void mov_reg_m32(Reg r, uint32_t m);
void mov_m32_reg(uint32_t m, Reg r);
void mov_m32_imm32(uint32_t m, uint32_t imm);
void mov_reg_preg(Reg r, Reg base);            // r <- [base]
void mov_preg_reg(Reg base, Reg r);            // [base] <- r
void mov_reg_preg_disp(Reg r, Reg base, int32_t d);
void mov_preg_disp_reg(Reg base, int32_t d, Reg r);
void mov_reg_index4_disp(Reg r, Reg index, int32_t d);  // r <- [index*4 + d]
void mov_reg_base_index_disp(Reg r, Reg base, Reg index, int32_t d);
void mov_reg8_m8(Reg r8, uint32_t m);          // r8: CL or BL (or AL, DL)
void mov_m8_reg8(uint32_t m, Reg r8);
void mov_preg_disp_reg8(Reg base, int32_t d, Reg r8);
void mov_reg16_m16(Reg r, uint32_t m);
void mov_m16_reg16(uint32_t m, Reg r);
void mov_preg_disp_reg16(Reg base, int32_t d, Reg r);
void mov_preg_disp_imm8(Reg base, int32_t d, uint8_t imm);

// --- sign extension ---
void movsx_reg_m8(Reg r, uint32_t m);
void movsx_reg_preg_disp8(Reg r, Reg base, int32_t d);
void movsx_reg_m16(Reg r, uint32_t m);
void movsx_reg_preg_disp16(Reg r, Reg base, int32_t d);
void cdq();
void movzx_reg_preg_disp8(Reg r, Reg base, int32_t d);
void movzx_reg_preg_disp16(Reg r, Reg base, int32_t d);

// --- arithmetic and logic ---
void alu_reg_imm32(AluOp op, Reg r, uint32_t imm);  // EAX takes the short form
void cmp_reg_imm8(Reg r, int8_t imm);
void alu_reg_reg(AluOp op, Reg dst, Reg src);
void alu_reg_m32(AluOp op, Reg r, uint32_t m);      // r <- r op [m]
void alu_m32_reg(AluOp op, uint32_t m, Reg r);      // [m] <- [m] op r
void alu_m32_imm32(AluOp op, uint32_t m, uint32_t imm);
void cmp_preg_disp8_imm8(Reg base, int32_t d, uint8_t imm);  // CMP byte [base+d], imm
void test_reg_imm32(Reg r, uint32_t imm);
void test_m32_imm32(uint32_t m, uint32_t imm);
void xor_reg8_imm8(Reg r8, uint8_t imm);
void not_reg(Reg r);
void neg_reg(Reg r);
void test_reg_reg(Reg a, Reg b);

// --- shifts ---
void shift_reg_imm8(ShiftOp op, Reg r, uint8_t count);
void shift_reg_cl(ShiftOp op, Reg r);
void shld_reg_reg_imm8(Reg dst, Reg src, uint8_t count);
void shrd_reg_reg_imm8(Reg dst, Reg src, uint8_t count);
void shld_reg_reg_cl(Reg dst, Reg src);
void shrd_reg_reg_cl(Reg dst, Reg src);

// --- multiply and divide (EDX:EAX) ---
void mul_reg(Reg r);
void imul_reg(Reg r);
void div_reg(Reg r);
void idiv_reg(Reg r);
void mul_m32(uint32_t m);
void imul_reg_reg(Reg dst, Reg src);  // dst <- low 32 bits of dst * src
// 64-bit forms (RDX:RAX).
void mul_m64(uint32_t m);
void imul_m64(uint32_t m);
void div_reg64(Reg r);
void idiv_reg64(Reg r);
void cqo();

// --- control ---
void jcc_rel8(Cond c, int8_t disp);
void jmp_rel8(int8_t disp);
// Forward jumps: emitted with a zero displacement; the returned position
// (just after the jump) is given to the patch routine once the target is
// reached. A short distance that does not fit stops the program: it is a
// generator fault, never something a game can cause.
uint32_t jcc_short_forward(Cond c);
uint32_t jmp_short_forward();
uint32_t jcc_near_forward(Cond c);
uint32_t jmp_near_forward();
void patch_short(uint32_t after);
void patch_near(uint32_t after);
// JMP rel32 to the code of another record of the block, resolved at the end
// of the compile pass through a link entry.
void jump_to_r4300(uint32_t target_addr);
void call_reg(Reg r);  // CALL r64
void jmp_reg(Reg r);   // JMP r64
// MOV RAX, routine; CALL RAX.
void call_routine(const void* routine);
void ret();

// --- pointer-sized forms (long mode) ---
void mov_reg64_imm64(Reg r, uint64_t imm);
void mov_reg64_m64(Reg r, uint32_t m);
void mov_m64_reg64(uint32_t m, Reg r);
void mov_m64_imm32(uint32_t m, uint32_t imm);  // sign-extended: an arena address
void mov_reg64_preg_disp(Reg r, Reg base, int32_t d);
void mov_preg_disp_reg64(Reg base, int32_t d, Reg r);
void mov_reg64_index8_disp(Reg r, Reg index, int32_t d);  // r <- [index*8 + d]
void cmp_reg64_reg64(Reg a, Reg b);
void add_reg64_reg64(Reg dst, Reg src);
void alu_m64_imm32(AluOp op, uint32_t m, int32_t imm);  // qword [m], sign-extended imm
void add_reg64_imm32(Reg r, int32_t imm);
void sub_reg64_imm32(Reg r, int32_t imm);
void alu_reg64_reg64(AluOp op, Reg dst, Reg src);
void cmp_reg64_imm8(Reg r, int8_t imm);
void test_reg64_reg64(Reg a, Reg b);
void neg_reg64(Reg r);
void shift_reg64_imm8(ShiftOp op, Reg r, uint8_t count);
void shift_reg64_cl(ShiftOp op, Reg r);

// --- x87, memory operands through a base register (RAX in generators) ---
void fld_preg32(Reg r);
void fld_preg64(Reg r);
void fild_preg32(Reg r);
void fild_preg64(Reg r);
void fstp_preg32(Reg r);
void fstp_preg64(Reg r);
void fistp_preg32(Reg r);
void fistp_preg64(Reg r);
enum FpuOp : uint8_t { FADD = 0, FMUL = 1, FSUB = 4, FDIV = 6 };
void farith_preg32(FpuOp op, Reg r);
void farith_preg64(FpuOp op, Reg r);
void fsqrt();
void fabs_();
void fchs();
void fcomip();   // FCOMIP ST, ST(1)
void fucomip();  // FUCOMIP ST, ST(1)
void ffree_st0();
void fldcw_m16(uint32_t m);
void fnstcw_m16(uint32_t m);
void fstp_st0();               // FSTP ST(0): pops the top
void fisttp_preg32(Reg r);     // SSE3: store truncated, whatever the control word
void fisttp_preg64(Reg r);

}  // namespace x86
