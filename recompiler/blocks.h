// Page blocks: one per 4 KB virtual page that has been entered, holding the
// page's instruction records (plus room for code that runs past the page
// end), found through the block table. Records are decoded lazily: a fresh
// block has every record on the not-compiled operation, and the first
// execution of one decodes the block from there (compile_page_block).
#pragma once
#include <cstdint>

#include "recompiler/records.h"

// A block in TLB-mapped space (below KSEG0 or from KSEG2 on).
inline bool block_is_mapped(const PageBlock* b) {
  return b->start < 0x80000000 || b->start >= 0xC0000000;
}

// The block of the page holding `addr`, created (records null, start and
// end set) when the block table has none yet.
PageBlock* page_block_for(uint32_t addr);

// (Re)initialises a block and the blocks it keeps in step: its KSEG0/KSEG1
// mirror, or for a TLB-mapped block the physical pages its first and last
// words map to. Clears the page's invalid mark.
void init_page_block(PageBlock* block);

// Decodes `block` from the record of entry_addr on, up to the first
// unconditional jump (with its delay slot), ERET or the page end; a pass
// that reaches the page end is followed by two end-of-block records.
// `source` is the host word of the block's first address (RDRAM, the ROM
// image or SP memory); up to 1025 words are read from it (the word after
// the page end tells whether the last word's delay slot is a NOP), which
// the zero tails of the memory areas keep inside their arrays.
void compile_page_block(const uint32_t* source, PageBlock* block, uint32_t entry_addr);

// Start of a run of a block core: frees every block, clears the block
// table and marks every page invalid.
void reset_page_blocks();
// End of a run: frees every block (records, code, link table, the block).
void free_page_blocks();

// Self-modifying code, after a store to `addr`: when the page is marked
// valid and the record at that address has been decoded, mark the page
// invalid so that its records are rebuilt before they run again. A KSEG0
// or KSEG1 address is looked at in both views.
void note_code_store(uint32_t addr);

// A TLB-mapped block's words still come from the physical page they were
// decoded from: its start translates to the page of `source`, and that
// page's block has not been initialised again since (which would have
// thrown away the marks a store there is seen by).
bool mapped_source_current(const PageBlock* b);

// Where the recompiler joins block initialisation and compilation. All
// null until the recompiler exists; they are called only while
// recompiler_mode is set.
struct RecompilerHooks {
  // init_page_block: set up the code buffer and link table, reset the
  // register cache (before the records are touched).
  void (*init_begin)(PageBlock* block);
  // Current emission offset within the block's code buffer.
  uint32_t (*code_position)();
  // First initialisation: the not-compiled stub of one record.
  void (*emit_stub)(InstrRecord* rec);
  // Re-initialisation: point every record's code_offset at its stub and
  // move the code position to the end of the stubs.
  void (*reuse_stubs)(PageBlock* block);
  // End of init_page_block / compile_page_block bookkeeping: flush the
  // register cache and store position, capacity and link table back.
  void (*init_end)(PageBlock* block);
  // compile_page_block: resume emission into the block, take its link
  // table, reset the register cache at the entry record.
  void (*compile_begin)(PageBlock* block, uint32_t entry_index);
  // Flush the register cache (delay-slot countdown).
  void (*flush)();
  // A pass that stopped inside its page: jump to the following address.
  void (*emit_fall_through)(uint32_t target);
  // An end-of-block record: its interpreter delegation.
  void (*emit_end_of_block)(InstrRecord* rec);
  // Build the entry wrappers of records first..last-1 and resolve the
  // block's link entries, then store the block's state back.
  void (*compile_end)(PageBlock* block, uint32_t first, uint32_t last);
  // Release the block's code buffer and link table.
  void (*free_code)(PageBlock* block);
};
extern RecompilerHooks rc_hooks;

// The trace logger's operation: while non-null, every record a compile
// pass decodes runs it instead of its own (kept in trace_saved_op).
extern OpFn trace_record_op;
