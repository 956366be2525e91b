// The cached interpreter's loop, its jump path and the special operations
// of page blocks (not compiled, end of block, the fetch of an untranslated
// page).
#include "core/r4300/cached_interp.h"

#include <cstdio>
#include <cstring>

#include "core/emu/run_state.h"
#include "core/r4300/cached_ops.h"
#include "core/r4300/exception.h"
#include "memory/memory.h"
#include "recompiler/decoder.h"

uint64_t cached_instructions;
PageBlock* current_block;
void (*cached_exec_breakpoint_hook)(uint32_t addr);
void (*cached_trace_hook)(uint32_t word, uint32_t addr);
void (*cached_sync_breakpoint_hook)();

namespace cached {

namespace {

// Where PC is when it is on no block's record (the fetch of an untranslated
// page below): a block no address starts, and marks that are never set.
PageBlock no_block = [] {
  PageBlock b{};
  b.start = 1;
  return b;
}();
const uint8_t kNeverMarked = 0;

// The next instruction lies on a TLB-mapped page without a translation.
// Its fetch takes the miss when this record runs, and the vector's first
// instruction runs in its place (the pure interpreter fetches it the same
// way).
InstrRecord fetch_miss_record;

void fetch_miss_op() {
  const uint32_t target = r4300.PC->addr;
  if (translate_address(TLB_FETCH, target)) enter_address(target);  // mapped meanwhile
  r4300.PC->op();
}

void watch(PageBlock* b, uint32_t source_page_start) {
  current_block = b;
  watch_page = &invalid_code[b->start >> 12];
  watch_source = &invalid_code[source_page_start >> 12];
}

void watch_nothing() {
  current_block = &no_block;
  watch_page = watch_source = &kNeverMarked;
}

}  // namespace

void forget_blocks() { watch_nothing(); }
bool on_block() { return current_block && current_block != &no_block; }

namespace {

// Physical (KSEG) address of the current block's first word, or 0 for a
// TLB-mapped block without a translation.
uint32_t block_base(const PageBlock* b) {
  if (!block_is_mapped(b)) return b->start;
  return lookup_translation(TLB_FETCH, b->start);
}

// The marks the current block depends on, after it was (re)initialised.
void watch_current(PageBlock* b) {
  const uint32_t base = block_base(b);
  watch(b, base ? base : b->start);
}

// KSEG0 and KSEG1 show one memory: a mark on either view is carried to
// the other.
void carry_mirror_mark(uint32_t a) {
  uint8_t& self = invalid_code[a >> 12];
  uint8_t& mirror = invalid_code[(a ^ 0x20000000) >> 12];
  if (self) mirror = 1;
  if (mirror) self = 1;
}

// The words of the page whose first word is at physical (KSEG) address
// `base`, as the pure interpreter fetches them: RDRAM, the RSP memories, the
// cartridge ROM (0 beyond the image); null where nothing can be executed.
// At least kBlockLength + 1 words are readable from the result.
const uint32_t* code_source(uint32_t base) {
  const uint32_t p = base & 0x1FFFFFFF;
  if (p < kRdramSize) return rdram + (p >> 2);
  if (p >= 0x04000000 && p < 0x04002000) return SP_DMEM + ((p & 0x1FFF) >> 2);
  if (p < 0x10000000) return nullptr;
  const uint32_t offset = p - 0x10000000;
  const uint32_t image_words_end = rom_size & ~3u;
  constexpr uint32_t kWords = kBlockLength + 2;
  if (rom && uint64_t(offset) + 4 * kWords <= image_words_end)
    return reinterpret_cast<const uint32_t*>(rom + offset);
  // The page runs past the end of the image: a copy with zeros after it.
  static uint32_t tail[kWords];
  for (uint32_t i = 0; i < kWords; ++i) {
    const uint64_t at = uint64_t(offset) + 4 * i;
    tail[i] = rom && at < image_words_end ? load32(rom, uint32_t(at)) : 0;
  }
  return tail;
}

// A fetch from where nothing can be executed stops the run; PC stays.
void unmapped_fetch(uint32_t where) {
  std::printf("execution \x81" "El'addresse :%x\n", where);
  request_stop();
}

}  // namespace

const uint8_t* watch_page = &kNeverMarked;
const uint8_t* watch_source = &kNeverMarked;

void refresh_current_block() {
  PageBlock* b = current_block;
  if (b == &no_block) return;
  init_page_block(b);
  watch_current(b);
}

void after_tlb_write() {
  PageBlock* b = current_block;
  if (b == &no_block || !block_is_mapped(b)) return;
  if (*watch_page || !mapped_source_current(b)) refresh_current_block();
}

// Records never decoded: the block is decoded from this record on, from
// the memory behind it, and the record then runs.
void not_compiled_op() {
  InstrRecord* const self = r4300.PC;
  PageBlock* const b = current_block;
  const uint32_t a = self->addr;
  uint32_t where = a;          // the instruction's physical (KSEG) address
  uint32_t base = b->start;    // and its page's first word's
  if (block_is_mapped(b)) {
    where = translate_address(TLB_FETCH, a);
    if (!where) {
      // The miss exception has moved PC to its vector, whose first
      // instruction runs now.
      std::printf("not compiled exception\n");
      r4300.PC->op();
      return;
    }
    base = where - (a - b->start);
  }
  const uint32_t* source = code_source(base);
  if (!source) {
    unmapped_fetch(where);
    return;
  }
  compile_page_block(source, b, a);
  self->op();
}

// The record after a pass's last instruction: the instruction at its
// address runs from its own page's block. In a delay slot the branch then
// completes from where that left PC.
void end_of_block_op() {
  enter_address(r4300.PC->addr);
  r4300.PC->op();
}

void trace_op() {
  InstrRecord* const r = r4300.PC;
  if (cached_trace_hook) cached_trace_hook(r->trace_word, r->addr);
  r->trace_saved_op();
}

namespace {

// continue_at() of exceptions, ERET and the deferred jump.
void change_block_from_hook() { enter_address(r4300.jump_to_address); }

}  // namespace

}  // namespace cached

