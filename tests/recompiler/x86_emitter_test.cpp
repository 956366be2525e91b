// The emitter's forms are checked by running what they emit: each test
// builds a small function in an executable buffer and calls it.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "code_fixture.h"
#include "platform/low_arena.h"
#include "recompiler/x86/emitter.h"

using namespace x86;

namespace {

// Data the generated code addresses absolutely: it lives in the low arena.
struct Data {
  // Generated code reads and writes these fields while it runs, so a test may fill inputs after
  // emitting an instruction but must do so before the call. The object is shared by the whole
  // program: results of an earlier test stay in it until they are overwritten.
  uint32_t in[16];
  uint32_t out[16];
  uint64_t q[8];
  double d[8];
  float f[4];
  uint16_t cw[2];
};

Data* data() {
  // The function-local static runs the lambda once, on the first call from whichever test comes
  // first, and the arena is set up before the object is allocated in it. Any test may therefore
  // run alone or in any order.
  static Data* d = [] {
    low_arena_init();
    return low_arena_new<Data>();
  }();
  return d;
}

// Absolute operands in the emitted code hold 32 bits, which is why the tests pass pointers into
// the low-arena object here. The indexed forms use the same value as a signed displacement, which
// the CPU sign-extends in 64-bit mode, so such an address has to lie below 0x80000000.
uint32_t at(const void* p) { return abs32(p); }

using Function = EmittedFunction;

// ESP is left out because the tests overwrite these registers freely and the running function
// still needs its stack. With seven entries, the offsets modulo 7 that the tests use pick
// different registers within one round, so no operand overwrites another.
const Reg kRegs[] = {EAX, ECX, EDX, EBX, EBP, ESI, EDI};
// The values sit on the edges where carry, borrow and signed against unsigned order differ, and
// the last two have four different bytes, so a misplaced byte shows.
const uint32_t kValues[] = {0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x12345678, 0xDEADBEEF};

}  // namespace

TEST(X86Emitter, BufferGrowsInThousandByteStepsAndKeepsItsContents) {
  // Called for its side effect: the arena must be set up before the buffer and the link table are
  // requested, and this test may be the first to run.
  data();
  uint8_t* buffer = new_code_buffer();
  LinkEntry* links = new_link_table();
  // Exactly one free byte: the opcode fills it, the buffer grows once and
  // the immediate lands intact after it.
  std::memset(buffer, 0x90, kFirstBufferSize);
  // The emitter starts at the last byte of the buffer. It is given the address of the pointer, so
  // when growth moves the block, the local variable follows and the checks below read the new
  // block.
  emit_attach(&buffer, kFirstBufferSize - 1, kFirstBufferSize, &links, 0, kLinkStep);
  mov_reg_imm32(EAX, 0x11223344);
  EXPECT_EQ(code_capacity, kFirstBufferSize + kBufferStep);
  // The instruction is five bytes long: the opcode lands at kFirstBufferSize - 1 and the four
  // immediate bytes after it, low byte first, which ends at kFirstBufferSize + 4.
  EXPECT_EQ(code_pos, kFirstBufferSize + 4);
  const uint8_t expected[] = {0xB8, 0x44, 0x33, 0x22, 0x11};
  EXPECT_EQ(0, std::memcmp(buffer + kFirstBufferSize - 1, expected, 5));
  EXPECT_EQ(buffer[0], 0x90);
  EXPECT_EQ(buffer[kFirstBufferSize - 2], 0x90);

  // A MOV between a register and itself emits nothing.
  const uint32_t before = code_pos;
  for (Reg r : kRegs) mov_reg_reg(r, r);
  EXPECT_EQ(code_pos, before);

  // Many thousands of bytes: capacity always a 1000-byte step past the
  // first buffer and never full.
  while (code_pos < 40000) {
    emit_byte(0x90);
    ASSERT_LT(code_pos, code_capacity);
    ASSERT_EQ((code_capacity - kFirstBufferSize) % kBufferStep, 0u);
  }
  // The loop stops at position 40000. A capacity of 40000 would be full at that point, which the
  // loop's check forbids, so the step to 41000 must already have been taken.
  EXPECT_EQ(code_capacity, 41000u);
  uint32_t pos, capacity, links_capacity;
  int32_t count;
  // Detaching hands back the final capacity, and the buffer is freed with that value because it
  // has grown since it was attached.
  emit_detach(&pos, &capacity, &count, &links_capacity);
  free_code_buffer(buffer, capacity);
  free_link_table(links);
}

TEST(X86Emitter, CodeRunsAfterTheBufferMovedManyTimes) {
  Function fn;
  mov_reg_imm32(EAX, 5);
  // The filler is one-byte NOPs, enough to force many growth steps between the two instructions
  // that matter. The result 5 + 37 = 42 needs the code from before and after the moves to be in
  // one piece.
  for (int i = 0; i < 30000; ++i) emit_byte(0x90);
  alu_reg_imm32(ADD, EAX, 37);
  EXPECT_EQ(fn.call(), 42u);
}

