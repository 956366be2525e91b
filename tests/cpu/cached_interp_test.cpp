// The cached interpreter on words placed in memory: it leaves the machine
// exactly as the pure interpreter does in the cases where a block core's
// own mechanics (page blocks, end-of-block records, the jump path) are
// involved, and it rebuilds decoded code only when it has to.
#include "core/r4300/cached_interp.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/emu/test_entry.h"
#include "core/r4300/cached_ops.h"
#include "core/r4300/state.h"
#include "core/r4300/tlb.h"
#include "memory/memory.h"
#include "mips_encode.h"
#include "recompiler/blocks.h"
#include "recompiler/decoder.h"

namespace {

using namespace mips;

constexpr uint32_t kTlbwi = 0x42000002;

struct Placed {
  uint32_t addr;  // KSEG0 address
  std::vector<uint32_t> words;
};

struct Program {
  const char* what;
  std::vector<Placed> code;
  uint32_t start;
  uint32_t stop;          // run until the next instruction would be here
  bool map_tlb = false;   // 0x00400000 (even page) -> physical 0x00100000, odd page invalid
};

// What a run leaves that the cases compare.
struct Outcome {
  int64_t gpr[32];
  uint32_t cop0[32];
  uint32_t pc;
  TestStop stop;
  bool operator==(const Outcome& o) const {
    return std::equal(gpr, gpr + 32, o.gpr) && std::equal(cop0, cop0 + 32, o.cop0) && pc == o.pc &&
           stop == o.stop;
  }
};

class CachedInterpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rom = nullptr;
    rom_size = 0;
  }
  void TearDown() override { free_page_blocks(); }

  static void place(uint32_t addr, const std::vector<uint32_t>& words) {
    test_write_rdram(addr & 0x7FFFFF, words.data(), words.size());
  }

  static Outcome run(CoreKind core, const Program& p) {
    test_machine_init();
    for (const Placed& c : p.code) place(c.addr, c.words);
    if (p.map_tlb) {
      r4300.cop0[CP0_INDEX] = 0;
      r4300.cop0[CP0_PAGEMASK] = 0;
      r4300.cop0[CP0_ENTRYHI] = 0x00400000;
      r4300.cop0[CP0_ENTRYLO0] = (0x100 << 6) | (3 << 3) | 0x7;  // valid, dirty, global
      r4300.cop0[CP0_ENTRYLO1] = 0x1;                            // invalid, global
      tlb_write_index(false);
    }
    EXPECT_TRUE(test_start(core, p.start));
    Outcome o{};
    o.stop = test_run({.max_instructions = 10000, .stop_address = p.stop});
    std::copy(r4300.gpr, r4300.gpr + 32, o.gpr);
    std::copy(r4300.cop0, r4300.cop0 + 32, o.cop0);
    o.pc = core_driver(core)->current_address();
    return o;
  }
};

TEST_F(CachedInterpTest, EveryIdentifierHasAnOperation) {
  test_machine_init();
  ASSERT_TRUE(test_start(CORE_INTERPRETER, 0x80001000));
  for (uint32_t id = 0; id < ID_COUNT; ++id) EXPECT_NE(interp_ops[id], nullptr) << instr_id_name(id);
}

