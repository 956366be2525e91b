#include "recompiler/blocks.h"

#include <cstring>

#include "core/emu/run_state.h"
#include "core/r4300/cached_ops.h"
#include "core/r4300/exception.h"
#include "platform/low_arena.h"
#include "recompiler/decoder.h"

namespace {
constexpr uint32_t kPages = 0x100000;
constexpr size_t kRecordBytes = size_t(kBlockRecords) * sizeof(InstrRecord);
}  // namespace

PageBlock** blocks = static_cast<PageBlock**>(low_arena_alloc(kPages * sizeof(PageBlock*)));
uint8_t* invalid_code = static_cast<uint8_t*>(low_arena_alloc(kPages));
RecompilerHooks rc_hooks;
OpFn trace_record_op;

namespace {

inline void set_record_id(InstrRecord& r, uint32_t id) {
  r.id = id;
  r.op = interp_ops[id];
}

inline uint32_t code_position() { return recompiler_mode ? rc_hooks.code_position() : 0; }

// The block of the physical page `p` lies on, (re)initialised.
PageBlock* init_physical_page(uint32_t p) {
  invalid_code[p >> 12] = 0;
  PageBlock* b = page_block_for(p);
  init_page_block(b);
  return b;
}

// A store into decoded code at `addr` marks its page.
void mark_if_decoded(uint32_t addr) {
  const uint32_t page = addr >> 12;
  if (invalid_code[page]) return;
  const PageBlock* b = blocks[page];
  if (b && b->records && b->records[(addr & 0xFFF) >> 2].id != ID_NOT_COMPILED) invalid_code[page] = 1;
}

}  // namespace

PageBlock* page_block_for(uint32_t addr) {
  PageBlock*& b = blocks[addr >> 12];
  if (!b) {
    b = low_arena_new<PageBlock>();
    b->start = addr & 0xFFFFF000;
    b->end = b->start + 0x1000;
  }
  return b;
}

void init_page_block(PageBlock* b) {
  const uint32_t length = (b->end - b->start) / 4;
  bool first = false;
  if (!b->records) {
    // Executable: the recompiler's entry wrappers live in the records.
    b->records = static_cast<InstrRecord*>(exec_alloc(kRecordBytes));
    std::memset(static_cast<void*>(b->records), 0, kRecordBytes);
    first = true;
  }
  if (recompiler_mode) rc_hooks.init_begin(b);
  for (uint32_t i = 0; i < length; ++i) {
    InstrRecord& r = b->records[i];
    if (first) r.addr = b->start + 4 * i;
    r.has_wrapper = 0;
    set_record_id(r, ID_NOT_COMPILED);
    if (first) {
      r.code_offset = code_position();
      if (recompiler_mode) rc_hooks.emit_stub(&r);
    }
  }
  if (recompiler_mode) {
    if (!first) rc_hooks.reuse_stubs(b);
    rc_hooks.init_end(b);
  }
  invalid_code[b->start >> 12] = 0;
  ++b->inits;

  if (block_is_mapped(b)) {
    // Keep the physical pages behind the mapping in step. The fixed ROM
    // windows translate to unaligned addresses, so the last word may lie on
    // the following physical page. Without a translation (the page was
    // unmapped under running code) nothing is raised here: the fetch of
    // the next instruction takes the miss, as on the console.
    const uint32_t p = lookup_translation(TLB_FETCH, b->start);
    b->source = nullptr;
    if (p) {
      const uint32_t last = p + (b->end - b->start - 4);
      b->source = init_physical_page(p);
      b->source_inits = b->source->inits;
      if ((last >> 12) != (p >> 12)) init_physical_page(last);
    }
  } else if (b->start >= 0x80000000 && b->start < 0xA0000000) {
    const uint32_t mirror = b->start + 0x20000000;
    if (invalid_code[mirror >> 12]) init_page_block(page_block_for(mirror));
  } else if (b->start >= 0xA0000000 && b->start < 0xC0000000) {
    const uint32_t mirror = b->start - 0x20000000;
    if (invalid_code[mirror >> 12]) init_page_block(page_block_for(mirror));
  }
}