TEST(X86Emitter, InBlockJumpsGoThroughLinkEntries) {
  Function fn;
  mov_reg_imm32(EAX, 1);
  for (int i = 0; i < 1500; ++i) jump_to_r4300(0x80001000 + 4 * i);  // table growth
  EXPECT_EQ(link_count, 1500);
  // 1500 entries do not fit in one step of the table, and the second step is enough, so the
  // capacity must be exactly two steps.
  EXPECT_EQ(link_capacity, 2 * kLinkStep);
  for (int i = 0; i < 1500; ++i) {
    ASSERT_EQ(link_table[0][i].target_addr, 0x80001000u + 4 * i);
    // patch_pos addresses the four displacement bytes, so the E9 opcode of the near jump is the
    // byte just before it.
    ASSERT_EQ((*code_buffer)[link_table[0][i].patch_pos - 1], 0xE9);
  }
  mov_reg_imm32(EAX, 2);
  const uint32_t target = code_pos;
  mov_reg_imm32(EAX, 3);
  // Resolve the first entry to the target; the others are never reached.
  const uint32_t patch = link_table[0][0].patch_pos;
  // A near jump counts from the end of its displacement, four bytes after the patch position. With
  // the patch at 6 and the target at 7510, the displacement is 7500. The jump passes over the load
  // of 2 as well, so 3 can only come from the target.
  const uint32_t rel = target - (patch + 4);
  std::memcpy(*code_buffer + patch, &rel, 4);
  EXPECT_EQ(fn.call(), 3u);
}

// ADD/ADC and SUB/SBB as the generators pair them for 64-bit values, and
// every other group-1 operation, on every register pair.
TEST(X86Emitter, ArithmeticAndLogicOnEveryRegister) {
  Data& d = *data();
  for (uint32_t a : kValues) {
    for (uint32_t b : kValues) {
      for (size_t i = 0; i < std::size(kRegs); ++i) {
        // Offsets 0, 1, 3 and 5 modulo 7 differ, so the four registers of the 64-bit pairs stay
        // distinct while the loop takes each register through each role.
        const Reg dst = kRegs[i], src = kRegs[(i + 3) % std::size(kRegs)];
        const Reg hi = kRegs[(i + 1) % std::size(kRegs)], hi2 = kRegs[(i + 5) % std::size(kRegs)];
        Function fn;
        // Counts the results in the order they are emitted. The expected array below has the same
        // order, so a new operation has to be added at the same place in both.
        int slot = 0;
        for (AluOp op : {OR, AND, XOR}) {
          mov_reg_imm32(dst, a);
          mov_reg_imm32(src, b);
          alu_reg_reg(op, dst, src);
          mov_m32_reg(at(&d.out[slot++]), dst);
          mov_reg_imm32(dst, a);
          alu_reg_imm32(op, dst, b);
          mov_m32_reg(at(&d.out[slot++]), dst);
        }
        // 64-bit (a:b) + (b:a) and (a:b) - (b:a), low half first.
        for (bool add : {true, false}) {
          mov_reg_imm32(dst, b);
          mov_reg_imm32(hi, a);
          mov_reg_imm32(src, a);
          mov_reg_imm32(hi2, b);
          // The low halves go first because their carry or borrow feeds the ADC or SBB that
          // follows directly. For a=1, b=0xFFFFFFFF the low sum is 0 with a carry, and the high
          // sum is 1 + 0xFFFFFFFF + 1, which wraps to 1.
          alu_reg_reg(add ? ADD : SUB, dst, src);
          alu_reg_reg(add ? ADC : SBB, hi, hi2);
          mov_m32_reg(at(&d.out[slot++]), dst);
          mov_m32_reg(at(&d.out[slot++]), hi);
        }
        mov_reg_imm32(dst, a);
        alu_reg_imm32(SUB, dst, b);
        mov_m32_reg(at(&d.out[slot++]), dst);
        mov_reg_imm32(dst, a);
        not_reg(dst);
        mov_m32_reg(at(&d.out[slot++]), dst);
        fn.call();
        const uint64_t x = (uint64_t(a) << 32) | b, y = (uint64_t(b) << 32) | a;
        const uint32_t want[] = {a | b, a | b, a & b, a & b, a ^ b, a ^ b,
                                 uint32_t(x + y), uint32_t((x + y) >> 32),
                                 uint32_t(x - y), uint32_t((x - y) >> 32), a - b, ~a};
        for (size_t k = 0; k < std::size(want); ++k)
          ASSERT_EQ(d.out[k], want[k]) << "a=" << a << " b=" << b << " reg " << int(dst) << " item " << k;
      }
    }
  }
}

struct CondCase {
  Cond c;
  // The C++ model of the condition after comparing a with b. The above and below conditions use
  // the unsigned values, the less and greater ones convert to signed first.
  bool (*taken)(uint32_t a, uint32_t b);
};

const CondCase kConds[] = {
    {JE, [](uint32_t a, uint32_t b) { return a == b; }},
    {JNE, [](uint32_t a, uint32_t b) { return a != b; }},
    {JA, [](uint32_t a, uint32_t b) { return a > b; }},
    {JAE, [](uint32_t a, uint32_t b) { return a >= b; }},
    {JB, [](uint32_t a, uint32_t b) { return a < b; }},
    {JBE, [](uint32_t a, uint32_t b) { return a <= b; }},
    {JL, [](uint32_t a, uint32_t b) { return int32_t(a) < int32_t(b); }},
    {JLE, [](uint32_t a, uint32_t b) { return int32_t(a) <= int32_t(b); }},
    {JG, [](uint32_t a, uint32_t b) { return int32_t(a) > int32_t(b); }},
    {JGE, [](uint32_t a, uint32_t b) { return int32_t(a) >= int32_t(b); }},
};

