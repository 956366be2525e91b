// Page blocks: initialisation with mirrors and mapped pages, the end
// conditions of a compile pass, and the store-side invalidation rule.
#include "recompiler/blocks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/emu/run_state.h"
#include "core/r4300/state.h"
#include "mips_encode.h"
#include "recompiler/decoder.h"

namespace {

class BlocksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_pure_ = pure_interpreter;
    pure_interpreter = 0;
    recompiler_mode = 0;
    r4300_reset_state();
    reset_page_blocks();
    source_.assign(kBlockRecords + 1, mips::addiu(1, 1, 1));
  }
  void TearDown() override {
    free_page_blocks();
    pure_interpreter = saved_pure_;
    trace_record_op = nullptr;
  }
  static std::string id(const PageBlock* b, uint32_t i) { return instr_id_name(b->records[i].id); }
  PageBlock* compile(uint32_t start, uint32_t entry_index) {
    PageBlock* b = page_block_for(start);
    init_page_block(b);
    compile_page_block(source_.data(), b, start + 4 * entry_index);
    return b;
  }

  std::vector<uint32_t> source_;  // the page's words and the ones after it
  uint32_t saved_pure_ = 0;
};

TEST_F(BlocksTest, InitialisationResetsRecordsAndTheInvalidMark) {
  PageBlock* b = page_block_for(0x80004123);
  EXPECT_EQ(b->start, 0x80004000u);
  EXPECT_EQ(b->end, 0x80005000u);
  EXPECT_EQ(page_block_for(0x80004FFC), b);
  init_page_block(b);
  EXPECT_EQ(invalid_code[0x80004], 0);
  for (uint32_t i = 0; i < kBlockLength; ++i) {
    ASSERT_EQ(b->records[i].id, uint32_t(ID_NOT_COMPILED));
    ASSERT_EQ(b->records[i].addr, 0x80004000u + 4 * i);
  }
  // Re-initialising after a pass throws the decoded records away.
  compile_page_block(source_.data(), b, 0x80004000);
  EXPECT_EQ(id(b, 5), "ADDIU");
  invalid_code[0x80004] = 1;
  init_page_block(b);
  EXPECT_EQ(id(b, 5), "NOT_COMPILED");
  EXPECT_EQ(b->records[5].addr, 0x80004014u);
  EXPECT_EQ(invalid_code[0x80004], 0);
}

TEST_F(BlocksTest, Kseg0AndKseg1MirrorsAreInitialisedTogether) {
  init_page_block(page_block_for(0x80010000));
  EXPECT_EQ(invalid_code[0xA0010], 0);
  ASSERT_NE(blocks[0xA0010], nullptr);
  EXPECT_EQ(blocks[0xA0010]->records[0].id, uint32_t(ID_NOT_COMPILED));

  // A valid mirror is left alone.
  PageBlock* k1 = page_block_for(0xA0020000);
  init_page_block(k1);  // also initialises 0x80020000
  compile_page_block(source_.data(), blocks[0x80020], 0x80020000);
  invalid_code[0xA0020] = 1;
  init_page_block(k1);
  EXPECT_EQ(id(blocks[0x80020], 0), "ADDIU");
}

TEST_F(BlocksTest, MappedBlockInitialisesItsPhysicalPage) {
  tlb_lut_r[0x00400] = 0x80000000 | 0x00123000;
  PageBlock* b = page_block_for(0x00400000);
  init_page_block(b);
  EXPECT_EQ(invalid_code[0x00400], 0);
  EXPECT_EQ(invalid_code[0x80123], 0);
  ASSERT_NE(blocks[0x80123], nullptr);

  // Decoding the mapped page marks the physical words' records.
  compile_page_block(source_.data(), b, 0x00400000);
  EXPECT_EQ(id(blocks[0x80123], 0), "NOT_COMPILED_MAPPED");
  EXPECT_EQ(id(blocks[0x80123], 1023), "NOT_COMPILED_MAPPED");
  // A mapped block stops at its page end and gets two end records.
  EXPECT_EQ(id(b, 1023), "ADDIU");
  EXPECT_EQ(id(b, 1024), "END_OF_BLOCK");
  EXPECT_EQ(id(b, 1025), "END_OF_BLOCK");
  EXPECT_EQ(b->records[1024].addr, 0x00401000u);
}