// The vector of a TLB miss taken by a delay-slot fetch: both cores run the
// vector's first instruction as the delay slot and again after the
// deferred jump (see cached_interp.h); JAL does not link.
TEST_F(CachedInterpTest, BlockMechanicsGiveThePureInterpretersMachine) {
  const Program programs[] = {
      {"JAL in the last word of a mapped page, its slot's fetch misses",
       {{0x80100FF8, {addiu(2, 0, 1), jal(0x80002000)}},
        {0x80000180, {addiu(8, 8, 1), j(0x80003000), nop}},
        {0x80002000, {addiu(9, 0, 1)}}},
       0x00400FF8, 0x80003000, true},
      {"branch in a page's last word, slot in the next page, target in the first",
       {{0x80001FF0, {addiu(2, 0, 3), addiu(3, 0, 0), nop, beq(0, 0, -4)}},
        {0x80002000, {addiu(3, 3, 1)}}},
       0x80001FF0, 0x80001FF8, false},
      {"likely branch not taken in a page's last word skips the next page's first",
       {{0x80001FF8, {addiu(2, 0, 1), beql(2, 0, 10)}}, {0x80002000, {addiu(3, 0, 7), addiu(4, 0, 9)}}},
       0x80001FF8, 0x80002008, false},
      {"idle loop whose condition is false runs as a plain branch",
       {{0x80001000, {addiu(2, 0, 1), bne(0, 0, -1), nop, addiu(2, 2, 1)}}},
       0x80001000, 0x80001010, false},
      // The new page holds the same words, so the TLB write's checksum
      // finds the decoded page unchanged. The copy's own page has run code
      // (at 0x800), so it is valid, but not the word the store then
      // changes: nothing marks a page, and the call must still run what
      // the copy holds now.
      {"mapped page moved to a copy of its words, then the copy changed",
       {{0x80100000, {addiu(2, 0, 1), jr(31), nop}},
        {0x80100800, {jr(31), nop}},
        {0x80110000, {addiu(2, 0, 1), jr(31), nop}},
        {0x80110800, {jr(31), nop}},
        {0x80001000, {lui(13, 0x8011), ori(13, 13, 0x800), jalr(31, 13), nop,
                      lui(9, 0x0040), jalr(31, 9), nop, addu(16, 2, 0),
                      ori(10, 0, (0x110 << 6) | 0x1F), mtc0(10, CP0_ENTRYLO0), kTlbwi,
                      lui(11, 0x8011), lui(12, 0x2402), ori(12, 12, 2), sw(12, 0, 11),
                      jalr(31, 9), nop, addu(17, 2, 0), j(0x80003000), nop}}},
       0x80001000, 0x80003000, true},
      {"jump to an unmapped address takes the fetch miss at the target",
       {{0x80001000, {lui(5, 0x0070), jr(5), addiu(6, 0, 2)}},
        {0x80000000, {addiu(8, 8, 1), j(0x80003000), nop}}},
       0x80001000, 0x80003000, false},
  };
  for (const Program& p : programs) {
    SCOPED_TRACE(p.what);
    const Outcome pure = run(CORE_PURE_INTERPRETER, p);
    free_page_blocks();
    const Outcome cached = run(CORE_INTERPRETER, p);
    EXPECT_EQ(pure.stop, TestStop::Address);
    EXPECT_TRUE(pure == cached) << "pc " << std::hex << pure.pc << " / " << cached.pc << ", count "
                                << pure.cop0[CP0_COUNT] << " / " << cached.cop0[CP0_COUNT]
                                << ", EPC " << pure.cop0[CP0_EPC] << " / " << cached.cop0[CP0_EPC];
    for (int i = 0; i < 32; ++i) EXPECT_EQ(pure.gpr[i], cached.gpr[i]) << "gpr " << i;
  }
  EXPECT_EQ(run(CORE_INTERPRETER, programs[4]).gpr[17], 2) << "the moved page's new word ran";

  // The delay-slot miss in detail.
  const Outcome o = run(CORE_INTERPRETER, programs[0]);
  EXPECT_EQ(o.gpr[31], 0) << "JAL links only when its slot raised nothing";
  EXPECT_EQ(o.gpr[9], 0) << "the jump target never ran";
  EXPECT_EQ(o.gpr[8], 2) << "the vector's first instruction ran as the slot and at the vector";
  EXPECT_EQ(o.cop0[CP0_EPC], 0x00400FFCu) << "EPC is the branch";
  EXPECT_NE(o.cop0[CP0_CAUSE] & 0x80000000u, 0u) << "Cause BD";
  EXPECT_EQ(o.cop0[CP0_BADVADDR], 0x00401000u);
}

// Stores look at the record of the address they write: a decoded one makes
// its page be built again, a never-decoded one leaves the page as it is.
TEST_F(CachedInterpTest, OnlyStoresIntoDecodedWordsRebuildThePage) {
  struct Case {
    const char* what;
    int16_t offset;  // of the stored word from 0x80001000
    bool rebuilt;
  } cases[] = {
      {"into a word the pass never reached", 0x100, false},
      {"into the decoded jump's delay slot", 0x10, true},
      {"into a data word of another page", 0x1100, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test_machine_init();
    // Decodes 0x80001000..0x80001014 (the pass ends after J's slot), then
    // the store runs from the jump target in the same page.
    place(0x80001000, {lui(6, 0x8000), ori(6, 6, 0x1000), addiu(5, 0, 0), j(0x80001800), nop, nop});
    place(0x80001800, {sw(5, c.offset, 6), j(0x80003000), nop});
    ASSERT_TRUE(test_start(CORE_INTERPRETER, 0x80001000));
    ASSERT_EQ(test_run({.max_instructions = 100, .stop_address = 0x80003000}), TestStop::Address);
    const PageBlock* b = blocks[0x80001];
    ASSERT_NE(b, nullptr);
    // One initialisation for the first entry; one more when rebuilt.
    EXPECT_EQ(b->inits, c.rebuilt ? 2u : 1u);
  }
}

// Freeing the blocks (end of a run) leaves no pointer to them: a store's
// check and a refresh afterwards touch no freed memory (ASan would stop it).
TEST_F(CachedInterpTest, FreedBlocksLeaveNoCurrentBlock) {
  test_machine_init();
  place(0x80001000, {addiu(2, 0, 1), j(0x80003000), nop});
  ASSERT_TRUE(test_start(CORE_INTERPRETER, 0x80001000));
  ASSERT_EQ(test_run({.max_instructions = 100, .stop_address = 0x80003000}), TestStop::Address);
  EXPECT_TRUE(cached::on_block());
  free_page_blocks();
  EXPECT_FALSE(cached::on_block());
  cached::after_store();
  cached::refresh_current_block();
}

}  // namespace
