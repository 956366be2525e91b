/*
 * Turns calls such as mov_reg_m32 or jcc_rel8 into x86-64 machine code bytes appended to a
 * growable buffer. The write position, capacities and link list are globals, so just one buffer
 * can be written at a time: emit_attach opens it, the instruction functions append through
 * emit_byte and emit_dword, and emit_detach hands the final sizes back. Instruction functions
 * write prefix, opcode, operand bytes, then immediate, an order the processor requires. Positions
 * are kept as offsets because growth can move the buffer. Forward jumps inside a sequence are
 * patched here, while jumps to R4300 addresses are recorded as links that the block compiler
 * resolves afterwards.
 */
#include "recompiler/x86/emitter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/low_arena.h"

namespace x86 {

// Points at the owner's pointer, not at the bytes, so that growing the buffer also updates the
// owner (a block's code field, for example). Null means nothing is attached.
uint8_t** code_buffer = nullptr;
uint32_t code_pos = 0;
uint32_t code_capacity = 0;
LinkEntry** link_table = nullptr;
int32_t link_count = 0;
uint32_t link_capacity = 0;

[[noreturn]] static void emitter_fault(const char* what) {
  std::fprintf(stderr, "x86 emitter: %s\n", what);
  std::abort();
}

// code_pos must start below the capacity, since emit_byte stores first and checks afterwards.
// links_capacity may be smaller than what the table really holds: hook_compile_begin passes the
// current count, which makes the first new link allocate a larger table.
void emit_attach(uint8_t** buffer, uint32_t pos, uint32_t capacity, LinkEntry** links,
                 int32_t count, uint32_t links_capacity) {
  if (code_buffer) emitter_fault("attached while another buffer is being written");
  code_buffer = buffer;
  code_pos = pos;
  code_capacity = capacity;
  link_table = links;
  link_count = count;
  link_capacity = links_capacity;
}

// The caller must store these values, because both capacities may have grown since emit_attach.
// Clearing code_buffer is what permits the next attach.
void emit_detach(uint32_t* pos, uint32_t* capacity, int32_t* count, uint32_t* links_capacity) {
  *pos = code_pos;
  *capacity = code_capacity;
  *count = link_count;
  *links_capacity = link_capacity;
  code_buffer = nullptr;
  link_table = nullptr;
}

uint8_t* new_code_buffer() { return static_cast<uint8_t*>(exec_alloc(kFirstBufferSize)); }

// Link tables live in the arena's data part with their capacity in front,
// so that freeing needs no size from the caller.
LinkEntry* new_link_table() { return grow_link_table(nullptr, kLinkStep); }

// The tables may move, so the old pointer is dead after this call. A null table yields a fresh
// one.
LinkEntry* grow_link_table(LinkEntry* links, uint32_t capacity) {
  auto* head = static_cast<uint64_t*>(low_arena_alloc(8 + size_t(capacity) * sizeof(LinkEntry)));
  *head = capacity;
  auto* grown = reinterpret_cast<LinkEntry*>(head + 1);
  if (links) {
    // The word just before the first entry is the capacity header. It can exceed the capacity the
    // emitter tracked, so the copy is bounded by the smaller of the old and new sizes.
    const uint64_t old = reinterpret_cast<uint64_t*>(links)[-1];
    std::memcpy(grown, links, std::min<uint64_t>(old, capacity) * sizeof(LinkEntry));
    free_link_table(links);
  }
  return grown;
}

// The capacity has to be the current one, including growth, not the size first allocated.
void free_code_buffer(uint8_t* buffer, uint32_t capacity) {
  if (buffer) exec_free(buffer, capacity);
}

void free_link_table(LinkEntry* links) {
  if (!links) return;
  uint64_t* head = reinterpret_cast<uint64_t*>(links) - 1;
  low_arena_free(head, 8 + size_t(*head) * sizeof(LinkEntry));
}

// The processor sign-extends 32-bit displacements to 64 bits, so only addresses below 2 GB
// survive: 0x80000000 would become 0xFFFFFFFF80000000. The same limit keeps addresses intact as
// immediates of mov_m64_imm32 and alu_m64_imm32.
uint32_t abs32(const void* p) {
  const auto v = reinterpret_cast<uintptr_t>(p);
  if (v >= 0x80000000u) emitter_fault("absolute operand outside the low arena");
  return uint32_t(v);
}

static void grow_buffer() {
  *code_buffer = static_cast<uint8_t*>(
      exec_grow(*code_buffer, code_capacity, code_capacity + kBufferStep));
  code_capacity += kBufferStep;
}

// Growing as soon as the buffer is full keeps code_pos below code_capacity between calls, so the
// next byte has room.
void emit_byte(uint8_t b) {
  (*code_buffer)[code_pos++] = b;
  if (code_pos == code_capacity) grow_buffer();
}

void emit_dword(uint32_t v) {
  // Uses >= to keep that same rule: with capacity 100, position 96 grows first because the write
  // would end exactly at 100, while position 95 ends at 99 and fits.
  if (code_pos + 4 >= code_capacity) grow_buffer();
  std::memcpy(*code_buffer + code_pos, &v, 4);
  code_pos += 4;
}

static void emit_qword(uint64_t v) {
  // Low half first, as x86 is little-endian.
  emit_dword(uint32_t(v));
  emit_dword(uint32_t(v >> 32));
}

// --- operand encodings ---

static void modrm_reg(uint8_t reg, Reg rm) { emit_byte(uint8_t(0xC0 | (reg << 3) | rm)); }

// [disp32] through SIB with no base and no index: long mode reads the plain
// disp32 form as RIP-relative.
static void modrm_abs(uint8_t reg, uint32_t m) {
  // The low bits 100 announce a SIB byte, and 0x25 in it means no index and no base, with a 32-bit
  // displacement following.
  emit_byte(uint8_t(0x04 | (reg << 3)));
  emit_byte(0x25);
  emit_dword(m);
}

// Addresses through a register use all 64 bits of it, so the upper half of base must be valid too.
// ESP as base needs the extra SIB byte 0x24, because its code 4 is the SIB marker.
static void modrm_base(uint8_t reg, Reg base) {
  if (base == EBP) {  // mod 00 with EBP means disp32: use disp8 0
    emit_byte(uint8_t(0x45 | (reg << 3)));
    emit_byte(0);
    return;
  }
  emit_byte(uint8_t((reg << 3) | base));
  if (base == ESP) emit_byte(0x24);
}

// The displacement is 32 bits wide even when small. This form has no special case for EBP, unlike
// the one without displacement.
static void modrm_base_disp(uint8_t reg, Reg base, int32_t d) {
  emit_byte(uint8_t(0x80 | (reg << 3) | base));
  if (base == ESP) emit_byte(0x24);
  emit_dword(uint32_t(d));
}

// scale_bits is the base-2 logarithm of the scale: 2 multiplies the index by 4, 3 by 8. The low
// bits 101 mean no base register, so d serves as the table's absolute address. With index ECX (1)
// and scale_bits 2 the SIB byte is 0x80 | 0x08 | 5 = 0x8D. Code 4 in the index field means no
// index, hence the ESP check.
static void modrm_index_disp(uint8_t reg, Reg index, uint8_t scale_bits, int32_t d) {
  if (index == ESP) emitter_fault("ESP cannot be an index");
  emit_byte(uint8_t(0x04 | (reg << 3)));
  emit_byte(uint8_t((scale_bits << 6) | (index << 3) | 5));
  emit_dword(uint32_t(d));
}

// Without a REX prefix, byte register codes 4 to 7 select AH, CH, DH and BH rather than the low
// bytes of ESP to EDI.
static void check_byte_reg(Reg r) {
  if (r > EBX) emitter_fault("byte register beyond BL");
}

// REX prefix with only W set: 64-bit operand size, still limited to the eight original registers.
// It must come directly before the opcode, so the 64-bit forms emit it and then call their 32-bit
// twin.
constexpr uint8_t kRexW = 0x48;

// --- move ---

void mov_reg_imm32(Reg r, uint32_t imm) {
  emit_byte(uint8_t(0xB8 + r));
  emit_dword(imm);
}

void mov_reg_reg(Reg dst, Reg src) {
  // Nothing is emitted for a move to itself, so this can't be used to clear the upper 32 bits of a
  // register, which a real 32-bit move would do.
  if (dst == src) return;
  emit_byte(0x89);
  modrm_reg(src, dst);
}

void mov_reg_m32(Reg r, uint32_t m) { emit_byte(0x8B); modrm_abs(r, m); }
void mov_m32_reg(uint32_t m, Reg r) { emit_byte(0x89); modrm_abs(r, m); }

void mov_m32_imm32(uint32_t m, uint32_t imm) {
  emit_byte(0xC7);
  modrm_abs(0, m);
  emit_dword(imm);
}

void mov_reg_preg(Reg r, Reg base) { emit_byte(0x8B); modrm_base(r, base); }
void mov_preg_reg(Reg base, Reg r) { emit_byte(0x89); modrm_base(r, base); }
void mov_reg_preg_disp(Reg r, Reg base, int32_t d) { emit_byte(0x8B); modrm_base_disp(r, base, d); }
void mov_preg_disp_reg(Reg base, int32_t d, Reg r) { emit_byte(0x89); modrm_base_disp(r, base, d); }
void mov_reg_index4_disp(Reg r, Reg index, int32_t d) { emit_byte(0x8B); modrm_index_disp(r, index, 2, d); }

void mov_reg_base_index_disp(Reg r, Reg base, Reg index, int32_t d) {
  if (index == ESP) emitter_fault("ESP cannot be an index");
  emit_byte(0x8B);
  // Mod 10 with a SIB byte of scale 1: the address is base + index + d, and EBP is an ordinary
  // base here.
  emit_byte(uint8_t(0x84 | (r << 3)));
  emit_byte(uint8_t((index << 3) | base));
  emit_dword(uint32_t(d));
}

void mov_reg8_m8(Reg r8, uint32_t m) { check_byte_reg(r8); emit_byte(0x8A); modrm_abs(r8, m); }
void mov_m8_reg8(uint32_t m, Reg r8) { check_byte_reg(r8); emit_byte(0x88); modrm_abs(r8, m); }

void mov_preg_disp_reg8(Reg base, int32_t d, Reg r8) {
  check_byte_reg(r8);
  emit_byte(0x88);
  modrm_base_disp(r8, base, d);
}

// The 0x66 prefix selects 16-bit operands; the load leaves the register's upper bits unchanged.
void mov_reg16_m16(Reg r, uint32_t m) { emit_byte(0x66); emit_byte(0x8B); modrm_abs(r, m); }
void mov_m16_reg16(uint32_t m, Reg r) { emit_byte(0x66); emit_byte(0x89); modrm_abs(r, m); }

void mov_preg_disp_reg16(Reg base, int32_t d, Reg r) {
  emit_byte(0x66);
  emit_byte(0x89);
  modrm_base_disp(r, base, d);
}

void mov_preg_disp_imm8(Reg base, int32_t d, uint8_t imm) {
  emit_byte(0xC6);
  modrm_base_disp(0, base, d);
  emit_byte(imm);
}

// --- sign extension ---

void movsx_reg_m8(Reg r, uint32_t m) { emit_byte(0x0F); emit_byte(0xBE); modrm_abs(r, m); }
void movsx_reg_preg_disp8(Reg r, Reg base, int32_t d) { emit_byte(0x0F); emit_byte(0xBE); modrm_base_disp(r, base, d); }
void movsx_reg_m16(Reg r, uint32_t m) { emit_byte(0x0F); emit_byte(0xBF); modrm_abs(r, m); }
void movsx_reg_preg_disp16(Reg r, Reg base, int32_t d) { emit_byte(0x0F); emit_byte(0xBF); modrm_base_disp(r, base, d); }
// Copies EAX's sign into all of EDX, the high half idiv_reg expects.
void cdq() { emit_byte(0x99); }
void movzx_reg_preg_disp8(Reg r, Reg base, int32_t d) { emit_byte(0x0F); emit_byte(0xB6); modrm_base_disp(r, base, d); }
void movzx_reg_preg_disp16(Reg r, Reg base, int32_t d) { emit_byte(0x0F); emit_byte(0xB7); modrm_base_disp(r, base, d); }

// --- arithmetic and logic ---

void alu_reg_imm32(AluOp op, Reg r, uint32_t imm) {
  if (r == EAX) {
    // EAX has a form one byte shorter. AluOp doubles as the opcode's bits 3 to 5 and as the
    // extension in ModRM: CMP, 7 on x86, gives (7 << 3) | 5 = 0x3D.
    emit_byte(uint8_t((op << 3) | 5));
  } else {
    emit_byte(0x81);
    modrm_reg(op, r);
  }
  emit_dword(imm);
}

void cmp_reg_imm8(Reg r, int8_t imm) {
  emit_byte(0x83);
  modrm_reg(CMP, r);
  emit_byte(uint8_t(imm));
}

void alu_reg_reg(AluOp op, Reg dst, Reg src) {
  // This opcode form writes to the r/m operand, so dst goes there and src into the reg field. For
  // CMP the flags reflect dst - src.
  emit_byte(uint8_t((op << 3) | 1));
  modrm_reg(src, dst);
}

void alu_reg_m32(AluOp op, Reg r, uint32_t m) { emit_byte(uint8_t((op << 3) | 3)); modrm_abs(r, m); }
void alu_m32_reg(AluOp op, uint32_t m, Reg r) { emit_byte(uint8_t((op << 3) | 1)); modrm_abs(r, m); }

void alu_m32_imm32(AluOp op, uint32_t m, uint32_t imm) {
  emit_byte(0x81);
  modrm_abs(op, m);
  emit_dword(imm);
}

void cmp_preg_disp8_imm8(Reg base, int32_t d, uint8_t imm) {
  emit_byte(0x80);
  modrm_base_disp(CMP, base, d);
  emit_byte(imm);
}

void test_reg_imm32(Reg r, uint32_t imm) {
  if (r == EAX) {
    emit_byte(0xA9);
  } else {
    emit_byte(0xF7);
    modrm_reg(0, r);
  }
  emit_dword(imm);
}

void test_m32_imm32(uint32_t m, uint32_t imm) {
  emit_byte(0xF7);
  modrm_abs(0, m);
  emit_dword(imm);
}

void xor_reg8_imm8(Reg r8, uint8_t imm) {
  check_byte_reg(r8);
  emit_byte(0x80);
  modrm_reg(XOR, r8);
  emit_byte(imm);
}

void not_reg(Reg r) { emit_byte(0xF7); modrm_reg(2, r); }
void neg_reg(Reg r) { emit_byte(0xF7); modrm_reg(3, r); }
void test_reg_reg(Reg a, Reg b) { emit_byte(0x85); modrm_reg(b, a); }

// --- shifts ---

void shift_reg_imm8(ShiftOp op, Reg r, uint8_t count) {
  emit_byte(0xC1);
  modrm_reg(op, r);
  emit_byte(count);
}

// The processor uses only the low 5 bits of CL, or 6 bits in the 64-bit form, so a count of 32
// leaves a 32-bit register unchanged.
void shift_reg_cl(ShiftOp op, Reg r) { emit_byte(0xD3); modrm_reg(op, r); }

// src supplies the bits shifted into dst and is itself unchanged, which lets a register pair be
// shifted as one value.
static void double_shift(uint8_t opcode, Reg dst, Reg src) {
  emit_byte(0x0F);
  emit_byte(opcode);
  modrm_reg(src, dst);
}

void shld_reg_reg_imm8(Reg dst, Reg src, uint8_t count) { double_shift(0xA4, dst, src); emit_byte(count); }
void shrd_reg_reg_imm8(Reg dst, Reg src, uint8_t count) { double_shift(0xAC, dst, src); emit_byte(count); }
void shld_reg_reg_cl(Reg dst, Reg src) { double_shift(0xA5, dst, src); }
void shrd_reg_reg_cl(Reg dst, Reg src) { double_shift(0xAD, dst, src); }

// --- multiply and divide ---

void mul_reg(Reg r) { emit_byte(0xF7); modrm_reg(4, r); }
void imul_reg(Reg r) { emit_byte(0xF7); modrm_reg(5, r); }
// Divides EDX:EAX, so EDX must be set up beforehand. A zero divisor or a quotient too large for
// EAX raises a processor exception.
void div_reg(Reg r) { emit_byte(0xF7); modrm_reg(6, r); }
void idiv_reg(Reg r) { emit_byte(0xF7); modrm_reg(7, r); }
void mul_m32(uint32_t m) { emit_byte(0xF7); modrm_abs(4, m); }
// Here the reg field is the destination, the reverse of alu_reg_reg.
void imul_reg_reg(Reg dst, Reg src) { emit_byte(0x0F); emit_byte(0xAF); modrm_reg(dst, src); }
void mul_m64(uint32_t m) { emit_byte(0x48); mul_m32(m); }
void imul_m64(uint32_t m) { emit_byte(0x48); emit_byte(0xF7); modrm_abs(5, m); }
void div_reg64(Reg r) { emit_byte(0x48); div_reg(r); }
void idiv_reg64(Reg r) { emit_byte(0x48); idiv_reg(r); }
void cqo() { emit_byte(0x48); emit_byte(0x99); }

// --- control ---

void jcc_rel8(Cond c, int8_t disp) {
  emit_byte(uint8_t(0x70 | c));
  emit_byte(uint8_t(disp));
}

void jmp_rel8(int8_t disp) {
  emit_byte(0xEB);
  emit_byte(uint8_t(disp));
}

// Returns the offset just after the jump, the point x86 measures displacements from. Pass it to
// patch_short once the target position is reached.
uint32_t jcc_short_forward(Cond c) {
  jcc_rel8(c, 0);
  return code_pos;
}

uint32_t jmp_short_forward() {
  jmp_rel8(0);
  return code_pos;
}

uint32_t jcc_near_forward(Cond c) {
  emit_byte(0x0F);
  emit_byte(uint8_t(0x80 | c));
  emit_dword(0);
  return code_pos;
}

uint32_t jmp_near_forward() {
  emit_byte(0xE9);
  emit_dword(0);
  return code_pos;
}

void patch_short(uint32_t after) {
  // A jump ending at offset 12 with its target at 30 gets 18, stored in byte 11. The subtraction
  // is unsigned, so a target before the jump also fails the range test.
  const uint32_t distance = code_pos - after;
  if (distance > 127) emitter_fault("short forward jump out of range");
  (*code_buffer)[after - 1] = uint8_t(distance);
}

void patch_near(uint32_t after) {
  const uint32_t distance = code_pos - after;
  std::memcpy(*code_buffer + after - 4, &distance, 4);
}

// Emits a near jump with an empty displacement and records where that displacement lies.
// resolve_links later fills it in: for code at offset 0x200 and a patch position of 0x101 it
// writes 0x200 - 0x101 - 4 = 0xFB.
void jump_to_r4300(uint32_t target_addr) {
  emit_byte(0xE9);
  if (uint32_t(link_count) == link_capacity) {
    link_capacity += kLinkStep;
    *link_table = grow_link_table(*link_table, link_capacity);
  }
  (*link_table)[link_count++] = LinkEntry{target_addr, code_pos};
  emit_dword(0);
}

void call_reg(Reg r) { emit_byte(0xFF); modrm_reg(2, r); }
void jmp_reg(Reg r) { emit_byte(0xFF); modrm_reg(4, r); }

// An absolute call through RAX reaches routines at any distance from the generated code, beyond
// the 2 GB of a relative call. RAX is overwritten before the routine starts.
void call_routine(const void* routine) {
  mov_reg64_imm64(EAX, reinterpret_cast<uint64_t>(routine));
  call_reg(EAX);
}

void ret() { emit_byte(0xC3); }

// --- pointer-sized forms ---

void mov_reg64_imm64(Reg r, uint64_t imm) {
  emit_byte(kRexW);
  emit_byte(uint8_t(0xB8 + r));
  emit_qword(imm);
}

void mov_reg64_m64(Reg r, uint32_t m) { emit_byte(kRexW); mov_reg_m32(r, m); }
void mov_m64_reg64(uint32_t m, Reg r) { emit_byte(kRexW); mov_m32_reg(m, r); }
// The immediate is sign-extended to 64 bits, so values from 0x80000000 up would set the upper
// half.
void mov_m64_imm32(uint32_t m, uint32_t imm) { emit_byte(kRexW); mov_m32_imm32(m, imm); }
void mov_reg64_preg_disp(Reg r, Reg base, int32_t d) { emit_byte(kRexW); mov_reg_preg_disp(r, base, d); }
void mov_preg_disp_reg64(Reg base, int32_t d, Reg r) { emit_byte(kRexW); mov_preg_disp_reg(base, d, r); }

void mov_reg64_index8_disp(Reg r, Reg index, int32_t d) {
  emit_byte(kRexW);
  emit_byte(0x8B);
  modrm_index_disp(r, index, 3, d);
}

void cmp_reg64_reg64(Reg a, Reg b) { emit_byte(kRexW); alu_reg_reg(CMP, a, b); }
void add_reg64_reg64(Reg dst, Reg src) { emit_byte(kRexW); alu_reg_reg(ADD, dst, src); }

void alu_m64_imm32(AluOp op, uint32_t m, int32_t imm) {
  emit_byte(kRexW);
  alu_m32_imm32(op, m, uint32_t(imm));
}

void add_reg64_imm32(Reg r, int32_t imm) {
  emit_byte(kRexW);
  emit_byte(0x81);
  modrm_reg(ADD, r);
  emit_dword(uint32_t(imm));
}

void sub_reg64_imm32(Reg r, int32_t imm) {
  emit_byte(kRexW);
  emit_byte(0x81);
  modrm_reg(SUB, r);
  emit_dword(uint32_t(imm));
}

void alu_reg64_reg64(AluOp op, Reg dst, Reg src) { emit_byte(kRexW); alu_reg_reg(op, dst, src); }
void cmp_reg64_imm8(Reg r, int8_t imm) { emit_byte(kRexW); cmp_reg_imm8(r, imm); }
void test_reg64_reg64(Reg a, Reg b) { emit_byte(kRexW); test_reg_reg(a, b); }
void neg_reg64(Reg r) { emit_byte(kRexW); neg_reg(r); }
void shift_reg64_imm8(ShiftOp op, Reg r, uint8_t count) { emit_byte(kRexW); shift_reg_imm8(op, r, count); }
void shift_reg64_cl(ShiftOp op, Reg r) { emit_byte(kRexW); shift_reg_cl(op, r); }

// --- x87 ---

static void x87_mem(uint8_t opcode, uint8_t reg, Reg base) {
  emit_byte(opcode);
  modrm_base(reg, base);
}

void fld_preg32(Reg r) { x87_mem(0xD9, 0, r); }
void fld_preg64(Reg r) { x87_mem(0xDD, 0, r); }
void fild_preg32(Reg r) { x87_mem(0xDB, 0, r); }
// The 64-bit integer forms use opcode 0xDF with extensions 5 and 7, away from the 0xDB of the
// 32-bit ones.
void fild_preg64(Reg r) { x87_mem(0xDF, 5, r); }
void fstp_preg32(Reg r) { x87_mem(0xD9, 3, r); }
void fstp_preg64(Reg r) { x87_mem(0xDD, 3, r); }
// Rounds by the control word's current mode, whereas the fisttp forms truncate whatever that mode
// is.
void fistp_preg32(Reg r) { x87_mem(0xDB, 3, r); }
void fistp_preg64(Reg r) { x87_mem(0xDF, 7, r); }
void farith_preg32(FpuOp op, Reg r) { x87_mem(0xD8, op, r); }
void farith_preg64(FpuOp op, Reg r) { x87_mem(0xDC, op, r); }

static void x87_pair(uint8_t a, uint8_t b) {
  emit_byte(a);
  emit_byte(b);
}

void fsqrt() { x87_pair(0xD9, 0xFA); }
void fabs_() { x87_pair(0xD9, 0xE1); }
void fchs() { x87_pair(0xD9, 0xE0); }
// Compares ST0 with ST1, puts the result in the CPU flags and pops ST0. ST1's old value stays on
// the stack. Unlike fucomip, it signals invalid operation for quiet NaNs too.
void fcomip() { x87_pair(0xDF, 0xF1); }
void fucomip() { x87_pair(0xDF, 0xE9); }
// Marks ST0 empty without moving the stack top; fstp_st0 really pops.
void ffree_st0() { x87_pair(0xDD, 0xC0); }
void fldcw_m16(uint32_t m) { emit_byte(0xD9); modrm_abs(5, m); }
void fnstcw_m16(uint32_t m) { emit_byte(0xD9); modrm_abs(7, m); }
void fstp_st0() { x87_pair(0xDD, 0xD8); }
void fisttp_preg32(Reg r) { x87_mem(0xDB, 1, r); }
void fisttp_preg64(Reg r) { x87_mem(0xDD, 1, r); }

}  // namespace x86