using namespace cached;

uint32_t check_jump_target(uint32_t target) {
  if (target >= 0x80000000 && target < 0xC0000000) {
    carry_mirror_mark(target);
    return target;
  }
  const uint32_t p = lookup_translation(TLB_FETCH, target);
  if (!p) return 0;
  if (p >= 0x80000000 && p < 0xC0000000) carry_mirror_mark(p);
  // The virtual page and the physical pages of its first and last words.
  const uint32_t first = p - (target & 0xFFF);
  uint8_t& page = invalid_code[target >> 12];
  uint8_t& phys_first = invalid_code[first >> 12];
  uint8_t& phys_last = invalid_code[(first + 0xFFC) >> 12];
  if (phys_first || phys_last) page = 1;
  if (page) {
    phys_first = 1;
    phys_last = 1;
  } else if (!blocks[target >> 12] || !mapped_source_current(blocks[target >> 12])) {
    // Mapped onto another physical page, or that page was initialised
    // again since: the records may be stale.
    page = 1;
  }
  return p;
}

void enter_address(uint32_t target) {
  const uint32_t p = check_jump_target(target);
  if (!p) {
    fetch_miss_record.op = fetch_miss_op;
    fetch_miss_record.addr = target;
    r4300.PC = &fetch_miss_record;
    watch_nothing();
    return;
  }
  PageBlock* b = page_block_for(target);
  if (invalid_code[target >> 12] || !b->records) init_page_block(b);
  r4300.PC = &b->records[(target & 0xFFF) >> 2];
  watch(b, p - (target & 0xFFF));
}

void change_block(uint32_t target) {
  if (r4300.skip_jump) return;
  enter_address(target);
}

void cached_prepare(uint32_t start) {
  install_operations();
  change_block_hook = change_block_from_hook;
  reset_page_blocks();
  watch_nothing();
  enter_address(start);
  r4300.last_addr = r4300.PC->addr;
}

void run_cached_interpreter() {
  while (!stop_requested()) {
    if (cached_exec_breakpoint_hook) cached_exec_breakpoint_hook(r4300.PC->addr);
    r4300.PC->op();
  }
}

CachedStop cached_run_until(uint64_t count, uint32_t stop_address, const uint32_t* watch,
                            uint32_t watch_value) {
  const uint64_t end = count ? cached_instructions + count : ~0ull;
  for (;;) {
    if (stop_requested()) return CACHED_STOP_REQUEST;
    if (watch && *watch == watch_value) return CACHED_WATCH;
    if (stop_address && r4300.PC->addr == stop_address) return CACHED_ADDRESS;
    if (cached_instructions >= end) return CACHED_COUNT;
    ++cached_instructions;
    if (cached_exec_breakpoint_hook) cached_exec_breakpoint_hook(r4300.PC->addr);
    r4300.PC->op();
  }
}

void cached_tracing(bool on) {
  trace_record_op = on ? trace_op : nullptr;
  std::memset(invalid_code, 1, 0x100000);
  refresh_current_block();
}
