// Instruction records and page blocks shared by the decoder, the three
// cores and the recompiler. The layout is fixed for the whole run; the
// recompiler addresses fields by offsetof() and indexes record arrays by
// sizeof(InstrRecord).
#pragma once
#include <cstddef>
#include <cstdint>

using OpFn = void (*)();

// Operand forms. All overlay the same 32-byte area (three host pointers
// plus small fields in the R form).
struct OperandsI {
  int64_t* rs;
  int64_t* rt;
  int16_t immediate;
};
struct OperandsJ {
  uint32_t inst_index;
};
struct OperandsR {
  int64_t* rs;
  int64_t* rt;
  int64_t* rd;
  uint8_t sa;
  uint8_t rd_number;
};
// COP0 moves: rd points at the 32-bit COP0 register.
struct OperandsRC0 {
  int64_t* rs;
  int64_t* rt;
  uint32_t* rd;
  uint8_t sa;
  uint8_t rd_number;
};
struct OperandsF {
  uint8_t ft, fs, fd;
};
struct OperandsLF {
  uint8_t base;
  uint8_t ft;
  int16_t offset;
};

union Operands {
  OperandsI i;
  OperandsJ j;
  OperandsR r;
  OperandsRC0 rc0;
  OperandsF f;
  OperandsLF lf;
  uint8_t raw[32];  // SYNC keeps its bits 6-10 in raw[0]
};
static_assert(sizeof(Operands) == 32);

struct InstrRecord {
  OpFn op;
  Operands f;
  uint32_t addr;
  uint32_t code_offset;      // recompiler: offset into the block's code
  int32_t has_wrapper;       // recompiler: enter through entry_wrapper
  uint32_t id;               // instruction identifier chosen by the decoder (recompiler/decoder.h)
  uint32_t* entry_registers[8];  // recompiler: x86 reg -> R4300 word it must hold
  uint8_t entry_wrapper[80];     // recompiler: loads entry_registers, continues
  OpFn trace_saved_op;
  uint32_t trace_word;
};

struct LinkEntry {
  uint32_t target_addr;
  uint32_t patch_pos;
};

struct PageBlock {
  InstrRecord* records;  // kBlockRecords entries, never moved
  uint32_t start;
  uint32_t end;
  uint8_t* code;
  uint32_t code_size;
  uint32_t code_capacity;
  LinkEntry* link_table;
  int32_t link_count;
  uint32_t checksum;
  // Bookkeeping of the block cores, outside the part generated code reads:
  uint32_t inits;            // times init_page_block has run on this block
  PageBlock* source;         // TLB-mapped block: the block of the physical page
  uint32_t source_inits;     //   its words come from, and that block's inits then
};

constexpr uint32_t kBlockLength = 1024;  // words per 4 KB page
constexpr uint32_t kBlockRecords = kBlockLength + kBlockLength / 4 + 1;  // 1281

// Block table and invalid-page table, 1,048,576 entries each, indexed by
// virtual address >> 12. Both live in the low arena.
extern PageBlock** blocks;
extern uint8_t* invalid_code;
