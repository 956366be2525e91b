// The register cache drives real code: each test compiles a short pass of
// pretend records with it, runs the result against the processor's register
// file and checks memory, the cache state and the entry requirements.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "code_fixture.h"
#include "core/r4300/state.h"
#include "recompiler/decoder.h"
#include "recompiler/x86/regcache.h"

using namespace x86;

namespace {

uint32_t* low(int gpr) { return reinterpret_cast<uint32_t*>(&r4300.gpr[gpr]); }

class RegCache : public ::testing::Test {
 protected:
  static constexpr int kRecords = 16;
  void SetUp() override {
    low_arena_init();
    // Wrappers run from the record array: executable memory, as the
    // recompiler allocates it.
    records_ = static_cast<InstrRecord*>(exec_alloc(kRecords * sizeof(InstrRecord)));
    std::memset(static_cast<void*>(records_), 0, kRecords * sizeof(InstrRecord));
    block_ = low_arena_new<PageBlock>();
    for (int i = 0; i < 32; ++i) r4300.gpr[i] = int64_t(0x0101010101010101ull * i);
    cur_record = records_;
    rc_set_interpreter_entry(nullptr);  // plain wrappers, whatever ran before
    rc_reset(records_);
  }
  void TearDown() override {
    exec_free(records_, kRecords * sizeof(InstrRecord));
    low_arena_free(block_, sizeof(PageBlock));
  }
  // The next record of the pass starts at the current code position.
  void next_record(int index) {
    cur_record = &records_[index];
    rc_reset_entry(cur_record);
  }
  void check() {
    const char* fault = rc_check_invariants();
    ASSERT_EQ(fault, nullptr) << fault;
  }
  InstrRecord* records_;
  PageBlock* block_;
};

TEST_F(RegCache, GprZeroReadsAsXorAndThirtyTwoBitResultsAreStoredSignExtended) {
  EmittedFunction fn(false);
  next_record(0);
  r4300.gpr[0] = 0x5555555555555555;  // never read: XOR produces 0
  const Reg z = rc_allocate(low(0));
  EXPECT_EQ(fn.bytes()[code_pos - 2], 0x31);  // XOR r, r
  const Reg w = rc_allocate_for_write(low(5));
  mov_reg_reg(w, z);
  alu_reg_imm32(OR, w, 0x80000001);
  const Reg v = rc_allocate_for_write(low(6));
  mov_reg_imm32(v, 0x7FFFFFFF);
  check();
  rc_flush_all();
  fn.finish();
  enter_code(fn.bytes());
  EXPECT_EQ(uint64_t(r4300.gpr[5]), 0xFFFFFFFF80000001ull);
  EXPECT_EQ(uint64_t(r4300.gpr[6]), 0x000000007FFFFFFFull);
  EXPECT_EQ(uint64_t(r4300.gpr[0]), 0x5555555555555555ull);  // not written
}

TEST_F(RegCache, VictimIsTheEarliestUsedRegisterAndTheLowestOnATie) {
  EmittedFunction fn(false);
  next_record(0);
  Reg first[7];
  for (int i = 0; i < 7; ++i) first[i] = rc_allocate(low(i + 1));  // all used by record 0
  EXPECT_EQ(first[0], EAX);
  EXPECT_EQ(first[3], EBX);
  EXPECT_EQ(first[4], EBP);  // ESP skipped
  EXPECT_EQ(least_recent(), EAX);  // a tie: the lowest number
  EXPECT_EQ(least_recent_except(EAX), ECX);
  next_record(1);
  for (int i : {0, 1, 3, 4, 5, 6}) rc_allocate(low(i + 1));  // EDX stays at record 0
  EXPECT_EQ(least_recent(), EDX);
  const Reg r = rc_allocate(low(20));
  EXPECT_EQ(r, EDX);
  EXPECT_EQ(rc_state(EDX).content, low(20));
  check();
  rc_flush_all();
  for (Reg reg : {EAX, ECX, EDX, EBX, EBP, ESI, EDI}) EXPECT_EQ(rc_state(reg).last_use, nullptr);
}

TEST_F(RegCache, PairsFromDirtyThirtyTwoBitValuesAndFlushThroughTheHighHalf) {
  EmittedFunction fn(false);
  next_record(0);
  const Reg w = rc_allocate_for_write(low(7));
  mov_reg_imm32(w, 0x80000010);  // dirty 32-bit value
  next_record(1);
  const Reg hi = rc_allocate_pair_high(low(7));  // materialised by MOV, SAR 31
  const Reg lo = rc_allocate_pair_low(low(7));
  EXPECT_EQ(lo, w);
  EXPECT_NE(hi, lo);
  EXPECT_TRUE(rc_state(hi).dirty);
  EXPECT_EQ(rc_state(hi).content, low(7) + 1);
  EXPECT_EQ(rc_state(hi).partner, int(lo));
  check();
  // A 64-bit write pair, flushed through its high register.
  next_record(2);
  const Reg l2 = rc_allocate_pair_low_for_write(low(8));
  const Reg h2 = rc_allocate_pair_high_for_write(low(8));
  mov_reg_imm32(l2, 0x89ABCDEF);
  mov_reg_imm32(h2, 0x01234567);
  check();
  rc_flush(h2);
  EXPECT_EQ(rc_state(l2).last_use, nullptr);
  EXPECT_EQ(rc_state(h2).last_use, nullptr);
  // ECX for a shift count: it held the pair's high half, so the pair is
  // written back and the low word loaded; made a pair again, then cut.
  next_record(3);
  const Reg c = rc_allocate_fixed(ECX, low(7));
  EXPECT_EQ(c, ECX);
  EXPECT_EQ(rc_state(ECX).content, low(7));
  EXPECT_EQ(rc_state(ECX).partner, -1);
  EXPECT_EQ(rc_state(lo).last_use, nullptr);
  rc_allocate_pair_high(low(7));
  EXPECT_GE(rc_state(ECX).partner, 0);
  rc_force_32(ECX);
  EXPECT_EQ(rc_state(ECX).partner, -1);
  check();
  rc_flush_all();
  fn.finish();
  r4300.gpr[7] = 0;
  r4300.gpr[8] = 0;
  enter_code(fn.bytes());
  EXPECT_EQ(uint64_t(r4300.gpr[7]), 0xFFFFFFFF80000010ull);
  EXPECT_EQ(uint64_t(r4300.gpr[8]), 0x0123456789ABCDEFull);
}

// Entered in the middle of the pass through its wrapper, a record finds the
// registers later code reads before writing and those written back dirty.
TEST_F(RegCache, EntryWrappersLoadExactlyWhatTheRestOfThePassNeeds) {
  EmittedFunction fn(false);
  block_->code = *fn.buffer_field();
  next_record(0);
  const Reg a = rc_allocate(low(1));
  const Reg w = rc_allocate_for_write(low(2));
  mov_reg_reg(w, a);
  alu_reg_imm32(ADD, w, 5);  // gpr2 = gpr1 + 5
  next_record(1);
  const Reg c = rc_allocate(low(3));
  next_record(2);
  const Reg a2 = rc_allocate(low(1));
  const Reg c2 = rc_allocate(low(3));
  const Reg x = rc_allocate_for_write(low(4));
  mov_reg_reg(x, a2);
  alu_reg_reg(ADD, x, c2);  // gpr4 = gpr1 + gpr3
  next_record(3);
  rc_flush_all();
  fn.finish();
  block_->code = fn.bytes();
  build_entry_wrappers(block_, &records_[0], &records_[3]);
  EXPECT_EQ(a, a2);
  EXPECT_EQ(c, c2);

  auto required = [&](int rec) {
    std::vector<std::pair<int, uint32_t*>> list;
    for (int k = 0; k < 8; ++k)
      if (records_[rec].entry_registers[k]) list.emplace_back(k, records_[rec].entry_registers[k]);
    return list;
  };
  using List = std::vector<std::pair<int, uint32_t*>>;
  EXPECT_EQ(required(0), List{});
  EXPECT_EQ(records_[0].has_wrapper, 0);
  EXPECT_EQ(required(1), (List{{a, low(1)}, {w, low(2)}}));
  // Record 2 also needs gpr3, read by its own code before the pass reaches it.
  List want2{{a, low(1)}, {w, low(2)}, {c, low(3)}};
  std::sort(want2.begin(), want2.end());
  EXPECT_EQ(required(2), want2);
  List want3{{w, low(2)}, {x, low(4)}};
  std::sort(want3.begin(), want3.end());
  EXPECT_EQ(required(3), want3);

  const auto set = [](int64_t g1, int64_t g2, int64_t g3, int64_t g4) {
    r4300.gpr[1] = g1;
    r4300.gpr[2] = g2;
    r4300.gpr[3] = g3;
    r4300.gpr[4] = g4;
  };
  set(10, 0, 20, 0);
  enter_code(fn.bytes() + records_[0].code_offset);
  EXPECT_EQ(r4300.gpr[2], 15);
  EXPECT_EQ(r4300.gpr[4], 30);
  set(10, 100, 20, 0);  // from record 1: gpr2 is the saved dirty value
  ASSERT_EQ(records_[1].has_wrapper, 1);
  enter_code(records_[1].entry_wrapper);
  EXPECT_EQ(r4300.gpr[2], 100);
  EXPECT_EQ(r4300.gpr[4], 30);
  set(-1, 7, 20, 0);  // from record 2: the results sign-extended
  enter_code(records_[2].entry_wrapper);
  EXPECT_EQ(r4300.gpr[2], 7);
  EXPECT_EQ(r4300.gpr[4], 19);
  set(0, 8, 0, -3);  // from record 3: the write-back only
  enter_code(records_[3].entry_wrapper);
  EXPECT_EQ(r4300.gpr[2], 8);
  EXPECT_EQ(r4300.gpr[4], -3);
}

// The wrapper reads the buffer's address at run time: after the buffer has
// moved it still enters the right code.
TEST_F(RegCache, WrappersFollowAMovedBuffer) {
  EmittedFunction fn(false);
  block_->code = fn.bytes();
  next_record(0);
  const Reg a = rc_allocate(low(9));
  next_record(1);
  const Reg b = rc_allocate_for_write(low(10));
  mov_reg_reg(b, rc_allocate(low(9)));
  alu_reg_imm32(XOR, b, 0xFFFF);
  EXPECT_NE(a, b);
  rc_flush_all();
  const uint8_t* before = fn.bytes();
  for (int i = 0; i < 12000; ++i) emit_byte(0x90);  // the buffer moves, code after the flush
  fn.finish();
  EXPECT_NE(fn.bytes(), before);
  block_->code = fn.bytes();
  build_entry_wrappers(block_, &records_[0], &records_[1]);
  ASSERT_EQ(records_[1].has_wrapper, 1);
  r4300.gpr[9] = 0x1234;
  enter_code(records_[1].entry_wrapper);
  EXPECT_EQ(r4300.gpr[10], 0x1234 ^ 0xFFFF);
}

}  // namespace