// Every comparison form with every condition, short and near jumps.
TEST(X86Emitter, ComparisonsAndForwardJumps) {
  Data& d = *data();
  // The near form uses the register compare again and differs in the jump encoding; the other
  // forms use the short jump.
  enum Form { kRegReg, kRegImm, kRegMem, kMemImm, kRegImm8, kNear, kReg64 };
  for (uint32_t a : kValues) {
    for (uint32_t b : kValues) {
      for (const CondCase& cc : kConds) {
        for (Form form : {kRegReg, kRegImm, kRegMem, kMemImm, kRegImm8, kNear, kReg64}) {
          // The byte form sign-extends its immediate, so the expectation must use the extended
          // value: 0x12345678 becomes 0x78, and 0xDEADBEEF becomes 0xFFFFFFEF.
          const uint32_t bb = form == kRegImm8 ? uint32_t(int32_t(int8_t(b))) : b;
          d.in[0] = a;
          d.in[1] = bb;
          Function fn;
          mov_reg_imm32(ESI, a);
          mov_reg_imm32(EDI, bb);
          switch (form) {
            case kRegReg: case kNear: alu_reg_reg(CMP, ESI, EDI); break;
            case kRegImm: alu_reg_imm32(CMP, ESI, bb); break;
            case kRegMem: alu_reg_m32(CMP, ESI, at(&d.in[1])); break;
            case kMemImm: alu_m32_imm32(CMP, at(&d.in[0]), bb); break;
            case kRegImm8: cmp_reg_imm8(ESI, int8_t(b)); break;
            case kReg64:  // 32-bit moves zero-extend: the 64-bit compare is unsigned
              cmp_reg64_reg64(ESI, EDI);
              break;
          }
          // MOV leaves the flags alone, so the compare result survives this load up to the jump. A
          // taken jump keeps the 1, a jump not taken falls into the load of 0.
          mov_reg_imm32(EAX, 1);
          const uint32_t p = form == kNear ? jcc_near_forward(cc.c) : jcc_short_forward(cc.c);
          mov_reg_imm32(EAX, 0);
          if (form == kNear) {
            // 300 bytes are more than the 127 a short displacement can reach forward, so the
            // target needs the 32-bit displacement.
            for (int i = 0; i < 300; ++i) emit_byte(0x90);
            patch_near(p);
          } else {
            patch_short(p);
          }
          bool want = cc.taken(a, bb);
          // Zero-extended values are non-negative: signed conditions act unsigned.
          if (form == kReg64 && (cc.c == JL || cc.c == JLE || cc.c == JG || cc.c == JGE))
            want = (cc.c == JL ? a < bb : cc.c == JLE ? a <= bb : cc.c == JG ? a > bb : a >= bb);
          ASSERT_EQ(fn.call(), want ? 1u : 0u)
              << "a=" << a << " b=" << bb << " cond " << int(cc.c) << " form " << form;
        }
      }
    }
  }
  // TEST forms and an unconditional forward jump.
  for (uint32_t a : kValues) {
    d.in[0] = a;
    Function fn;
    mov_reg_imm32(EAX, 0);
    mov_reg_imm32(EBX, a);
    // The mask covers the top and the bottom bit, so a match in either end counts. JE skips the OR
    // when no masked bit is set; the OR changes the flags, but the next TEST sets them afresh.
    test_reg_imm32(EBX, 0x80000001);
    uint32_t p = jcc_short_forward(JE);
    alu_reg_imm32(OR, EAX, 1);
    patch_short(p);
    test_m32_imm32(at(&d.in[0]), 0x80000001);
    p = jcc_short_forward(JE);
    alu_reg_imm32(OR, EAX, 2);
    patch_short(p);
    p = jmp_short_forward();
    alu_reg_imm32(OR, EAX, 4);
    patch_short(p);
    p = jmp_near_forward();
    alu_reg_imm32(OR, EAX, 8);
    patch_near(p);
    // Bits 1 and 2 come from the two TEST forms and must agree. Bits 4 and 8 lie behind
    // unconditional jumps and must not appear: a=1 gives 3, a=0x12345678 gives 0.
    const uint32_t hit = (a & 0x80000001) ? 3 : 0;
    EXPECT_EQ(fn.call(), hit) << a;
  }
}

