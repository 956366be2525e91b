// Breakpoints on the interpreter cores: execution breakpoints on the trace
// ROM, marker words, memory breakpoints with their break values, and the
// registrations' handles and owners.
#include "LuaExtension/breakpoints.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "../cpu/mips_encode.h"
#include "core/emu/run_state.h"
#include "core/emu/state_digest.h"
#include "core/emu/test_entry.h"
#include "core/r4300/state.h"
#include "memory/memory.h"
#include "rom/rom_image.h"
#include "rom_runner.h"
#include "savestate/savestate_file.h"

namespace {

using namespace mips;

// Owners as the script host would pass them.
const int owner_a = 0, owner_b = 0;
// An owner is only an address. Both ints hold 0, yet they are separate objects, so A and B differ.
const BreakOwner A = &owner_a, B = &owner_b;

// Runs each test once per core on a freshly initialised machine. The selected core, the ROM
// pointer and the breakpoints are global, so SetUp and TearDown keep one test's choices from
// reaching the next.
class BreakpointTest : public ::testing::TestWithParam<CoreKind> {
 protected:
  void SetUp() override {
    saved_core_ = core_selector;
    // Chosen before any breakpoint is added, because add_breakpoint accepts or refuses a kind
    // according to the selected core.
    core_selector = GetParam();
    rom = nullptr;
    rom_size = 0;
    test_machine_init();
  }
  void TearDown() override {
    // The registered functions capture locals of the test body by reference, so no registration
    // may outlive the test.
    remove_all_breakpoints();
    core_selector = saved_core_;
  }
  static void place(uint32_t addr, std::initializer_list<uint32_t> words) {
    // The mask turns a cached or uncached address into an offset in the 8 MB of RDRAM: 0x80001000
    // becomes 0x1000.
    test_write_rdram(addr & 0x7FFFFF, words.begin(), words.size());
  }
  void start(uint32_t pc) { ASSERT_TRUE(test_start(GetParam(), pc)); }
  // GTEST_SKIP returns from this helper only, so a test that calls it has to check IsSkipped() and
  // return by itself.
  void boot_trace_rom() {
    const std::string path = romtest::built_rom("trace");
    if (load_rom_image(path) != 0) GTEST_SKIP() << "no trace ROM (" << path << ")";
    ASSERT_TRUE(test_boot_rom(GetParam()));
  }
  int saved_core_ = CORE_PURE_INTERPRETER;
};

TEST_P(BreakpointTest, ExecutionBreakpointFiresOncePerPass) {
  boot_trace_rom();
  if (IsSkipped()) return;
  std::vector<uint32_t> hits;
  auto record = [&](uint32_t addr, uint32_t size) {
    // An execution breakpoint has no access width, so its function gets size 0.
    EXPECT_EQ(size, 0u);
    hits.push_back(addr);
  };
  // The loop body runs twice, its branch's delay slot twice, the jump
  // target of jal once, the entry once.
  for (uint32_t a : {0x8000040cu, 0x80000414u, 0x80000440u, 0x00000400u})
    ASSERT_NE(add_breakpoint(BreakKind::exec, a, A, record).handle, 0u);
  // The stop address is where the jal returns to, so the loop and the called routine have both
  // finished by then.
  ASSERT_EQ(test_run({.max_instructions = 1'000'000, .stop_address = 0x80000434}),
            TestStop::Address);
  // The hits come in program order, not in the order of registration. The entry was registered as
  // 0x00000400 and is reported as 0x80000400.
  EXPECT_EQ(hits, (std::vector<uint32_t>{0x80000400, 0x8000040c, 0x80000414, 0x8000040c,
                                         0x80000414, 0x80000440}));
}

// Checks which addresses each kind takes. Execution breakpoints and markers need an aligned word
// inside the 8 MB of RDRAM. Markers also take the uncached view at 0xA0000000, which execution
// breakpoints refuse, and a read breakpoint may lie outside RDRAM.
TEST_P(BreakpointTest, ExecutionAndMarkerAddressesAndCores) {
  struct Case {
    BreakKind kind;
    uint32_t addr;
    BreakError error;
  };
  const Case cases[] = {
      {BreakKind::exec, 0x80000002, BreakError::bad_address},
      {BreakKind::exec, 0x80800000, BreakError::bad_address},
      {BreakKind::exec, 0xA0000400, BreakError::bad_address},
      {BreakKind::exec, 0x807FFFFC, BreakError::none},
      {BreakKind::exec, 0x00001000, BreakError::none},  // bit 31 is set
      {BreakKind::marker, 0x80000402, BreakError::bad_address},
      {BreakKind::marker, 0x80800000, BreakError::bad_address},
      {BreakKind::marker, 0xB0000000, BreakError::bad_address},  // the cartridge, not RDRAM
      {BreakKind::marker, 0xA0000400, BreakError::none},
      {BreakKind::read, 0xB0000000, BreakError::none},
  };
  for (const Case& c : cases) {
    const BreakAdded r = add_breakpoint(c.kind, c.addr, A, [](uint32_t, uint32_t) {});
    EXPECT_EQ(r.error, c.error) << std::hex << c.addr;
    // A handle of 0 means that nothing was registered, so it has to go together with an error and
    // never with success.
    EXPECT_EQ(r.handle != 0, c.error == BreakError::none) << std::hex << c.addr;
  }
  EXPECT_STREQ(break_error_text(BreakKind::exec, BreakError::bad_address),
               "SetPCBreak: 0x80000000 <= addr && addr < 0x80800000 && addr%4 == 0");
  remove_all_breakpoints();

  // Under the recompiler the two kinds that depend on instruction execution are refused even at a
  // valid address, while a memory breakpoint is still accepted.
  core_selector = CORE_RECOMPILER;
  for (BreakKind k : {BreakKind::exec, BreakKind::marker})
    EXPECT_EQ(add_breakpoint(k, 0x80000000, A, [](uint32_t, uint32_t) {}).error,
              BreakError::wrong_core);
  EXPECT_EQ(add_breakpoint(BreakKind::write, 0x80000000, A, [](uint32_t, uint32_t) {}).error,
            BreakError::none);
  EXPECT_STREQ(break_error_text(BreakKind::exec, BreakError::wrong_core),
               "this function works only in (pure) interpreter core(Menu->Option->Settings->"
               "General->CPU Core->Interpreter or Pure Interpreter)");
}

// Four functions share one address in the order a1, b1, a2, b2. The test removes a1 beforehand and
// lets b1 remove all of B's while the list is being walked, which must neither skip a2 nor call
// b2.
TEST_P(BreakpointTest, HandlesOwnersAndRemovalDuringAPass) {
  place(0x80001000, {addiu(2, 2, 1), addiu(2, 2, 1)});
  std::vector<std::string> calls;
  BreakHandle h_b2 = 0;
  const BreakHandle h_a1 = add_breakpoint(BreakKind::exec, 0x80001000, A, [&](uint32_t, uint32_t) {
                             calls.push_back("a1");
                           }).handle;
  const BreakHandle h_b1 = add_breakpoint(BreakKind::exec, 0x80001000, B, [&](uint32_t, uint32_t) {
                             calls.push_back("b1");
                             // Its script stops: all of B's go, this one's own function included.
                             remove_breakpoints_of(B);
                             // Uses a captured reference after the function's own registration has
                             // gone, so the function object has to stay alive until the call
                             // returns.
                             calls.push_back("b1 still runs");
                           }).handle;
  const BreakHandle h_a2 = add_breakpoint(BreakKind::exec, 0x80001000, A, [&](uint32_t, uint32_t) {
                             calls.push_back("a2");
                           }).handle;
  h_b2 = add_breakpoint(BreakKind::exec, 0x80001000, B, [&](uint32_t, uint32_t) {
           calls.push_back("b2");
         }).handle;
  // With several registrations of one owner at an address, the lookup gives the earliest that is
  // left: h_a1 now, h_a2 once h_a1 is removed.
  EXPECT_EQ(find_breakpoint(BreakKind::exec, 0x80001000, A), h_a1);
  EXPECT_EQ(find_breakpoint(BreakKind::exec, 0x80001000, B), h_b1);
  // Removing the first of A's leaves the others where they were.
  EXPECT_TRUE(remove_breakpoint(h_a1));
  // A handle is good for one removal; using it again reports false and touches no other
  // registration.
  EXPECT_FALSE(remove_breakpoint(h_a1));
  EXPECT_EQ(find_breakpoint(BreakKind::exec, 0x80001000, A), h_a2);

  start(0x80001000);
  test_run({.max_instructions = 1});
  EXPECT_EQ(calls, (std::vector<std::string>{"b1", "b1 still runs", "a2"}));
  // b1 already removed this one during the pass, so its handle is dead although b2 was never
  // called.
  EXPECT_FALSE(remove_breakpoint(h_b2));
  EXPECT_EQ(breakpoint_count(BreakKind::exec), 1u);
  // The instruction under the breakpoints ran once, however many functions were called for it.
  EXPECT_EQ(r4300.gpr[2], 1);

  calls.clear();
  test_run({.max_instructions = 1});  // another address: nothing
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(remove_breakpoint(h_a2));
  EXPECT_EQ(breakpoint_count(BreakKind::exec), 0u);
}

TEST_P(BreakpointTest, MarkersRunTheReplacedInstructionAndRestoreIt) {
  // The marker over a plain instruction and over a branch's delay slot, the
  // second registered through the uncached view.
  const uint32_t code[] = {addiu(2, 0, 7), beq(0, 0, 2), addiu(3, 2, 1), nop, addiu(4, 3, 1)};
  // The branch at 0x80001004 goes two words past its delay slot, to 0x80001010, so the nop is
  // jumped over. The registers chain through the marked words: r2 = 7, r3 = 7 + 1 = 8 in the delay
  // slot, r4 = 8 + 1 = 9. A marked instruction that did not run would break the chain.
  place(0x80001000, {code[0], code[1], code[2], code[3], code[4]});
  std::vector<uint32_t> hits;
  auto record = [&](uint32_t addr, uint32_t) { hits.push_back(addr); };
  const BreakHandle first = add_breakpoint(BreakKind::marker, 0x80001000, A, record).handle;
  ASSERT_NE(first, 0u);
  ASSERT_NE(add_breakpoint(BreakKind::marker, 0x80001000, B, record).handle, 0u);
  ASSERT_NE(add_breakpoint(BreakKind::marker, 0xA0001008, A, record).handle, 0u);
  // The marker really replaces the word in RDRAM, and the registration at 0xA0001008 lands on the
  // same memory as 0x80001008.
  EXPECT_EQ(test_read_rdram(0x1000), kMarkerWord);
  EXPECT_EQ(test_read_rdram(0x1008), kMarkerWord);
  EXPECT_EQ(mem_read(readmem, 0x80001000), kMarkerWord);  // what scripts read

  start(0x80001000);
  ASSERT_EQ(test_run({.max_instructions = 100, .stop_address = 0x80001014}), TestStop::Address);
  // Both registrations on the first word are called, in the order they were added. The delay slot
  // is reported by the address the program ran it at, not by the uncached one it was registered
  // with.
  EXPECT_EQ(hits, (std::vector<uint32_t>{0x80001000, 0x80001000, 0x80001008}));
  EXPECT_EQ(r4300.gpr[2], 7);
  EXPECT_EQ(r4300.gpr[3], 8);
  EXPECT_EQ(r4300.gpr[4], 9);

  // One of two registrations goes: the marker stays; the last: the word is back.
  EXPECT_TRUE(remove_breakpoint(first));
  // B still has a registration on this word, so the original instruction may not be put back yet.
  EXPECT_EQ(test_read_rdram(0x1000), kMarkerWord);
  remove_breakpoints_of(B);
  EXPECT_EQ(test_read_rdram(0x1000), code[0]);
  // A word the program has written over the marker since is kept.
  mem_write32(0x80001008, addiu(3, 0, 5));
  remove_breakpoints_of(A);
  // Restoring happens only where the marker is still in place. Otherwise removal would undo the
  // program's own write and bring back the old addiu(3, 2, 1).
  EXPECT_EQ(test_read_rdram(0x1008), addiu(3, 0, 5));
  EXPECT_EQ(breakpoint_count(BreakKind::marker), 0u);
}

TEST_P(BreakpointTest, MarkerInCodeThatAlreadyRan) {
  // A loop; the marker comes while its page runs (the cached interpreter
  // has decoded it by then).
  place(0x80001000, {addiu(2, 2, 1), beq(0, 0, -2), addiu(3, 3, 1)});
  start(0x80001000);
  test_run({.max_instructions = 3});
  int calls = 0;
  const BreakHandle h = add_breakpoint(BreakKind::marker, 0x80001000, A,
                                       [&](uint32_t, uint32_t) { ++calls; }).handle;
  // Six instructions are two passes, so the marker fires twice and both counters go from 1 to 3. A
  // core that kept its earlier decoding of the page would leave calls at 0.
  test_run({.max_instructions = 6});
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(r4300.gpr[2], 3);
  EXPECT_EQ(r4300.gpr[3], 3);
  remove_breakpoint(h);
  test_run({.max_instructions = 3});  // the word is back, and decoded again
  EXPECT_EQ(calls, 2);
  // The restored word counts on from 3 to 4 without calling the function.
  EXPECT_EQ(r4300.gpr[2], 4);
}

// A marker changes RDRAM, but digests and savestates must describe the program alone. The test
// takes both with a marker in place, then loads the state once without the breakpoint and once
// with it.
TEST_P(BreakpointTest, SavestatesAndDigestsHoldTheProgramsWordsNotTheMarkers) {
  boot_trace_rom();
  if (IsSkipped()) return;
  ASSERT_EQ(test_run({.max_instructions = 1'000'000, .stop_address = 0x80000400}), TestStop::Address);
  constexpr uint32_t kLui = 0x3c0c3fc0;  // at 0x80000420
  int calls = 0;
  auto count = [&](uint32_t, uint32_t) { ++calls; };
  // Taken before the marker is added, as the value that must not change.
  const uint64_t digest = state_digest();
  ASSERT_NE(add_breakpoint(BreakKind::marker, 0x80000420, A, count).handle, 0u);
  EXPECT_EQ(state_digest(), digest) << "a digest covers the program, not the markers";
  std::vector<uint8_t> state;
  std::string error;
  ASSERT_TRUE(build_savestate(state, error)) << error;
  // Loaded after the breakpoint has gone: the program's word, not a marker.
  remove_all_breakpoints();
  // The state was built while the marker stood in RDRAM. If it held the marker word, this load
  // would leave a marker that no registration stands behind.
  ASSERT_EQ(apply_savestate(state.data(), state.size()).outcome, SavestateLoad::loaded);
  EXPECT_EQ(test_read_rdram(0x420), kLui);
  // Loaded while it exists: the marker is back and still fires.
  ASSERT_NE(add_breakpoint(BreakKind::marker, 0x80000420, A, count).handle, 0u);
  // Loading overwrites RDRAM with the program's words, so markers that are still registered have
  // to be written again afterwards.
  ASSERT_EQ(apply_savestate(state.data(), state.size()).outcome, SavestateLoad::loaded);
  EXPECT_EQ(test_read_rdram(0x420), kMarkerWord);
  // The state resumes at 0x80000400, and the marked word is the twelfth instruction from there,
  // counting the loop's two passes. Twenty instructions reach it once.
  test_run({.max_instructions = 20});
  EXPECT_EQ(calls, 1);
  // The replaced lui ran with its own operand, 0x3fc0 shifted left by 16.
  EXPECT_EQ(r4300.gpr[12], 0x3fc00000);
  remove_all_breakpoints();
  EXPECT_EQ(test_read_rdram(0x420), kLui);
}

// Memory breakpoints work on the recompiler too.
class MemoryBreakpointTest : public BreakpointTest {};

TEST_P(MemoryBreakpointTest, WriteBreakpointSeesAndReplacesTheValue) {
  // sw, then sb, sh and sd at the same address.
  place(0x80002000, {lui(9, 0x8000), ori(9, 9, 0x1000), sw(8, 0, 9), i_form(40, 9, 8, 0),
                     i_form(41, 9, 8, 0), i_form(63, 9, 8, 0)});
  // Each byte is different, so the value seen shows which part of the register a store takes: 0x88
  // for a byte, 0x7788 for a halfword, 0x55667788 for a word.
  r4300.gpr[8] = int64_t(0x1122334455667788ull);
  struct Seen {
    uint32_t addr, size;
    uint64_t value;
  };
  std::vector<Seen> seen;
  ASSERT_NE(add_breakpoint(BreakKind::write, 0x80001000, A, [&](uint32_t addr, uint32_t size) {
              uint64_t v = 0;
              uint32_t width = 0;
              // The current value comes with its width in bytes, which must agree with the size
              // passed to the function.
              EXPECT_TRUE(writebreak_value_get(&v, &width));
              EXPECT_EQ(width, size);
              seen.push_back({addr, size, v});
              // Only the word and doubleword stores are replaced, each through a different setter;
              // the byte and halfword stores go through unchanged.
              if (size == 4) {
                EXPECT_TRUE(break_value_set(5));
              }
              if (size == 8) {
                EXPECT_TRUE(writebreak_value_set(0xAABBCCDDEEFF0011ull));
              }
            }).handle,
            0u);
  start(0x80002000);
  // The lui and ori build the address 0x80001000 in r9, and the third instruction is the sw, whose
  // value is replaced by 5.
  test_run({.max_instructions = 3});
  EXPECT_EQ(test_read_rdram(0x1000), 5u);
  test_run({.max_instructions = 1});  // sb: written as it was
  // Memory is big-endian, so the byte 0x88 at the lowest address becomes the top byte of the word
  // and the 5 stays at the bottom.
  EXPECT_EQ(test_read_rdram(0x1000), 0x88000005u);
  test_run({.max_instructions = 2});  // sh, sd
  // The sd covers what the sh wrote. Its replacement value lies with the high word at the lower
  // address.
  EXPECT_EQ(test_read_rdram(0x1000), 0xAABBCCDDu);
  EXPECT_EQ(test_read_rdram(0x1004), 0xEEFF0011u);
  ASSERT_EQ(seen.size(), 4u);
  const Seen want[] = {{0x80001000, 4, 0x55667788},
                       {0x80001000, 1, 0x88},
                       {0x80001000, 2, 0x7788},
                       {0x80001000, 8, 0x1122334455667788ull}};
  // The functions see what the program was about to store, not the replacement: the first entry is
  // 0x55667788, although 5 reached memory.
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(seen[i].addr, want[i].addr);
    EXPECT_EQ(seen[i].size, want[i].size);
    EXPECT_EQ(seen[i].value, want[i].value);
  }
  // Outside a breakpoint nothing is current.
  uint64_t v;
  uint32_t w;
  EXPECT_FALSE(writebreak_value_get(&v, &w));
  EXPECT_FALSE(break_value_get(&v));
}

