#include "recompiler/x86/dynarec.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/emu/run_state.h"
#include "core/r4300/cached_interp.h"
#include "core/r4300/cached_ops.h"
#include "core/r4300/exception.h"
#include "core/r4300/state.h"
#include "memory/memory.h"
#include "platform/low_arena.h"
#include "recompiler/blocks.h"
#include "recompiler/decoder.h"
#include "recompiler/x86/emitter.h"
#include "recompiler/x86/generators.h"
#include "recompiler/x86/regcache.h"
#include "recompiler/x86/trampoline.h"
#include "settings/settings.h"

using namespace x86;

namespace x86 {
bool limits_enabled = false;
uint64_t* slot_counter_pointer = nullptr;
}

namespace {

bool in_generated_code = false;
TestLimits limits;
uint64_t limit_end = 0;
const uint32_t* limit_watch = nullptr;
TestStop limit_reason = TestStop::StopRequest;

// Landing stub: where a routine returns when the code after its CALL may
// have moved or been rewritten while it ran.
uint8_t* landing_stub = nullptr;

uint32_t stub_length = 0;  // bytes of every not-compiled stub

bool record_in(const PageBlock* b, const InstrRecord* r) {
  return b->records && r >= b->records && r < b->records + kBlockRecords && b->code;
}

const void* code_of(const PageBlock* b, InstrRecord* r) {
  return r->has_wrapper ? static_cast<const void*>(r->entry_wrapper)
                        : static_cast<const void*>(b->code + r->code_offset);
}

void leave() { recompiler_set_resume(reinterpret_cast<const void*>(&recompiler_exit_stub)); }

// PC's code; records outside every block (the fetch of an untranslated
// page) run their operation first. Null once a stop is requested.
const void* pc_code() {
  for (;;) {
    if (stop_requested()) return nullptr;
    if (record_in(current_block, r4300.PC)) return code_of(current_block, r4300.PC);
    r4300.PC->op();
  }
}

// Generated code is about to change while a routine it called runs.
void code_changes() {
  if (in_generated_code) recompiler_set_resume(landing_stub);
}

// The registers a record needs hold what its code assumes: every 32-bit
// value required is sign-extended in memory (high words of pairs are
// loaded as they are).
bool sign_extended_requirements(const InstrRecord* r) {
  for (uint32_t* w : r->entry_registers) {
    if (!w || (reinterpret_cast<uintptr_t>(w) & 4)) continue;
    if (w[1] != uint32_t(int32_t(w[0]) >> 31)) return false;
  }
  return true;
}

// A record whose cached 32-bit results hold only on the path that wrote
// them: entered through its loading wrapper when memory agrees, else its
// operations run until PC is on a record whose code can be entered.
void rc_enter_by_interpreter() {
  InstrRecord* first = r4300.PC;
  if (first->has_wrapper == kEnterByCheck && sign_extended_requirements(first)) {
    recompiler_set_resume(first->entry_wrapper + kInterpreterStubSize);
    return;
  }
  for (;;) {
    if (stop_requested()) {
      leave();
      return;
    }
    InstrRecord* r = r4300.PC;
    if (!record_in(current_block, r) ||
        (r->has_wrapper != kEnterByInterpreter && r->has_wrapper != kEnterByCheck))
      break;
    const bool flow = is_jump_id(r->id) || r->id == ID_ERET;
    if (flow) interp_call_flag = 1;
    r->op();
    interp_call_flag = 0;
  }
  rc_resume();
}

void rc_attend() {
  *core_attention = 0;
  rc_resume();
}

// Before each instruction when limits are enabled: the cached loop's
// checks, in its order. Returns 1 when the run stops here (generated code
// then writes its cached registers back and leaves).
}  // namespace

int rc_limit_probe() {
  if (stop_requested()) {
    limit_reason = TestStop::StopRequest;
  } else if (limit_watch && *limit_watch == limits.watch_value) {
    limit_reason = TestStop::Watch;
  } else if (limits.stop_address && r4300.PC->addr == limits.stop_address) {
    limit_reason = TestStop::Address;
  } else if (cached_instructions >= limit_end) {
    limit_reason = TestStop::Instructions;
  } else {
    ++cached_instructions;
    return 0;
  }
  return 1;
}

namespace {

// The probe's address where generated code can call it without a register.
uint64_t* probe_pointer = nullptr;

}  // namespace