TEST(X86Emitter, MemoryOperandsEveryAddressingForm) {
  Data& d = *data();
  for (size_t i = 0; i < std::size(kRegs); ++i) {
    const Reg r = kRegs[i], base = kRegs[(i + 2) % std::size(kRegs)];
    // Offsets 0, 2 and 4 modulo 7 keep the loaded register, the base and the index apart.
    const Reg index = kRegs[(i + 4) % std::size(kRegs)];
    std::memset(d.out, 0, sizeof d.out);
    // The multiplication binds before the XOR, so in[0] is 0x01010101 ^ 0x80F07F00 = 0x81F17E01.
    // The sixteen words all differ, so a load from a wrong offset yields a wrong value.
    for (int k = 0; k < 16; ++k) d.in[k] = 0x01010101u * (k + 1) ^ 0x80F07F00u;
    Function fn;
    mov_reg_m32(r, at(&d.in[3]));  // absolute load and store
    mov_m32_reg(at(&d.out[0]), r);
    mov_m32_imm32(at(&d.out[1]), 0xCAFEF00D);
    mov_reg_imm32(base, at(&d.in[0]));  // [base], [base+d]
    // The round in which the base is EBP matters here: x86 has no plain [EBP] encoding, that bit
    // pattern means something else, so the emitter has to use a zero displacement.
    mov_reg_preg(r, base);
    mov_m32_reg(at(&d.out[2]), r);
    // Loads in[5] at byte 20; the store after it, with the base changed to the outputs, writes
    // out[3] at byte 12.
    mov_reg_preg_disp(r, base, 5 * 4);
    mov_reg_imm32(base, at(&d.out[0]));
    mov_preg_disp_reg(base, 3 * 4, r);
    mov_reg_imm32(base, at(&d.out[4]));
    mov_reg_imm32(r, 0x13572468);
    mov_preg_reg(base, r);
    mov_reg_imm32(index, 7);  // [index*4 + d]
    // The index counts words: 7 * 4 added to the array's address reaches in[7].
    mov_reg_index4_disp(r, index, int32_t(at(&d.in[0])));
    mov_m32_reg(at(&d.out[5]), r);
    mov_reg_imm32(base, at(&d.in[0]));  // [base + index + d]
    mov_reg_imm32(index, 8);
    // Here the index is not scaled: 8 + 4 bytes from the start is byte 12, the word in[3].
    mov_reg_base_index_disp(r, base, index, 4);
    mov_m32_reg(at(&d.out[6]), r);
    mov_reg_imm32(r, 100);  // read-modify-write forms
    alu_reg_m32(ADD, r, at(&d.in[0]));
    alu_reg_m32(SUB, r, at(&d.in[1]));
    mov_m32_reg(at(&d.out[7]), r);
    mov_m32_imm32(at(&d.out[8]), 1000);
    alu_m32_reg(ADD, at(&d.out[8]), r);
    // Traced through the three operations: 0xF0F0F0F0 becomes 0xF0F0FFF0 with the OR, 0xF0F00FF0
    // with the AND and 0xF0F00FE0 with the subtraction.
    mov_m32_imm32(at(&d.out[9]), 0xF0F0F0F0);
    alu_m32_imm32(OR, at(&d.out[9]), 0x0000FF00);
    alu_m32_imm32(AND, at(&d.out[9]), 0xFFFF0FFF);
    alu_m32_imm32(SUB, at(&d.out[9]), 0x10);
    fn.call();
    EXPECT_EQ(d.out[0], d.in[3]);
    EXPECT_EQ(d.out[1], 0xCAFEF00Du);
    EXPECT_EQ(d.out[2], d.in[0]);
    EXPECT_EQ(d.out[3], d.in[5]);
    EXPECT_EQ(d.out[4], 0x13572468u);
    EXPECT_EQ(d.out[5], d.in[7]);
    EXPECT_EQ(d.out[6], d.in[3]);
    const uint32_t rmw = 100 + d.in[0] - d.in[1];
    EXPECT_EQ(d.out[7], rmw);
    EXPECT_EQ(d.out[8], 1000 + rmw);
    EXPECT_EQ(d.out[9], ((0xF0F0F0F0u | 0xFF00u) & 0xFFFF0FFFu) - 0x10u);
  }
}