TEST_P(MemoryBreakpointTest, BreakValueOncePerBreakAndReadReplacement) {
  store32(rdram, 0x1000, 0x12345678);
  // Two loads from the watched word, then one from its neighbour, which shares the page but must
  // not break.
  place(0x80002000, {lui(9, 0x8000), lw(2, 0x1000, 9), lw(3, 0x1000, 9), lw(4, 0x1004, 9)});
  int calls = 0;
  ASSERT_NE(add_breakpoint(BreakKind::read, 0x80001000, A, [&](uint32_t, uint32_t size) {
              EXPECT_EQ(size, 4u);
              uint64_t v = 0;
              // Reading and setting the break value share one permission per break. The first call
              // spends it on setting, the second on reading.
              if (++calls == 1) {
                EXPECT_TRUE(break_value_set(0xCAFE));
                EXPECT_FALSE(break_value_set(1));  // once per break
                EXPECT_FALSE(break_value_get(&v));
              } else {
                EXPECT_TRUE(break_value_get(&v));  // permission again; it persisted
                // The value set in the first break is still there. It is not refreshed from
                // memory, which holds 0x12345678.
                EXPECT_EQ(v, 0xCAFEu);
                EXPECT_FALSE(break_value_get(&v));
              }
            }).handle,
            0u);
  start(0x80002000);
  test_run({.max_instructions = 4});
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(r4300.gpr[2], 0xCAFE);        // replaced
  // The replacement affected only the load that it was set for; memory and later loads keep the
  // stored word.
  EXPECT_EQ(r4300.gpr[3], 0x12345678);    // only read: the access is untouched
  EXPECT_EQ(r4300.gpr[4], 0);             // another address on the page
}