// Every pass stops at its page end, KSEG0 too: the words after it belong to
// the next page's block, where stores and DMA into them are seen.
TEST_F(BlocksTest, Kseg0PassStopsAtThePageEnd) {
  PageBlock* b = compile(0x80001000, 0);
  EXPECT_EQ(id(b, 1023), "ADDIU");
  EXPECT_EQ(id(b, 1024), "END_OF_BLOCK");
  EXPECT_EQ(b->records[1024].addr, 0x80002000u);
  EXPECT_EQ(id(b, 1025), "END_OF_BLOCK");
  EXPECT_EQ(id(b, 1026), "NOT_COMPILED");
}

TEST_F(BlocksTest, JumpEndsThePassAfterItsDelaySlot) {
  source_[999] = mips::j(0x80001000);
  PageBlock* b = compile(0x80001000, 0);
  EXPECT_EQ(id(b, 999), "J_OUT");
  EXPECT_EQ(id(b, 1000), "ADDIU");
  EXPECT_EQ(id(b, 1001), "NOT_COMPILED");  // falls through there, no end records

  // JR and ERET end a pass too: ERET at once, JR after its slot.
  source_[20] = mips::jr(31);
  source_[40] = mips::eret;
  b = compile(0x80002000, 10);
  EXPECT_EQ(id(b, 9), "NOT_COMPILED");  // before the entry
  EXPECT_EQ(id(b, 21), "ADDIU");
  EXPECT_EQ(id(b, 22), "NOT_COMPILED");
  b = compile(0x80003000, 30);
  EXPECT_EQ(id(b, 40), "ERET");
  EXPECT_EQ(id(b, 41), "NOT_COMPILED");
}

TEST_F(BlocksTest, SpMemoryBlockStopsAtItsPageEnd) {
  PageBlock* b = compile(0xA4000000, 16);
  EXPECT_EQ(id(b, 15), "NOT_COMPILED");
  EXPECT_EQ(id(b, 1023), "ADDIU");
  EXPECT_EQ(id(b, 1024), "END_OF_BLOCK");
  EXPECT_EQ(id(b, 1025), "END_OF_BLOCK");
}

TEST_F(BlocksTest, DelaySlotNopSelectsTheIdleBranch) {
  source_[3] = mips::beq(0, 0, -1);
  source_[4] = mips::nop;
  source_[7] = mips::beq(0, 0, -1);
  PageBlock* b = compile(0x80001000, 0);
  EXPECT_EQ(id(b, 3), "BEQ_IDLE");
  EXPECT_EQ(id(b, 7), "BEQ");
}

TEST_F(BlocksTest, TraceLoggerReplacesTheOperation) {
  static int traced = 0;
  trace_record_op = [] { ++traced; };
  PageBlock* b = compile(0x80001000, 0);
  EXPECT_EQ(b->records[2].op, trace_record_op);
  EXPECT_EQ(b->records[2].trace_word, source_[2]);
  EXPECT_EQ(b->records[2].trace_saved_op, interp_ops[ID_ADDIU]);
  EXPECT_EQ(id(b, 2), "ADDIU");
}

TEST_F(BlocksTest, StoresInvalidateOnlyDecodedCode) {
  compile(0x80001000, 512);
  note_code_store(0x80001010);  // record 4: never decoded
  EXPECT_EQ(invalid_code[0x80001], 0);
  note_code_store(0x80001810);  // record 516: decoded
  EXPECT_EQ(invalid_code[0x80001], 1);

  // A store into the words a block decoded past its own page end concerns
  // only the page written.
  invalid_code[0x80001] = 0;
  note_code_store(0x80002010);
  EXPECT_EQ(invalid_code[0x80001], 0);
}

}  // namespace