TEST(X86Emitter, ByteAndHalfwordFormsAndSignExtension) {
  Data& d = *data();
  auto* bytes = reinterpret_cast<uint8_t*>(d.in);
  // Bytes 0 to 5 stay below 0x80 and byte 6 is the first above it, at 0x82, so the offsets below
  // can choose positive and negative values. Byte 13 is 0x97.
  for (int k = 0; k < 64; ++k) bytes[k] = uint8_t(0x70 + k * 3);  // crosses 0x80
  std::memset(d.out, 0, sizeof d.out);
  Function fn;
  auto* obytes = reinterpret_cast<uint8_t*>(d.out);
  mov_reg_imm32(ECX, 0);
  mov_reg8_m8(ECX, at(bytes + 13));  // CL
  // The byte and halfword stores go into out[0], out[2] and out[3], clear of the full words that
  // hold the other results.
  mov_m8_reg8(at(obytes + 1), ECX);
  mov_reg_imm32(EBX, at(obytes));
  mov_preg_disp_reg8(EBX, 2, ECX);
  xor_reg8_imm8(EBX, 0xFF);  // BL only: the rest of EBX is kept
  mov_m32_reg(at(&d.out[1]), EBX);
  mov_reg16_m16(ECX, at(bytes + 20));
  mov_m16_reg16(at(obytes + 8), ECX);
  // The XOR above has spoilt the low byte of the address in EBX, so it is loaded again before it
  // serves as a base.
  mov_reg_imm32(EBX, at(obytes));
  mov_preg_disp_reg16(EBX, 10, ECX);
  mov_preg_disp_imm8(EBX, 12, 0xA5);
  movsx_reg_m8(EDX, at(bytes + 10));  // 0x8E: negative
  mov_m32_reg(at(&d.out[4]), EDX);
  mov_reg_imm32(ESI, at(bytes));
  movsx_reg_preg_disp8(EDX, ESI, 1);  // 0x73: positive
  mov_m32_reg(at(&d.out[5]), EDX);
  // Bytes 6 and 7 are 0x82 and 0x85, read as 0x8582, so the result is 0xFFFF8582. The halfword at
  // 0 is 0x7370 and stays positive.
  movsx_reg_m16(EDX, at(bytes + 6));
  mov_m32_reg(at(&d.out[6]), EDX);
  movsx_reg_preg_disp16(EDX, ESI, 0);
  mov_m32_reg(at(&d.out[7]), EDX);
  mov_reg_imm32(EAX, 0x80000000);  // CDQ
  // CDQ copies the sign bit of EAX over EDX, giving all ones here and zero for 0x7FFFFFFF.
  cdq();
  mov_m32_reg(at(&d.out[8]), EDX);
  mov_reg_imm32(EAX, 0x7FFFFFFF);
  cdq();
  mov_m32_reg(at(&d.out[9]), EDX);
  mov_reg_imm32(EAX, 0);  // CMP byte [base+d], imm: JE taken
  // ESI still holds the array's address from the sign-extension steps. Equal bytes leave JNE
  // untaken, so EAX becomes 1.
  cmp_preg_disp8_imm8(ESI, 13, bytes[13]);
  const uint32_t p = jcc_short_forward(JNE);
  mov_reg_imm32(EAX, 1);
  patch_short(p);
  EXPECT_EQ(fn.call(), 1u);
  EXPECT_EQ(obytes[1], bytes[13]);
  EXPECT_EQ(obytes[2], bytes[13]);
  EXPECT_EQ(d.out[1] & 0xFFu, (at(obytes) & 0xFFu) ^ 0xFFu);
  EXPECT_EQ(d.out[1] >> 8, at(obytes) >> 8);
  uint16_t half;
  std::memcpy(&half, bytes + 20, 2);
  EXPECT_EQ(0, std::memcmp(obytes + 8, &half, 2));
  EXPECT_EQ(0, std::memcmp(obytes + 10, &half, 2));
  EXPECT_EQ(obytes[12], 0xA5);
  EXPECT_EQ(d.out[4], uint32_t(int32_t(int8_t(bytes[10]))));
  EXPECT_EQ(d.out[5], uint32_t(bytes[1]));
  int16_t s6, s0;
  std::memcpy(&s6, bytes + 6, 2);
  std::memcpy(&s0, bytes, 2);
  EXPECT_EQ(d.out[6], uint32_t(int32_t(s6)));
  EXPECT_EQ(d.out[7], uint32_t(int32_t(s0)));
  EXPECT_EQ(d.out[8], 0xFFFFFFFFu);
  EXPECT_EQ(d.out[9], 0u);
}

// Shifts of 32-bit registers and the SHLD/SHRD pairs that make 64-bit
// shifts, for every count, immediate and in CL.
TEST(X86Emitter, ShiftsAndDoubleShifts) {
  Data& d = *data();
  // The top bit is set, so an arithmetic right shift brings in ones and a logical one zeros, and
  // the two cannot be mistaken for each other.
  const uint64_t value = 0xF123456789ABCDEFull;
  for (uint8_t n = 0; n < 32; ++n) {
    for (bool in_cl : {false, true}) {
      Function fn;
      int slot = 0;
      for (ShiftOp op : {SHL, SHR, SAR}) {
        mov_reg_imm32(EDX, uint32_t(value >> 32));
        mov_reg_imm32(ECX, n);
        if (in_cl) shift_reg_cl(op, EDX); else shift_reg_imm8(op, EDX, n);
        mov_m32_reg(at(&d.out[slot++]), EDX);
      }
      // 64-bit left: hi = SHLD hi, lo; lo <<= n. Right: lo = SHRD lo, hi; hi >>= n.
      mov_reg_imm32(ESI, uint32_t(value));
      mov_reg_imm32(EDI, uint32_t(value >> 32));
      mov_reg_imm32(ECX, n);
      // The double shift must come first, as it takes the bits leaving the low word. For a count
      // of 4, EDI takes the 8 from the top of ESI and becomes 0x12345678, then ESI becomes
      // 0x9ABCDEF0.
      if (in_cl) { shld_reg_reg_cl(EDI, ESI); shift_reg_cl(SHL, ESI); }
      else { shld_reg_reg_imm8(EDI, ESI, n); shift_reg_imm8(SHL, ESI, n); }
      mov_m32_reg(at(&d.out[slot++]), ESI);
      mov_m32_reg(at(&d.out[slot++]), EDI);
      mov_reg_imm32(ESI, uint32_t(value));
      mov_reg_imm32(EDI, uint32_t(value >> 32));
      // The mirror case: the low word is shifted first because it takes bits from the high one.
      // For a count of 4, ESI becomes 0x789ABCDE and EDI 0xFF123456. ECX still holds the count
      // from the left shift.
      if (in_cl) { shrd_reg_reg_cl(ESI, EDI); shift_reg_cl(SAR, EDI); }
      else { shrd_reg_reg_imm8(ESI, EDI, n); shift_reg_imm8(SAR, EDI, n); }
      mov_m32_reg(at(&d.out[slot++]), ESI);
      mov_m32_reg(at(&d.out[slot++]), EDI);
      fn.call();
      const uint32_t hi = uint32_t(value >> 32);
      const uint64_t left = value << n;
      const uint64_t right = uint64_t(int64_t(value) >> n);
      const uint32_t want[] = {hi << n, hi >> n, uint32_t(int32_t(hi) >> n),
                               uint32_t(left), uint32_t(left >> 32), uint32_t(right), uint32_t(right >> 32)};
      for (size_t k = 0; k < std::size(want); ++k)
        ASSERT_EQ(d.out[k], want[k]) << "count " << int(n) << " cl " << in_cl << " item " << k;
    }
  }
}

