// Breakpoints and the trace logger as scripts use them: small programs run
// on the cores while scripts' breakpoint functions watch and change them.
#include <string>

#include "../cpu/mips_encode.h"
#include "LuaExtension/breakpoints.h"
#include "LuaExtension/trace_logger.h"
#include "core/emu/test_entry.h"
#include "lua_fixture.h"

namespace {

using namespace mips;

// Starts each test on the pure interpreter with a fresh machine and no ROM, and puts the
// previously selected core back afterwards. Programs are written straight into RDRAM.
class ScriptBreaks : public LuaTest {
 protected:
  void SetUp() override {
    LuaTest::SetUp();
    saved_core_ = core_selector;
    use_core(CORE_PURE_INTERPRETER);
    rom = nullptr;
    rom_size = 0;
    test_machine_init();
  }
  // Scripts are stopped first so that they can take out their own breakpoints; the calls after
  // that reset the trace logger and clear whatever a test left behind before the core is switched
  // back.
  void TearDown() override {
    LuaTest::TearDown();  // stops the scripts, which removes their breakpoints
    trace_stop();
    trace_set_binary(false);
    remove_all_breakpoints();
    use_core(CoreKind(saved_core_));
  }
  // The selector and the two mode flags describe the same choice and have to change together.
  static void use_core(CoreKind core) {
    core_selector = core;
    recompiler_mode = core == CORE_RECOMPILER;
    pure_interpreter = core == CORE_PURE_INTERPRETER;
  }
  static void place(uint32_t addr, std::initializer_list<uint32_t> words) {
    // The mask turns a virtual address into an RDRAM offset, so 0x80001000 becomes 0x1000.
    test_write_rdram(addr & 0x7FFFFF, words.begin(), words.size());
  }
  // Posting only queues the stop; lua_host_work then carries it out, so its effects can be checked
  // as soon as this returns.
  static void stop(const Window& w) {
    lua_post_stop(w);
    lua_host_work();
  }
  int saved_core_ = CORE_PURE_INTERPRETER;
};

// Refusals, argument errors and removal without a registration.
TEST_F(ScriptBreaks, ErrorsAndRefusals) {
  const char* const core_refusal =
      "this function works only in (pure) interpreter core(Menu->Option->Settings->General->CPU "
      "Core->Interpreter or Pure Interpreter)";
  struct Case {
    const char* call;
    std::string error;
  };
  const Case interpreter_cases[] = {
      {"memory.pcbreak(0x80000002, f)", "SetPCBreak: 0x80000000 <= addr && addr < 0x80800000 && addr%4 == 0"},
      {"memory.pcbreak(0x80800000, f)", "SetPCBreak: 0x80000000 <= addr && addr < 0x80800000 && addr%4 == 0"},
      {"memory.pcbreak(0x80000000, 5)", "bad argument #2 to 'pcbreak' (function expected, got number)"},
      {"memory.writebreak(0x80000000)", "bad argument #2 to 'writebreak' (function expected, got no value)"},
      {"memory.pcbreak(0x80000000, f, true)", "SetPCBreak: not found registry function"},
      {"memory.syncbreak(0x80000000, f, 1)", "SetSyncBreak: not found registry function"},
      {"memory.readbreak(0x80000000, f, true)", "SetMemoryBreak: not found registry function"},
      {"memory.registerwrite(0x80000000, f, true)", "SetMemoryBreak: not found registry function"},
  };
  const Case recompiler_cases[] = {
      {"memory.pcbreak(0x80000000, f)", core_refusal},
      {"memory.registerexec(0x80000000, f)", core_refusal},
      {"memory.trace('never.log')", kTraceCoreRefusal},
      {"memory.writebreak(0x80000000, f)", ""},  // memory breakpoints work on every core
  };
  // Runs the call under pcall and prints either the error text or ok, so that a refused call does
  // not stop the script itself.
  auto check = [&](const Case& c) {
    const std::string out =
        output_of(std::string("local function f() end local ok, e = pcall(function() ") + c.call +
                  " end) print(e or 'ok')");
    // Errors carry the position of the script's call.
    const std::string want = (c.error.empty() ? std::string("ok") : ":1: " + c.error) + "\r\n";
    // An error begins with the script's path, which varies from run to run, so only the end of the
    // output is compared in full and the start is checked against the directory. A success has to
    // match exactly.
    EXPECT_TRUE(out.size() >= want.size() && out.compare(out.size() - want.size(), want.size(), want) == 0 &&
                (c.error.empty() ? out == want : out.rfind(dir.path(), 0) == 0))
        << c.call << " gave " << out;
  };
  for (const Case& c : interpreter_cases) check(c);
  use_core(CORE_RECOMPILER);
  for (const Case& c : recompiler_cases) check(c);
  EXPECT_EQ(breakpoint_count(BreakKind::write), 0u) << "the script's stop took its breakpoint out";
  EXPECT_FALSE(trace_running());
  // Each pair of names must be the very same function, so checking one name covers the other.
  EXPECT_EQ(output_of("print(memory.syncbreak == memory.registerexec, memory.readbreak == memory.registerread, "
                      "memory.writebreak == memory.registerwrite, memory.trace ~= memory.tracemode)"),
            "true\ttrue\ttrue\ttrue\r\n");
}

// Runs the same test body once per core. The base SetUp selects the pure interpreter, so the
// parameter's core has to be chosen after it.
class ScriptBreaksOnCores : public ScriptBreaks, public ::testing::WithParamInterface<CoreKind> {
 protected:
  void SetUp() override {
    ScriptBreaks::SetUp();
    use_core(GetParam());
  }
  void start_program(uint32_t pc) { ASSERT_TRUE(test_start(GetParam(), pc)); }
};
using InterpreterBreaks = ScriptBreaksOnCores;
using MemoryBreaks = ScriptBreaksOnCores;

TEST_P(InterpreterBreaks, ExecutionAndMarkerFunctionsSeeTheirAddresses) {
  // The branch goes back two words from its delay slot to 0x80001004, so the increment runs twice,
  // seen with v0 at 0 and then 1, before control falls through to the marked word.
  const uint32_t marked = addiu(4, 0, 9);
  place(0x80001000, {ori(3, 0, 2), addiu(2, 2, 1), bne(2, 3, -2), nop, marked, nop});
  Window w = start(R"(
    memory.pcbreak(0x80001004, function(a, extra) printx('exec', a, memory.getreg('v0'), extra) end)
    memory.registerexec(0xA0001010, function(a) printx('marker', a, memory.readdword(a)) end)
  )");
  // A marker breakpoint replaces the instruction in RDRAM. The script gave the uncached address
  // 0xA0001010, yet the word at 0x1010 changes and the function later receives 80001010.
  EXPECT_EQ(test_read_rdram(0x1010), kMarkerWord);
  start_program(0x80001000);
  ASSERT_EQ(test_run({.max_instructions = 100, .stop_address = 0x80001014}), TestStop::Address);
  EXPECT_EQ(w->console,
            "exec\t80001004\t0\tnil\r\nexec\t80001004\t1\tnil\r\nmarker\t80001010\t54F\r\n");
  // The instruction hidden under the marker was still executed, and stopping the script puts its
  // word back.
  EXPECT_EQ(r4300.gpr[4], 9);
  stop(w);
  EXPECT_EQ(test_read_rdram(0x1010), marked);
  EXPECT_EQ(breakpoint_count(BreakKind::exec) + breakpoint_count(BreakKind::marker), 0u);
}

// Removing a registration leaves every other one calling its own function,
// whichever function the removal names.
TEST_P(InterpreterBreaks, RemovingOneNeverRedirectsAnother) {
  // Each removal names print, which was never registered, and takes out the oldest entry at its
  // address: first, then second. Counting functions in the Lua registry shows that removals also
  // release their references, 4 added - 2 removed = 2.
  place(0x80001000, {nop, nop, nop});
  Window w = start(R"(
    local function say(text) return function() print(text) end end
    local function refs()
      local n = 0
      for _, v in pairs(debug.getregistry()) do if type(v) == 'function' then n = n + 1 end end
      return n
    end
    local before = refs()
    memory.pcbreak(0x80001000, say('first'))
    memory.pcbreak(0x80001004, say('second'))
    memory.pcbreak(0x80001004, say('third'))
    memory.pcbreak(0x80001000, print, true)
    memory.pcbreak(0x80001004, print, true)
    memory.pcbreak(0x80001008, say('fourth'))
    print('references', refs() - before)
  )");
  start_program(0x80001000);
  test_run({.max_instructions = 3});
  EXPECT_EQ(w->console, "references\t2\r\nthird\r\nfourth\r\n");
}

TEST_P(MemoryBreaks, FunctionsSeeAndReplaceTheValues) {
  // Register 9 holds the base 0x80000000 and register 8 the value 0x11. The program stores to
  // 0x1000 and loads it back, then stores to 0x1004 and loads from 0x1008, meeting one breakpoint
  // function at each access.
  place(0x80002000, {lui(9, 0x8000), sw(8, 0x1000, 9), lw(2, 0x1000, 9), sw(8, 0x1004, 9), lw(3, 0x1008, 9), nop});
  store32(rdram, 0x1008, 0x1234);
  r4300.gpr[8] = 0x11;
  Window w = start(R"(
    memory.writebreak(0x80001000, function(a, size)
      printx('write', a, size, memory.getreg('writebreak_value'))
      memory.setreg('break_value', 5)
      print(pcall(memory.getreg, 'break_value'))
    end)
    memory.readbreak(0x80001000, function(a, size) printx('read', a, size) end)
    memory.registerwrite(0x80001004, function() memory.setreg('writebreak_value', 0x77) end)
    memory.registerread(0x80001008, function() memory.setreg('break_value', 64, {0, 0xBEEF}) end)
  )");
  start_program(0x80002000);
  test_run({.max_instructions = 5});
  // During a write only writebreak_value can be read, so asking for break_value fails there,
  // although setting it is allowed.
  EXPECT_EQ(w->console, "write\t80001000\t4\t11\r\nfalse\tbreak_value\r\nread\t80001000\t4\r\n");
  // The function's 5 replaced the stored 0x11, and the following load then read 5 back from
  // memory.
  EXPECT_EQ(test_read_rdram(0x1000), 5u);
  EXPECT_EQ(r4300.gpr[2], 5);
  EXPECT_EQ(test_read_rdram(0x1004), 0x77u);
  // The replacement was given as a 64-bit value in two halves, high word first; the load delivers
  // 0xBEEF instead of the 0x1234 in memory.
  EXPECT_EQ(r4300.gpr[3], 0xBEEF);
}

// Supplies the readable suffix for each instantiated test; GoogleTest accepts only letters, digits
// and underscores there.
const auto kCoreName = [](const ::testing::TestParamInfo<CoreKind>& info) -> std::string {
  switch (info.param) {
    case CORE_PURE_INTERPRETER: return "Pure";
    case CORE_INTERPRETER: return "Cached";
    default: return "Recompiler";
  }
};
// Leaves out the recompiler, which refuses execution breakpoints.
INSTANTIATE_TEST_SUITE_P(Cores, InterpreterBreaks, ::testing::Values(CORE_PURE_INTERPRETER, CORE_INTERPRETER),
                         kCoreName);
// Memory breakpoints work on all three cores, so the recompiler is included here.
INSTANTIATE_TEST_SUITE_P(Cores, MemoryBreaks,
                         ::testing::Values(CORE_PURE_INTERPRETER, CORE_INTERPRETER, CORE_RECOMPILER), kCoreName);

// Two scripts on one address run in start order; a failing function stops
// its script alone, which takes out all of that script's breakpoints.
TEST_F(ScriptBreaks, AStoppedScriptTakesOnlyItsOwnBreakpoints) {
  // Handlers are indexed by the upper 16 bits of the address, so 0x80000100 uses entry 0x8000. The
  // plain handler is kept to show that it comes back once the last breakpoint is gone.
  const MemHandler plain_read = readmem[0x8000];
  const uint32_t word = addiu(2, 0, 1);
  place(0x80000200, {word});
  store32(rdram, 0x100, 0x600DF00D);
  Window a = start("memory.readbreak(0x80000100, function() print('a') end)");
  Window b = start(R"(
    memory.readbreak(0x80000100, function() print('b') end)
    memory.readbreak(0x80000100, function() error('boom') end)
    memory.syncbreak(0x80000200, function() end)
    memory.pcbreak(0x80000204, function() end)
  )");
  EXPECT_EQ(test_read_rdram(0x200), kMarkerWord);
  // One read calls the functions of both scripts. The error in the second script stops it in the
  // middle of that read, and the read must still return the value from memory.
  EXPECT_EQ(mem_read(readmem, 0x80000100), 0x600DF00Du);
  EXPECT_EQ(a->console, "a\r\n");
  EXPECT_EQ(b->console.rfind("b\r\n", 0), 0u) << b->console;
  EXPECT_NE(b->console.find("boom"), std::string::npos) << b->console;
  // One entry for the start and one for the stop that the error caused.
  EXPECT_EQ(b->states, (std::vector<bool>{true, false}));
  EXPECT_EQ(test_read_rdram(0x200), word);
  EXPECT_EQ(breakpoint_count(BreakKind::read), 1u);
  EXPECT_EQ(breakpoint_count(BreakKind::exec), 0u);
  // A halfword read takes the upper half of 0x600DF00D, since the machine is big-endian. It also
  // shows that the surviving breakpoint covers this access size and that only the first script
  // answers.
  EXPECT_EQ(mem_read(readmemh, 0x80000100), 0x600Du);
  EXPECT_EQ(a->console, "a\r\na\r\n");
  stop(a);
  EXPECT_EQ(readmem[0x8000], plain_read);
}

TEST_F(ScriptBreaks, TraceStartsStopsAndAppendsFromScripts) {
  place(0x80001000, {addiu(2, 2, 1), addiu(2, 2, 1), addiu(2, 2, 1), addiu(2, 2, 1)});
  const std::string path = dir / "script.log";
  Window w = start("memory.trace('" + path + "')");
  ASSERT_TRUE(trace_running());
  ASSERT_TRUE(test_start(CORE_PURE_INTERPRETER, 0x80001000));
  test_run({.max_instructions = 2});
  output_of("memory.trace(false)");
  EXPECT_FALSE(trace_running());
  const std::string text = read_text(path);
  // Register values are those before the instruction runs, so v0 reads 0 and then 1.
  EXPECT_EQ(text,
            "80001000: 24420001 addiu v0, v0, +0001\t;v0=00000000\n"
            "80001004: 24420001 addiu v0, v0, +0001\t;v0=00000001\n");
  // The second argument asks for appending; the text lines from the first run have to survive in
  // the same file.
  output_of("memory.tracemode(1) memory.trace('" + path + "', true)");
  EXPECT_TRUE(trace_binary());
  test_run({.max_instructions = 1});
  // Calling trace without arguments stops it, and a nil mode returns to text.
  output_of("memory.trace() memory.tracemode(nil)");
  EXPECT_FALSE(trace_binary());
  // The address, the word and v0, as little-endian words.
  const std::string record("\x08\x10\x00\x80\x01\x00\x42\x24\x02\x00\x00\x00", 12);
  EXPECT_EQ(read_text(path), text + record);
  // A file that cannot be opened: the logger stays stopped, the script goes on.
  const std::string missing = dir / "no/such/dir.log";
  const std::string out = output_of("memory.trace('" + missing + "') print('goes on')");
  EXPECT_EQ(out.rfind("memory.trace: cannot open " + missing + ": ", 0), 0u) << out;
  EXPECT_NE(out.find("\r\ngoes on\r\n"), std::string::npos) << out;
  EXPECT_FALSE(trace_running());
  stop(w);
}

}  // namespace
