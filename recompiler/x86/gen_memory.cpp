// Inline code of the integer loads and stores and of LWC1, LDC1, SWC1 and
// SDC1 (which move the FPU register's single or double view). An address in plain RDRAM
// is served directly from the RDRAM array; any other address takes the
// handler path, which is the instruction's own operation (dispatch tables,
// TLB, exceptions, the store-side code checks), exactly as the cached
// interpreter runs it. Which addresses are plain RDRAM is tested by mask
// while memory initialisation says every RDRAM page is plain, else by the
// handler in the dispatch table.
//
// A direct store ends with the code check of the written page: when the
// page or its KSEG0/KSEG1 mirror is not yet marked, or the running page is
// marked, a routine marks what the store made stale and, when the running
// page is affected, continues at the next record's freshly initialised
// stub, as the cached interpreter re-initialises the running page at once.
#include "core/r4300/cached_ops.h"
#include "core/r4300/state.h"
#include "memory/memory.h"
#include "platform/low_arena.h"
#include "recompiler/blocks.h"
#include "recompiler/decoder.h"
#include "recompiler/x86/dynarec.h"
#include "recompiler/x86/generators.h"
#include "recompiler/x86/regcache.h"

namespace x86 {

namespace {

uint32_t* store_address = nullptr;  // low arena: the address of a direct store

enum Width { BYTE, HALF, WORD, DOUBLE };

uint32_t* rt_word() { return word_of(cur_record->f.i.rt); }

// EAX = EBX = base + offset (nothing is cached). The FPU's loads and
// stores first send a clear CU1 to the handler path, whose operation
// raises the coprocessor-unusable exception.
uint32_t effective_address(bool fpu) {
  uint32_t unusable = 0;
  int16_t offset;
  if (fpu) {
    test_m32_imm32(abs32(&r4300.cop0[CP0_STATUS]), 0x20000000);
    unusable = jcc_near_forward(JE);
    mov_reg_m32(EAX, abs32(&r4300.gpr[cur_record->f.lf.base]));
    offset = cur_record->f.lf.offset;
  } else {
    mov_reg_m32(EAX, abs32(word_of(cur_record->f.i.rs)));
    offset = cur_record->f.i.immediate;
  }
  if (offset) alu_reg_imm32(ADD, EAX, uint32_t(int32_t(offset)));
  mov_reg_reg(EBX, EAX);
  return unusable;
}

// Address of the FPU register view the instruction moves (single or double).
uint32_t fpu_view_field(Width w) {
  const uint8_t ft = cur_record->f.lf.ft;
  return abs32(w == DOUBLE ? &r4300.fpr_d[ft] : &r4300.fpr_s[ft]);
}

// JE (near, returned for patching) when the address in EAX is plain RDRAM.
uint32_t jump_if_rdram(MemHandler* table, MemHandler rdram_handler) {
  if (fast_rdram_test) {
    alu_reg_imm32(AND, EAX, 0xDF800000);
    alu_reg_imm32(CMP, EAX, 0x80000000);
  } else {
    shift_reg_imm8(SHR, EAX, 16);
    mov_reg64_index8_disp(EAX, EAX, int32_t(abs32(table)));
    mov_reg64_imm64(EDX, reinterpret_cast<uint64_t>(rdram_handler));
    cmp_reg64_reg64(EAX, EDX);
  }
  return jcc_near_forward(JE);
}

// The handler path: the operation itself, PC on the record.
void handler_path() {
  mov_m64_imm32(pc_field(), abs32(cur_record));
  emit_call(reinterpret_cast<const void*>(cur_record->op));
  emit_continue_check();
}

// EBX = host byte offset of the RDRAM access at the address in EBX, as
// the RDRAM handlers take it.
void rdram_offset(Width w) {
  alu_reg_imm32(AND, EBX, 0xFFFFFF);
  if (w == BYTE) xor_reg8_imm8(EBX, 3);
  if (w == HALF) xor_reg8_imm8(EBX, 2);
}

template <Width W, bool Signed, bool Fpu = false>
void gen_load() {
  rc_flush_all();
  rc_reset_entry(cur_record);
  emit_instruction_start();
  uint32_t* rt = Fpu ? nullptr : rt_word();
  static MemHandler* const* tables[] = {&readmemb, &readmemh, &readmem, &readmemd};
  static const MemHandler handlers[] = {rdram_page.read8, rdram_page.read16, rdram_page.read32,
                                        rdram_page.read64};
  const uint32_t unusable = effective_address(Fpu);
  const uint32_t direct = jump_if_rdram(*tables[W], handlers[W]);
  if (Fpu) patch_near(unusable);
  handler_path();
  if (!Fpu) {
    mov_reg_m32(EAX, abs32(rt));
    if (W == DOUBLE) mov_reg_m32(ECX, abs32(rt + 1));
  }
  const uint32_t done = jmp_near_forward();
  patch_near(direct);
  rdram_offset(W);
  const int32_t base = int32_t(abs32(rdram));
  switch (W) {
    case BYTE:
      if (Signed) movsx_reg_preg_disp8(EAX, EBX, base);
      else movzx_reg_preg_disp8(EAX, EBX, base);
      break;
    case HALF:
      if (Signed) movsx_reg_preg_disp16(EAX, EBX, base);
      else movzx_reg_preg_disp16(EAX, EBX, base);
      break;
    case WORD:
      mov_reg_preg_disp(EAX, EBX, base);
      break;
    case DOUBLE:  // the high word first in memory
      mov_reg_preg_disp(ECX, EBX, base);
      mov_reg_preg_disp(EAX, EBX, base + 4);
      break;
  }
  if (Fpu) {  // into the register's view, low word first
    mov_reg64_m64(EBX, fpu_view_field(W));
    mov_preg_disp_reg(EBX, 0, EAX);
    if (W == DOUBLE) mov_preg_disp_reg(EBX, 4, ECX);
  }
  patch_near(done);
  if (Fpu) return;  // nothing cached
  if (W == DOUBLE) {
    rc_set_pair_state(EAX, ECX, rt, true);
  } else if (W == WORD && !Signed) {
    alu_reg_reg(XOR, EBX, EBX);
    rc_set_pair_state(EAX, EBX, rt, true);
  } else {
    rc_set_state(EAX, rt, true);  // sign-extended (LBU, LHU: positive) on write-back
  }
}

void store_check(InstrRecord* rec);

template <Width W, bool Fpu = false>
void gen_store() {
  rc_flush_all();
  rc_reset_entry(cur_record);
  emit_instruction_start();
  uint32_t* rt = Fpu ? nullptr : rt_word();
  static MemHandler* const* tables[] = {&writememb, &writememh, &writemem, &writememd};
  static const MemHandler handlers[] = {rdram_page.write8, rdram_page.write16, rdram_page.write32,
                                        rdram_page.write64};
  const uint32_t unusable = effective_address(Fpu);
  const uint32_t direct = jump_if_rdram(*tables[W], handlers[W]);
  if (Fpu) patch_near(unusable);
  handler_path();
  const uint32_t done = jmp_near_forward();
  patch_near(direct);
  if (Fpu) {  // ECX = low word, EDX = high word of the view
    mov_reg64_m64(EDX, fpu_view_field(W));
    mov_reg_preg_disp(ECX, EDX, 0);
    if (W == DOUBLE) mov_reg_preg_disp(EDX, EDX, 4);
  } else switch (W) {
    case BYTE: mov_reg8_m8(ECX, abs32(rt)); break;
    case HALF: mov_reg16_m16(ECX, abs32(rt)); break;
    case WORD: mov_reg_m32(ECX, abs32(rt)); break;
    case DOUBLE:
      mov_reg_m32(ECX, abs32(rt));
      mov_reg_m32(EDX, abs32(rt + 1));
      break;
  }
  mov_reg_reg(EAX, EBX);
  rdram_offset(W);
  const int32_t base = int32_t(abs32(rdram));
  switch (W) {
    case BYTE: mov_preg_disp_reg8(EBX, base, ECX); break;
    case HALF: mov_preg_disp_reg16(EBX, base, ECX); break;
    case WORD: mov_preg_disp_reg(EBX, base, ECX); break;
    case DOUBLE:
      mov_preg_disp_reg(EBX, base, EDX);
      mov_preg_disp_reg(EBX, base + 4, ECX);
      break;
  }
  store_check(cur_record);
  patch_near(done);
}

// Out of line: the marks of a direct store and the running page's refresh.
void store_checked() {
  note_code_store(*store_address);
  if (*cached::watch_page | *cached::watch_source) {
    cached::refresh_current_block();
    rc_resume();
  }
}

// After a direct store, EAX = its address. Nothing to do when both views
// of the page are marked already (note_code_store would change nothing)
// and the running page is not marked.
void store_check(InstrRecord* rec) {
  const int32_t marks = int32_t(abs32(invalid_code));
  mov_reg_reg(EBX, EAX);
  shift_reg_imm8(SHR, EBX, 12);
  cmp_preg_disp8_imm8(EBX, marks, 0);
  const uint32_t page_valid = jcc_short_forward(JE);
  alu_reg_imm32(XOR, EBX, 0x20000);  // the other segment's view
  cmp_preg_disp8_imm8(EBX, marks, 0);
  const uint32_t mirror_valid = jcc_short_forward(JE);
  mov_reg64_imm64(EBX, reinterpret_cast<uint64_t>(&cached::watch_page));
  mov_reg64_preg_disp(EBX, EBX, 0);
  cmp_preg_disp8_imm8(EBX, 0, 0);
  const uint32_t running_marked = jcc_short_forward(JNE);
  mov_reg64_imm64(EBX, reinterpret_cast<uint64_t>(&cached::watch_source));
  mov_reg64_preg_disp(EBX, EBX, 0);
  cmp_preg_disp8_imm8(EBX, 0, 0);
  const uint32_t nothing = jcc_short_forward(JE);
  patch_short(page_valid);
  patch_short(mirror_valid);
  patch_short(running_marked);
  mov_m32_reg(abs32(store_address), EAX);
  mov_m64_imm32(pc_field(), abs32(rec + 1));
  emit_call(reinterpret_cast<const void*>(&store_checked));
  patch_short(nothing);
}

}  // namespace

void install_memory_generators() {
  if (!store_address) store_address = static_cast<uint32_t*>(low_arena_alloc(sizeof(uint32_t)));
  rc_generators[ID_LB] = gen_load<BYTE, true>;
  rc_generators[ID_LBU] = gen_load<BYTE, false>;
  rc_generators[ID_LH] = gen_load<HALF, true>;
  rc_generators[ID_LHU] = gen_load<HALF, false>;
  rc_generators[ID_LW] = gen_load<WORD, true>;
  rc_generators[ID_LWU] = gen_load<WORD, false>;
  rc_generators[ID_LD] = gen_load<DOUBLE, true>;
  rc_generators[ID_SB] = gen_store<BYTE>;
  rc_generators[ID_SH] = gen_store<HALF>;
  rc_generators[ID_SW] = gen_store<WORD>;
  rc_generators[ID_SD] = gen_store<DOUBLE>;
  rc_generators[ID_LWC1] = gen_load<WORD, true, true>;
  rc_generators[ID_LDC1] = gen_load<DOUBLE, true, true>;
  rc_generators[ID_SWC1] = gen_store<WORD, true>;
  rc_generators[ID_SDC1] = gen_store<DOUBLE, true>;
}

}  // namespace x86