TEST(X86Emitter, MultiplyAndDivideIntoEdxEax) {
  Data& d = *data();
  for (uint32_t a : kValues) {
    for (uint32_t b : kValues) {
      // EAX and EDX are left out because the instructions use them implicitly for the operand and
      // the result.
      for (Reg src : {ECX, EBX, EBP, ESI, EDI}) {
        Function fn;
        mov_reg_imm32(src, b);
        mov_reg_imm32(EAX, a);
        mul_reg(src);
        mov_m32_reg(at(&d.out[0]), EAX);
        mov_m32_reg(at(&d.out[1]), EDX);
        mov_reg_imm32(EAX, a);
        imul_reg(src);
        mov_m32_reg(at(&d.out[2]), EAX);
        mov_m32_reg(at(&d.out[3]), EDX);
        d.in[0] = b;
        mov_reg_imm32(EAX, a);
        mul_m32(at(&d.in[0]));
        mov_m32_reg(at(&d.out[4]), EAX);
        mov_m32_reg(at(&d.out[5]), EDX);
        const bool divides = b != 0;
        // Division by zero and 0x80000000 / -1, whose quotient does not fit, raise a CPU
        // exception, so the instruction is not emitted for them. The C++ expressions in the checks
        // are undefined for the same inputs.
        const bool idivides = b != 0 && !(a == 0x80000000 && b == 0xFFFFFFFF);
        if (divides) {
          mov_reg_imm32(EAX, a);
          // The dividend is EDX:EAX. EDX still holds a product's upper half here and has to be
          // cleared for DIV; IDIV needs the sign of EAX there instead, which CDQ provides.
          mov_reg_imm32(EDX, 0);
          div_reg(src);
          mov_m32_reg(at(&d.out[6]), EAX);
          mov_m32_reg(at(&d.out[7]), EDX);
        }
        if (idivides) {
          mov_reg_imm32(EAX, a);
          cdq();
          idiv_reg(src);
          mov_m32_reg(at(&d.out[8]), EAX);
          mov_m32_reg(at(&d.out[9]), EDX);
        }
        fn.call();
        const uint64_t u = uint64_t(a) * b;
        // For a = b = 0xFFFFFFFF the unsigned product has the upper half 0xFFFFFFFE, while the
        // signed one is -1 * -1 = 1 with an upper half of 0.
        const int64_t s = int64_t(int32_t(a)) * int32_t(b);
        ASSERT_EQ(d.out[0], uint32_t(u));
        ASSERT_EQ(d.out[1], uint32_t(u >> 32));
        ASSERT_EQ(d.out[2], uint32_t(s));
        ASSERT_EQ(d.out[3], uint32_t(uint64_t(s) >> 32));
        ASSERT_EQ(d.out[4], uint32_t(u));
        ASSERT_EQ(d.out[5], uint32_t(u >> 32));
        if (divides) {
          ASSERT_EQ(d.out[6], a / b);
          ASSERT_EQ(d.out[7], a % b);
        }
        if (idivides) {
          ASSERT_EQ(d.out[8], uint32_t(int32_t(a) / int32_t(b)));
          ASSERT_EQ(d.out[9], uint32_t(int32_t(a) % int32_t(b)));
        }
      }
    }
  }
}