TEST_P(BreakpointTest, TwoOwnersOnOneAddressAndThePageUnhooked) {
  // The tables are indexed by the upper 16 bits of an address, so 0x8000 covers 0x80000000 to
  // 0x8000FFFF. The original handlers are kept to check that they come back.
  const MemHandler plain_read = readmem[0x8000];
  const MemHandler plain_write = writemem[0x8000];
  std::vector<std::string> calls;
  ASSERT_NE(add_breakpoint(BreakKind::read, 0x80000100, A, [&](uint32_t addr, uint32_t) {
              calls.push_back("a");
              // Accesses made by the function reach memory without breaking,
              // and leave the access in progress as it was.
              EXPECT_EQ(mem_read(readmem, addr), 0x600DF00Du);
              mem_write32(0x80000104, 1);
            }).handle,
            0u);
  ASSERT_NE(add_breakpoint(BreakKind::read, 0x80000100, B,
                           [&](uint32_t, uint32_t) { calls.push_back("b"); }).handle,
            0u);
  // The write made inside the read function hits this address. The absence of "w" from the calls
  // shows that breaking is suspended meanwhile.
  ASSERT_NE(add_breakpoint(BreakKind::write, 0x80000104, B,
                           [&](uint32_t, uint32_t) { calls.push_back("w"); }).handle,
            0u);
  store32(rdram, 0x100, 0x600DF00D);
  EXPECT_EQ(mem_read(readmem, 0x80000100), 0x600DF00Du);
  EXPECT_EQ(calls, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(test_read_rdram(0x104), 1u);
  // The byte at the lowest address is the top byte of 0x600DF00D, and both owners are called
  // again, making four calls.
  EXPECT_EQ(mem_read(readmemb, 0x80000100), 0x60u);  // every size breaks
  EXPECT_EQ(calls.size(), 4u);

  remove_breakpoints_of(B);
  calls.clear();
  mem_read(readmemd, 0x80000100);
  mem_write32(0x80000104, 2);
  EXPECT_EQ(calls, (std::vector<std::string>{"a"}));
  // Reads and writes are unhooked separately: the page has no write breakpoint left, while A's
  // read breakpoint still holds the read side.
  EXPECT_EQ(writemem[0x8000], plain_write);
  remove_breakpoints_of(A);
  EXPECT_EQ(readmem[0x8000], plain_read);
}

// A global, because a lambda that is converted to a plain function pointer cannot capture a local.
int g_other_handler_calls = 0;

TEST_P(BreakpointTest, HandlersInstalledOnAHookedPageAreKept) {
  // As the frame buffer watch installs its handlers on RDRAM pages.
  MemHandler other = [] { ++g_other_handler_calls; };
  const DeviceHandlers others = {other, other, other, other, other, other, other, other};
  // The test runs once per core in the same process, so the count must not carry over.
  g_other_handler_calls = 0;
  int calls = 0;
  const BreakHandle h = add_breakpoint(BreakKind::write, 0x80000104, A,
                                       [&](uint32_t, uint32_t) { ++calls; }).handle;
  // Installed after the breakpoint, so the new handlers have to go beneath the hook. Replacing the
  // hook would lose the breakpoint, and ignoring them would lose the handler.
  map_rdram_page(0, &others);
  mem_write32(0x80000104, 1);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(g_other_handler_calls, 1);
  remove_breakpoint(h);
  // Unhooking uncovers the handler installed meanwhile, not the one found when the breakpoint was
  // added.
  EXPECT_EQ(writemem[0x8000], other);
  map_rdram_page(0, nullptr);
}

std::string core_label(const ::testing::TestParamInfo<CoreKind>& info) {
  switch (info.param) {
    case CORE_PURE_INTERPRETER: return "Pure";
    case CORE_INTERPRETER: return "Cached";
    default: return "Recompiler";
  }
}

// Execution breakpoints and markers are refused under the recompiler, so this suite leaves it out.
// A derived fixture does not inherit tests, so one that should cover the recompiler has to be
// written for MemoryBreakpointTest.
INSTANTIATE_TEST_SUITE_P(Cores, BreakpointTest,
                         ::testing::Values(CORE_PURE_INTERPRETER, CORE_INTERPRETER), core_label);
INSTANTIATE_TEST_SUITE_P(Cores, MemoryBreakpointTest,
                         ::testing::Values(CORE_PURE_INTERPRETER, CORE_INTERPRETER,
                                           CORE_RECOMPILER),
                         core_label);

}  // namespace