void compile_page_block(const uint32_t* source, PageBlock* b, uint32_t entry_addr) {
  const uint32_t length = (b->end - b->start) / 4;
  const uint32_t limit = length + length / 4;  // last record index + 1 that may be decoded
  const bool mapped = block_is_mapped(b);
  if (mapped && !b->source) {
    // Initialised while its page had no translation: the physical page the
    // words come from now gets its block, so that stores there are seen.
    if (const uint32_t p = lookup_translation(TLB_FETCH, b->start)) {
      PageBlock* pb = page_block_for(p);
      if (!pb->records) init_physical_page(p);
      b->source = pb;
      b->source_inits = pb->inits;
    }
  }
  int finished = 0;
  cur_block = b;
  b->checksum = 0;

  uint32_t i = (entry_addr & 0xFFF) / 4;
  const uint32_t first = i;
  if (recompiler_mode) rc_hooks.compile_begin(b, i);

  while (finished != 2) {
    if (mapped) {
      // Mark the physical word's record so that a store into it
      // invalidates the page even though it was decoded here.
      const uint32_t p = lookup_translation(TLB_LOAD, b->start + 4 * i);
      if (p) {
        PageBlock* pb = blocks[p >> 12];
        if (pb && pb->records) {
          InstrRecord& pr = pb->records[(p & 0xFFF) >> 2];
          if (pr.id == ID_NOT_COMPILED) set_record_id(pr, ID_NOT_COMPILED_MAPPED);
        }
      }
    }
    cur_word_ptr = source + i;
    cur_word = source[i];
    delay_slot_is_nop = source[i + 1] == 0;
    cur_record = &b->records[i];
    cur_record->addr = b->start + 4 * i;
    cur_record->has_wrapper = 0;
    cur_record->code_offset = code_position();

    decode_current();

    if (trace_record_op) {
      cur_record->trace_saved_op = cur_record->op;
      cur_record->op = trace_record_op;
      cur_record->trace_word = cur_word;
    }
    cur_record = &b->records[i];  // a branch generator may have moved on to its delay slot
    if (flush_countdown > 0) {
      --flush_countdown;
      if (recompiler_mode) rc_hooks.flush();
    }

    // Every pass stops at its page end: the words of the next page belong to
    // that page's block, where a store or DMA into them is seen. (Decoding
    // on into records 1024 and up would leave those copies stale.)
    const uint32_t id = cur_record->id;
    if (i >= length - 1) finished = 2;
    if (id == ID_ERET || finished == 1) finished = 2;
    // An unconditional jump ends the pass after its delay slot.
    if ((id == ID_J || id == ID_J_OUT || id == ID_JR) && i < length - 1) finished = 1;
    ++i;
  }

  if (i < length) {
    if (recompiler_mode) {
      rc_hooks.flush();
      rc_hooks.emit_fall_through(cur_record->addr + 4);
    }
  } else {
    // Past the page end: end-of-block records so that execution leaves
    // the decoded region, a second one for a branch in the last slot.
    for (int n = 0; n < 2; ++n) {
      if (n == 1 && i >= limit - 1) break;
      InstrRecord& r = b->records[i];
      r.addr = b->start + 4 * i;
      r.has_wrapper = 0;
      r.code_offset = code_position();
      set_record_id(r, ID_END_OF_BLOCK);
      if (recompiler_mode) rc_hooks.emit_end_of_block(&r);
      ++i;
    }
  }
  if (recompiler_mode) rc_hooks.compile_end(b, first, i);
}

void free_page_blocks() {
  cached::forget_blocks();
  for (uint32_t n = 0; n < kPages; ++n) {
    PageBlock* b = blocks[n];
    if (!b) continue;
    if (b->records) exec_free(b->records, kRecordBytes);
    if ((b->code || b->link_table) && rc_hooks.free_code) rc_hooks.free_code(b);
    low_arena_free(b, sizeof(PageBlock));
    blocks[n] = nullptr;
  }
}

void reset_page_blocks() {
  free_page_blocks();
  std::memset(invalid_code, 1, kPages);
}

void note_code_store(uint32_t addr) {
  mark_if_decoded(addr);
  // KSEG0 and KSEG1 are two views of one memory: code decoded through
  // either is stale after a store through the other.
  if (addr >= 0x80000000 && addr < 0xC0000000) mark_if_decoded(addr ^ 0x20000000);
}

bool mapped_source_current(const PageBlock* b) {
  if (!b->source) return false;
  const uint32_t p = lookup_translation(TLB_FETCH, b->start);
  return p && blocks[p >> 12] == b->source && b->source->inits == b->source_inits;
}