// x87 arithmetic at the default 64-bit precision, the rounding control
// word, integer loads and stores, and the compares with their flags.
TEST(X86Emitter, X87FormsThroughABaseRegister) {
  Data& d = *data();
  const double values[] = {1.5, -2.25, 3.0e10, 1.0 / 3.0, -0.0, 2.5};
  for (double a : values) {
    for (double b : values) {
      d.d[0] = a;
      d.d[1] = b;
      d.f[0] = float(a);
      d.f[1] = float(b);
      Function fn;
      // d[0] and d[1] hold the operands, so the four results go to d[2] through d[5].
      int slot = 2;
      for (FpuOp op : {FADD, FSUB, FMUL, FDIV}) {
        mov_reg_imm32(EAX, at(&d.d[0]));
        fld_preg64(EAX);
        mov_reg_imm32(EAX, at(&d.d[1]));
        farith_preg64(op, EAX);
        mov_reg_imm32(EAX, at(&d.d[slot++]));
        fstp_preg64(EAX);
      }
      for (FpuOp op : {FADD, FSUB, FMUL, FDIV}) {  // single precision
        mov_reg_imm32(ECX, at(&d.f[0]));
        fld_preg32(ECX);
        mov_reg_imm32(ECX, at(&d.f[1]));
        farith_preg32(op, ECX);
        mov_reg_imm32(ECX, at(&d.out[op == FADD ? 0 : op == FSUB ? 1 : op == FMUL ? 2 : 3]));
        fstp_preg32(ECX);
      }
      fn.call();
      // The expected values are computed in long double, which has the x87's 64-bit mantissa on
      // this platform, and rounded once more on conversion. The emitted code rounds at the same
      // two points, so the bits can be compared exactly, signed zeros included.
      const long double la = a, lb = b;
      // Bit patterns: 0/0 gives the same NaN on both sides.
      EXPECT_EQ(std::bit_cast<uint64_t>(d.d[2]), std::bit_cast<uint64_t>(double(la + lb)));
      EXPECT_EQ(std::bit_cast<uint64_t>(d.d[3]), std::bit_cast<uint64_t>(double(la - lb)));
      EXPECT_EQ(std::bit_cast<uint64_t>(d.d[4]), std::bit_cast<uint64_t>(double(la * lb)));
      EXPECT_EQ(std::bit_cast<uint64_t>(d.d[5]), std::bit_cast<uint64_t>(double(la / lb)));
      const long double fa = float(a), fb = float(b);
      const float want[] = {float(fa + fb), float(fa - fb), float(fa * fb), float(fa / fb)};
      for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(d.out[k], std::bit_cast<uint32_t>(want[k])) << a << " " << b << " op " << k;
      }
    }
  }

  // FSQRT, FABS, FCHS; FILD/FISTP both widths; rounding by control word.
  d.d[0] = 2.0;
  d.d[1] = -7.5;
  d.in[0] = uint32_t(-123);
  // Wider than 32 bits, so a load or store that handled just one half would lose part of it.
  d.q[0] = 0x123456789ABCull;
  d.d[2] = 2.5;
  d.cw[0] = 0x0F7F;  // truncate, 64-bit precision, exceptions masked
  d.cw[1] = 0x037F;  // the default
  Function fn;
  mov_reg_imm32(EAX, at(&d.d[0]));
  fld_preg64(EAX);
  fsqrt();
  mov_reg_imm32(EAX, at(&d.d[3]));
  fstp_preg64(EAX);
  mov_reg_imm32(EAX, at(&d.d[1]));
  fld_preg64(EAX);
  fabs_();
  mov_reg_imm32(EAX, at(&d.d[4]));
  fstp_preg64(EAX);
  mov_reg_imm32(EAX, at(&d.d[1]));
  fld_preg64(EAX);
  fchs();
  mov_reg_imm32(EAX, at(&d.d[5]));
  fstp_preg64(EAX);
  mov_reg_imm32(EAX, at(&d.in[0]));
  fild_preg32(EAX);
  mov_reg_imm32(EAX, at(&d.d[6]));
  fstp_preg64(EAX);
  mov_reg_imm32(EAX, at(&d.q[0]));
  fild_preg64(EAX);
  mov_reg_imm32(EAX, at(&d.q[1]));
  fistp_preg64(EAX);
  mov_reg_imm32(EAX, at(&d.d[2]));  // 2.5 -> 2 nearest-even, 2 truncated; -7.5 -> -8, -7
  fld_preg64(EAX);
  mov_reg_imm32(EAX, at(&d.out[0]));
  fistp_preg32(EAX);
  mov_reg_imm32(EAX, at(&d.d[1]));
  fld_preg64(EAX);
  mov_reg_imm32(EAX, at(&d.out[1]));
  fistp_preg32(EAX);
  fldcw_m16(at(&d.cw[0]));
  mov_reg_imm32(EAX, at(&d.d[1]));
  fld_preg64(EAX);
  mov_reg_imm32(EAX, at(&d.out[2]));
  fistp_preg32(EAX);
  // The control word outlives the call. Without this restore, later x87 code on the thread would
  // go on truncating.
  fldcw_m16(at(&d.cw[1]));
  fn.call();
  EXPECT_EQ(d.d[3], std::sqrt(2.0));
  EXPECT_EQ(d.d[4], 7.5);
  EXPECT_EQ(d.d[5], 7.5);
  EXPECT_EQ(d.d[6], -123.0);
  EXPECT_EQ(d.q[1], 0x123456789ABCull);
  EXPECT_EQ(int32_t(d.out[0]), 2);
  EXPECT_EQ(int32_t(d.out[1]), -8);
  EXPECT_EQ(int32_t(d.out[2]), -7);

  // FCOMIP/FUCOMIP flags: ST(0) = b pushed last, compared with ST(1) = a.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double pairs[][2] = {{1.0, 2.0}, {2.0, 1.0}, {3.0, 3.0}, {nan, 1.0}, {1.0, nan}};
  for (const auto& pr : pairs) {
    for (bool unordered_form : {false, true}) {
      d.d[0] = pr[0];
      d.d[1] = pr[1];
      Function cmp;
      mov_reg_imm32(EAX, at(&d.d[0]));
      fld_preg64(EAX);
      mov_reg_imm32(EAX, at(&d.d[1]));
      fld_preg64(EAX);
      // Both forms pop b and leave a in ST(0). The instructions that discard a do not touch the
      // flags the compare has set.
      if (unordered_form) fucomip(); else fcomip();
      ffree_st0();
      emit_byte(0xD9);  // FINCSTP: pop the freed slot so the stack stays empty
      emit_byte(0xF7);
      // One register per condition: moves keep the flags, OR would not.
      const struct { Cond skip; Reg r; uint32_t bit; } checks[] = {
          {JBE, ECX, 1}, {JAE, EDX, 2}, {JNE, ESI, 4}, {Cond(0xB) /* JNP */, EDI, 8}};
      // Every entry skips its load on the opposite condition: bit 1 stands for above, 2 for below,
      // 4 for equal and 8 for parity. The bits are merged after the last jump because OR would
      // change the flags still to be tested.
      for (const auto& c : checks) {
        mov_reg_imm32(c.r, 0);
        const uint32_t p = jcc_short_forward(c.skip);
        mov_reg_imm32(c.r, c.bit);
        patch_short(p);
      }
      mov_reg_reg(EAX, ECX);
      for (Reg r : {EDX, ESI, EDI}) alu_reg_reg(OR, EAX, r);
      const uint32_t got = cmp.call();
      const double st0 = pr[1], st1 = pr[0];
      const bool unordered = std::isnan(st0) || std::isnan(st1);
      // An unordered compare sets the zero, parity and carry flags together, so below, equal and
      // parity all show, which makes 14.
      const uint32_t want = unordered ? (2 | 4 | 8) : st0 > st1 ? 1 : st0 < st1 ? 2 : 4;
      EXPECT_EQ(got, want) << st0 << " vs " << st1 << " ucom " << unordered_form;
    }
  }
}

