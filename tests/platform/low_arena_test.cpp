/*
 * Checks that data and executable blocks lie below 2 GiB, that data memory comes back zeroed, and
 * that a grown executable block still runs. Frees and grows take the block's size from the caller,
 * so each test repeats the size it asked for.
 */
#include "platform/low_arena.h"

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>

namespace {

constexpr uintptr_t k2GiB = uintptr_t(1) << 31;

TEST(LowArena, DataAndCodeLieBelow2GiB) {
  void* a = low_arena_alloc(100);
  void* b = low_arena_alloc(1 << 20);
  void* c = exec_alloc(1000);
  for (void* p : {a, b, c}) {
    ASSERT_NE(p, nullptr);
    EXPECT_LT(reinterpret_cast<uintptr_t>(p), k2GiB);
    EXPECT_TRUE(in_low_arena(p));
  }
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 64, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(c) % 16, 0u);
  int on_stack = 0;
  EXPECT_FALSE(in_low_arena(&on_stack));

  // Memory handed out again after a free is zeroed.
  std::memset(a, 0xAB, 100);
  low_arena_free(a, 100);
  auto* again = static_cast<unsigned char*>(low_arena_alloc(100));
  for (int i = 0; i < 100; ++i) ASSERT_EQ(again[i], 0) << i;
  low_arena_free(again, 100);
  low_arena_free(b, 1 << 20);
  exec_free(c, 1000);
}

TEST(LowArena, ExecGrowKeepsContentsAndRuns) {
  // mov eax, 42 ; ret
  const unsigned char code[] = {0xB8, 42, 0, 0, 0, 0xC3};
  auto* p = static_cast<unsigned char*>(exec_alloc(1000));
  std::memcpy(p, code, sizeof code);
  // Each filler byte is the low byte of its index, so a short or shifted copy shows up.
  for (int i = sizeof code; i < 1000; ++i) p[i] = static_cast<unsigned char>(i);
  auto* q = static_cast<unsigned char*>(exec_grow(p, 1000, 2000));
  ASSERT_NE(q, nullptr);
  EXPECT_LT(reinterpret_cast<uintptr_t>(q), k2GiB);
  EXPECT_EQ(std::memcmp(q, code, sizeof code), 0);
  for (int i = sizeof code; i < 1000; ++i) ASSERT_EQ(q[i], static_cast<unsigned char>(i)) << i;
  auto fn = reinterpret_cast<int (*)()>(q);
  EXPECT_EQ(fn(), 42);
  // Only q is freed, with its new size; exec_grow has taken over p.
  exec_free(q, 2000);
}

}  // namespace