namespace x86 {

// Every CALL from generated code is made at the one stack depth the resume
// slot designates; debug builds check it before each call.
void emit_call(const void* routine) {
#ifndef NDEBUG
  const uint8_t check[] = {0x48, 0x89, 0xE0,        // mov rax, rsp
                           0x48, 0x83, 0xE8, 0x08,  // sub rax, 8
                           0x48, 0x3B, 0x04, 0x25}; // cmp rax, [slot]
  for (uint8_t b : check) emit_byte(b);
  emit_dword(abs32(recompiler_resume_slot));
  const uint32_t fine = jcc_short_forward(JE);
  emit_byte(0xCC);  // int3: a call at the wrong depth
  patch_short(fine);
#endif
  call_routine(routine);
}

uint32_t pc_field() { return abs32(&r4300.PC); }

namespace {
uint32_t record_imm(const InstrRecord* r) { return abs32(r); }

void leave_now() { leave(); }

// The limit check, made with nothing cached (a stop between two
// instructions finds every register in memory).
void emit_limit_check() {
  emit_byte(0xFF);  // call qword [probe_pointer]
  emit_byte(0x14);
  emit_byte(0x25);
  emit_dword(abs32(probe_pointer));
  const uint32_t go_on = jcc_short_forward(JE);
  emit_call(reinterpret_cast<const void*>(&leave_now));
  patch_short(go_on);
}
}  // namespace

void emit_set_pc(const InstrRecord* r) {
  mov_m64_imm32(pc_field(), record_imm(r));
  if (limits_enabled) emit_limit_check();
}

// Code for the test driver keeps nothing cached from one instruction to
// the next: a record entered through its wrapper holds a register the
// cache sees as a dirty 32-bit result although the path that entered it
// may hold a 64-bit value, so stops are made only where memory is whole.
void emit_instruction_start() {
  if (emit_in_delay_slot() || !limits_enabled) return;
  rc_flush_all();
  rc_reset_entry(cur_record);
  emit_set_pc(cur_record);
}

void emit_continue_check() {
  alu_m64_imm32(CMP, pc_field(), int32_t(record_imm(cur_record + 1)));
  const uint32_t moved = jcc_short_forward(JNE);
  alu_m32_imm32(CMP, abs32(core_attention), 0);
  const uint32_t straight_on = jcc_short_forward(JE);
  patch_short(moved);
  emit_call(reinterpret_cast<const void*>(&rc_attend));
  patch_short(straight_on);
}

void call_in_place(const void* routine) {
  rc_write_back_in_place();
  emit_call(routine);
  rc_reload_in_place();
}

void operation_in_place() {
  mov_m64_imm32(pc_field(), record_imm(cur_record));
  rc_write_back_in_place();
  emit_call(reinterpret_cast<const void*>(cur_record->op));
  emit_continue_check();
  rc_reload_in_place();
}

// The interpreter delegation: the record's code starts here with nothing
// cached, PC = the record, its operation called; the next record's code
// follows unless PC moved or attention is needed.
void gen_delegate() {
  rc_flush_all();
  rc_reset_entry(cur_record);
  emit_set_pc(cur_record);
  emit_call(reinterpret_cast<const void*>(cur_record->op));
  emit_continue_check();
}

// The jump form: branches, jumps and ERET continue at PC's code.
void gen_delegate_jump() {
  rc_flush_all();
  rc_reset_entry(cur_record);
  emit_set_pc(cur_record);  // the limit check may leave here: the flag is still clear
  mov_m32_imm32(abs32(&interp_call_flag), 1);
  emit_call(reinterpret_cast<const void*>(cur_record->op));
  mov_m32_imm32(abs32(&interp_call_flag), 0);
  emit_call(reinterpret_cast<const void*>(&rc_resume));
}

}  // namespace x86