// Under the System V convention the argument arrives in EDI and the result returns in EAX, which
// is how the emitted call passes 21 and receives 42.
extern "C" uint32_t emitter_test_twice(uint32_t x) { return 2 * x; }

// Pointer-sized forms, calls through RAX with an aligned stack, JMP RAX.
TEST(X86Emitter, LongModePointerFormsAndCalls) {
  Data& d = *data();
  d.q[0] = 0x1122334455667788ull;
  const uint64_t table[4] = {0, 0, 0xAABBCCDDEEFF0011ull, 0};
  static_assert(sizeof(table) <= sizeof(d.q) - 8 * 4);
  // The table takes q[4] through q[7]; the assertion above keeps it from running past the array or
  // into the input and the results in q[0] through q[3].
  std::memcpy(&d.q[4], table, sizeof table);
  Function fn;
  mov_reg64_m64(ECX, at(&d.q[0]));
  mov_m64_reg64(at(&d.q[1]), ECX);
  mov_m64_imm32(at(&d.q[2]), 0x7FFFFFF0);
  mov_reg_imm32(EDX, 2);
  // The index 2 is scaled by eight bytes, so this reads q[6], the one table entry that is not
  // zero.
  mov_reg64_index8_disp(EBX, EDX, int32_t(at(&d.q[4])));
  mov_m64_reg64(at(&d.q[3]), EBX);
  sub_reg64_imm32(ESP, 8);  // entry left RSP = 8 (mod 16); two pushes keep it
  mov_reg64_imm64(EAX, 0x0102030405060708ull);
  // ESP as a base needs an extra address byte in x86 encoding, and this and the next accesses
  // cover it. The 32-bit load reads the low half of the value, 0x05060708.
  mov_preg_disp_reg64(ESP, 0, EAX);
  mov_reg64_preg_disp(ESI, ESP, 0);
  mov_reg_preg(EDX, ESP);
  mov_preg_reg(ESP, EDX);
  // Saved before the call because EDX belongs to the callee under the calling convention.
  mov_m32_reg(at(&d.out[1]), EDX);
  mov_reg_imm32(EDI, 21);
  call_routine(reinterpret_cast<const void*>(&emitter_test_twice));
  mov_m32_reg(at(&d.out[0]), EAX);
  add_reg64_imm32(ESP, 8);
  mov_reg64_imm64(EAX, 0);  // JMP RAX over an instruction that would spoil out[2]
  // The immediate is the last eight bytes of the instruction just emitted. It stays zero until the
  // buffer has its final address.
  const uint32_t imm_pos = code_pos - 8;
  jmp_reg(EAX);
  mov_m32_imm32(at(&d.out[2]), 0xBAD);
  const uint32_t landing = code_pos;
  mov_m32_imm32(at(&d.out[3]), 0x600D);
  fn.finish();
  // The jump takes an absolute address, so the landing offset is added to the start of the
  // finished code; growth during emission could have moved the buffer before.
  const uint64_t target = reinterpret_cast<uint64_t>(fn.bytes()) + landing;
  std::memcpy(fn.bytes() + imm_pos, &target, 8);
  // Cleared so that a value of 0xBAD afterwards can only mean that the jump did not skip the
  // store.
  d.out[2] = 0;
  fn.call();
  EXPECT_EQ(d.q[1], d.q[0]);
  EXPECT_EQ(d.q[2], 0x7FFFFFF0ull);
  EXPECT_EQ(d.q[3], table[2]);
  EXPECT_EQ(d.out[0], 42u);
  EXPECT_EQ(d.out[1], 0x05060708u);
  EXPECT_EQ(d.out[2], 0u);
  EXPECT_EQ(d.out[3], 0x600Du);
}