namespace {

// Records that become nop_op need no code (the next delegation sets PC);
// with limits they are counted like every other instruction.
void gen_nop() { emit_instruction_start(); }

// ---- Block hooks -------------------------------------------------------------

// Initialisation happens between compile passes: the register cache is
// pointed at this block's record 0 and the decoder's record restored after.
InstrRecord* record_before_init = nullptr;

void hook_init_begin(PageBlock* b) {
  code_changes();
  record_before_init = cur_record;
  cur_record = &b->records[0];
  if (!b->code) {
    b->code = new_code_buffer();
    b->code_capacity = kFirstBufferSize;
  }
  free_link_table(b->link_table);
  b->link_table = new_link_table();
  b->link_count = 0;
  emit_attach(&b->code, 0, b->code_capacity, &b->link_table, 0, kLinkStep);
  rc_reset(&b->records[0]);
}

uint32_t hook_code_position() { return code_pos; }

void hook_emit_stub(InstrRecord* rec) {
  const uint32_t start = code_pos;
  mov_m64_imm32(pc_field(), record_imm(rec));
  if (limits_enabled) emit_limit_check();
  emit_call(reinterpret_cast<const void*>(&rc_not_compiled));
  stub_length = code_pos - start;
}

void hook_reuse_stubs(PageBlock* b) {
  const uint32_t length = (b->end - b->start) / 4;
  for (uint32_t i = 0; i < length; ++i) b->records[i].code_offset = i * stub_length;
  code_pos = length * stub_length;
}

void store_back(PageBlock* b) {
  uint32_t links_capacity;
  emit_detach(&b->code_size, &b->code_capacity, &b->link_count, &links_capacity);
}

void hook_init_end(PageBlock* b) {
  rc_flush_all();
  store_back(b);
  cur_record = record_before_init;
}

void hook_compile_begin(PageBlock* b, uint32_t entry_index) {
  code_changes();
  uint32_t links_capacity = uint32_t(b->link_count);  // the next entry grows it
  if (!b->link_table) {
    b->link_table = new_link_table();
    b->link_count = 0;
    links_capacity = kLinkStep;
  }
  emit_attach(&b->code, b->code_size, b->code_capacity, &b->link_table, b->link_count,
              links_capacity);
  rc_reset(&b->records[entry_index]);
}

void hook_flush() { rc_flush_all(); }

void hook_emit_fall_through(uint32_t target) { jump_to_r4300(target); }

void hook_emit_end_of_block(InstrRecord* rec) {
  rc_flush_all();
  rc_reset_entry(rec);
  emit_set_pc(rec);
  emit_call(reinterpret_cast<const void*>(rec->op));
  emit_call(reinterpret_cast<const void*>(&rc_resume));
}

// Every link entry of the block, old and new, against the records' current
// code (or wrappers, which live in the record array).
void resolve_links(PageBlock* b) {
  for (int32_t k = 0; k < b->link_count; ++k) {
    const LinkEntry& e = b->link_table[k];
    const uint32_t index = (e.target_addr - b->start) / 4;
    if (index >= kBlockRecords) {
      std::fprintf(stderr, "recompiler: link to %08x outside its block\n", e.target_addr);
      std::abort();
    }
    const InstrRecord& r = b->records[index];
    int64_t displacement;
    if (r.has_wrapper) {
      displacement = reinterpret_cast<intptr_t>(r.entry_wrapper) -
                     reinterpret_cast<intptr_t>(b->code + e.patch_pos) - 4;
    } else {
      displacement = int64_t(r.code_offset) - int64_t(e.patch_pos) - 4;
    }
    const int32_t d = int32_t(displacement);
    std::memcpy(b->code + e.patch_pos, &d, 4);
  }
}

void hook_compile_end(PageBlock* b, uint32_t first, uint32_t last) {
  rc_flush_all();
  if (last > first) build_entry_wrappers(b, &b->records[first], &b->records[last - 1]);
  store_back(b);
  resolve_links(b);
}

void hook_free_code(PageBlock* b) {
  free_code_buffer(b->code, b->code_capacity);
  free_link_table(b->link_table);
  b->code = nullptr;
  b->link_table = nullptr;
  b->code_size = b->code_capacity = 0;
  b->link_count = 0;
}

void exception_resume() { rc_resume(); }

// The landing stub and its small buffer, made once.
void make_landing_stub() {
  if (landing_stub) return;
  static uint8_t* buffer = new_code_buffer();
  static LinkEntry* links = new_link_table();
  emit_attach(&buffer, 0, kFirstBufferSize, &links, 0, kLinkStep);
  mov_m32_imm32(abs32(&interp_call_flag), 0);
  emit_call(reinterpret_cast<const void*>(&rc_resume));
  uint32_t pos, capacity, links_capacity;
  int32_t count;
  emit_detach(&pos, &capacity, &count, &links_capacity);
  landing_stub = buffer;
}

void install() {
  rc_hooks = RecompilerHooks{hook_init_begin,     hook_code_position,  hook_emit_stub,
                             hook_reuse_stubs,    hook_init_end,       hook_compile_begin,
                             hook_flush,          hook_emit_fall_through, hook_emit_end_of_block,
                             hook_compile_end,    hook_free_code};
  for (uint32_t id = 0; id < ID_COUNT; ++id) {
    if (id == ID_NOP) rc_generators[id] = gen_nop;
    else if (is_jump_id(id) || id == ID_ERET) rc_generators[id] = gen_delegate_jump;
    else rc_generators[id] = gen_delegate;
  }
  install_integer_generators();
  install_memory_generators();
  install_fpu_generators();
  install_cop0_generators();
  // "No Compiled Jump": every branch and jump stays with its operation.
  if (!settings.no_compiled_jump) install_branch_generators();
  exception_resume_hook = exception_resume;
  rc_set_interpreter_entry(reinterpret_cast<const void*>(&rc_enter_by_interpreter));
  make_landing_stub();
  if (!probe_pointer) probe_pointer = static_cast<uint64_t*>(low_arena_alloc(8));
  *probe_pointer = reinterpret_cast<uint64_t>(&recompiler_limit_probe);
  if (!slot_counter_pointer) slot_counter_pointer = static_cast<uint64_t*>(low_arena_alloc(8));
  *slot_counter_pointer = reinterpret_cast<uint64_t>(&recompiler_count_slot);
}

uint16_t host_control_word() {
  uint16_t cw;
  asm volatile("fnstcw %0" : "=m"(cw));
  return cw;
}

void enter_at_pc() {
  const void* entry = pc_code();
  if (!entry) return;
  const uint16_t cw = host_control_word();
  in_generated_code = true;
  recompiler_enter(entry, &cw);
  in_generated_code = false;
  interp_call_flag = 0;  // generated code is only left between instructions
}

}  // namespace

void rc_not_compiled() {
  // The record's first run is its operation called from here, like a
  // delegated one: a branch's delay-slot exception must defer its jump.
  interp_call_flag = 1;
  cached::not_compiled_op();
  interp_call_flag = 0;
  rc_resume();
}

void rc_resume() {
  if (!in_generated_code) return;  // the entry finds PC's code itself
  const void* code = pc_code();
  if (code) recompiler_set_resume(code);
  else leave();
}

void recompiler_prepare(uint32_t start) {
  recompiler_mode = 1;
  *core_attention = 0;
  install();
  cached_prepare(start);
}

void run_recompiler() {
  limits = TestLimits{};
  limit_end = ~0ull;
  limit_watch = nullptr;
  enter_at_pc();
}

void recompiler_enable_limits(bool on) { limits_enabled = on; }

std::string rc_block_listing(const PageBlock* b) {
  std::string out;
  if (!b->records || !b->code) return out;
  std::vector<const InstrRecord*> decoded;
  for (uint32_t i = 0; i < kBlockRecords; ++i) {
    const InstrRecord& r = b->records[i];
    if (r.op && r.id != ID_NOT_COMPILED && r.id != ID_NOT_COMPILED_MAPPED && r.code_offset < b->code_size)
      decoded.push_back(&r);
  }
  std::stable_sort(decoded.begin(), decoded.end(),
                   [](const InstrRecord* x, const InstrRecord* y) { return x->code_offset < y->code_offset; });
  for (size_t k = 0; k < decoded.size(); ++k) {
    const uint32_t from = decoded[k]->code_offset;
    uint32_t to = b->code_size;
    for (size_t n = k + 1; n < decoded.size(); ++n) {
      if (decoded[n]->code_offset > from) {
        to = decoded[n]->code_offset;
        break;
      }
    }
    char head[32];
    std::snprintf(head, sizeof head, "%08x +%06x:", decoded[k]->addr, from);
    out += head;
    for (uint32_t i = from; i < to; ++i) {
      char byte[4];
      std::snprintf(byte, sizeof byte, " %02x", b->code[i]);
      out += byte;
    }
    out += '\n';
  }
  return out;
}

TestStop recompiler_run_until(const TestLimits& l) {
  limits = l;
  limit_end = l.max_instructions ? cached_instructions + l.max_instructions : ~0ull;
  limit_watch = l.watch ? &rdram[(l.watch_offset & 0x7FFFFC) >> 2] : nullptr;
  limit_reason = TestStop::StopRequest;
  enter_at_pc();
  return limit_reason;
}
