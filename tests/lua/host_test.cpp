// The script host: console output, registration and dispatch of callbacks,
// errors stopping only their script, the message kinds.
#include <atomic>
#include <chrono>
#include <thread>

#include "core/emu/emu_thread.h"
#include "core/events/events.h"
#include "lua_fixture.h"
#include "memory/pif/pif.h"

namespace {

class Printing : public LuaTest, public ::testing::WithParamInterface<Snippet> {};

TEST_P(Printing, LeavesItsConsoleText) { EXPECT_EQ(output_of(GetParam().code), GetParam().console); }

// Strings are written bare as arguments but quoted and escaped inside tables. An element after a
// gap gets its key, as in {[2]=2}. printx writes numbers as 32-bit hex after cutting the fraction:
// -1.9 becomes -1 and so FFFFFFFF, 2^40 + 0x1234 keeps its low 32 bits, 1234, and not-a-number
// gives 0. Numbers inside a table stay decimal. Neither __tostring nor a replaced global tostring
// has any influence. emu.console adds no tab or line end and writes nothing for a table.
INSTANTIATE_TEST_SUITE_P(
    Forms, Printing,
    ::testing::Values(
        Snippet{"print(1, 'a', {1, 2, x = 'y'})", "1\ta\t{1, 2, x=\"y\"}\r\n"},
        Snippet{"local t = {} t[1] = t print(t)", "{{...}}\r\n"},
        // Visited tables are per conversion: a table seen twice in one
        // argument is shown once; in the next argument it is new again.
        Snippet{"local s = {7} print({s, s}, s)", "{{7}, {...}}\t{7}\r\n"},
        Snippet{"print({'a\"b\\n', '\\r'})", "{\"a\\\"b\\\n\", \"\\r\"}\r\n"},
        Snippet{"print({[3] = 'x'})", "{[3]=\"x\"}\r\n"},
        Snippet{"print({nil, 2})", "{[2]=2}\r\n"},
        Snippet{"print(nil, true, 1.5)", "nil\ttrue\t1.5\r\n"},
        Snippet{"print()", "\r\n"},
        Snippet{"print(tostringex('s', {2}) .. '|')", "s\t{2}|\r\n"},
        Snippet{"printx(255) printx(-1) printx(1.9, -1.9, 'x', {16})", "FF\r\nFFFFFFFF\r\n1\tFFFFFFFF\tx\t{16}\r\n"},
        Snippet{"printx(2^40 + 0x1234) printx(0/0)", "1234\r\n0\r\n"},
        Snippet{"print(setmetatable({}, {__tostring = function() return 'T' end}))", "{}\r\n"},
        Snippet{"print({setmetatable({}, {__tostring = function() return 'T' end})})", "{{}}\r\n"},
        Snippet{"tostring = function() return 'mine' end print({1}, true)", "{1}\ttrue\r\n"},
        Snippet{"emu.console('a') emu.console(2.5) emu.console({}) emu.console('\\n')", "a2.5\n"}));

// Keys that are not numbers in sequence follow next's order: check the
// two possible orders of a two-key table.
TEST_F(LuaTest, NonSequenceKeysAreWrittenInNextOrder) {
  const std::string out = output_of("print({[true] = 1, [false] = 2})");
  EXPECT_TRUE(out == "{[true]=1, [false]=2}\r\n" || out == "{[false]=2, [true]=1}\r\n") << out;
}

class Errors : public LuaTest, public ::testing::WithParamInterface<Snippet> {};

// The error text in the console (and the script stopped), whatever failed.
TEST_P(Errors, ShowTheirTextAndStopTheScript) {
  Window w = start(GetParam().code);
  // A failed script no longer counts as running, but its window and console are still there to be
  // read.
  EXPECT_EQ(lua_running_count(), 0);
  EXPECT_NE(w->console.find(GetParam().console), std::string::npos) << w->console;
  EXPECT_EQ(w->console.substr(w->console.size() - 2), "\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Errors,
    ::testing::Values(
        Snippet{"x = = 1", ":1: unexpected symbol near '='"},
        Snippet{"error('boom')", ":1: boom"},
        Snippet{"error(12)", "12"},
        Snippet{"memory.readbyte('x')", "bad argument #1 to 'readbyte' (number expected, got string)"},
        Snippet{"emu.atvi(5)", "bad argument #1 to 'atvi' (function expected, got number)"},
        Snippet{"emu.atvi(print, true)", "unregisterFunction(V): not found function"},
        Snippet{"joypad.register(print, 1)", "unregisterFunction(I): not found function"},
        Snippet{"emu.atstop(print, true)", "unregisterFunction(T): not found function"},
        Snippet{"input.diff({}, nil)", "bad argument #2 to 'diff' (table expected, got nil)"},
        Snippet{"memory.readbreak(0x80000000, print, true)", ":1: SetMemoryBreak: not found registry function"},
        Snippet{"emu.exit(256)", "exit code: 0-255"}));

// An error value that is a table has no text to show, so only the line end is written.
TEST_F(LuaTest, ErrorValuesWithoutTextLeaveAnEmptyLine) {
  Window w = start("error({})");
  EXPECT_EQ(w->console, "\r\n");
}

TEST_F(LuaTest, AMissingFileIsReportedInItsConsole) {
  Window w = start_file(dir / "nothing.lua");
  EXPECT_EQ(w->console, "cannot open " + (dir / "nothing.lua") + ": No such file or directory\r\n");
  // The window stays registered although no script runs in it.
  EXPECT_EQ(lua_instance_count(), 1);
  EXPECT_EQ(lua_running_count(), 0);
}

TEST_F(LuaTest, RunSwitchesTheButtonsAndRestartReadsTheFileAgain) {
  const std::string path = dir.write("again.lua", "print('one') emu.atvi(function() end)");
  Window w = start_file(path);
  EXPECT_EQ(w->states, std::vector<bool>({true}));
  // The file changes between the two runs, so "two" can only come from reading it again. The
  // restart keeps the console, and it reports false for the stop of the old run before true for
  // the new one.
  dir.write("again.lua", "print('two')");
  lua_post_run(w, path);
  lua_host_work();
  EXPECT_EQ(w->console, "one\r\ntwo\r\n");
  EXPECT_EQ(w->states, std::vector<bool>({true, false, true}));
}

TEST_F(LuaTest, SameFunctionTwiceRunsTwiceAndRemovingTakesTheFirst) {
  // In the first VI f makes n 1, g prints 1, the second f makes n 2, and the last callback prints
  // 2 and removes f once. In the second VI g comes first and prints 2, and the remaining f makes n
  // 3. Had the later registration been removed, g would print 3.
  Window w = start(R"(
    local n = 0
    local function f() n = n + 1 end
    emu.atvi(f)
    emu.atvi(function() print("g", n) end)
    emu.atvi(f)
    emu.atvi(function() print("n", n) if n == 2 then emu.atvi(f, true) end end)
  )");
  vi();
  EXPECT_EQ(w->console, "g\t1\r\nn\t2\r\n");
  w->console.clear();
  // The first f went: g now runs before the remaining f.
  vi();
  EXPECT_EQ(w->console, "g\t2\r\nn\t3\r\n");
}

// A registration removed out of order leaves every other one calling its
// own function, also when it is removed from inside a callback.
TEST_F(LuaTest, RemovalOutOfOrderKeepsTheOthers) {
  // The local c is declared before its function is assigned so that the function can name itself
  // when it removes itself. The flag makes d remove b only once, since a second removal would
  // raise "not found function" and stop the script.
  Window w = start(R"(
    local function a() print("a") end
    local function b() print("b") end
    local c
    c = function() print("c") emu.atvi(c, true) end
    local removed = false
    local function d()
      print("d")
      if not removed then removed = true emu.atvi(b, true) end
    end
    emu.atvi(a) emu.atvi(d) emu.atvi(b) emu.atvi(c)
  )");
  vi();  // d removes b before b's turn; c removes itself
  EXPECT_EQ(w->console, "a\r\nd\r\nc\r\n");
  w->console.clear();
  vi();
  EXPECT_EQ(w->console, "a\r\nd\r\n");
  EXPECT_EQ(lua_running_count(), 1);
}

TEST_F(LuaTest, AFailingCallbackStopsOnlyItsScriptAndThePassStartsAgain) {
  Window first = start("emu.atvi(function() print('first') end)");
  Window failing = start(R"(
    emu.atvi(function() print('before') end)
    emu.atvi(function() error('vi failed') end)
    emu.atstop(function() print('stopping') end)
  )");
  Window last = start("emu.atvi(function() print('last') end)");
  vi();
  // The scripts before the failing one run a second time in that VI.
  EXPECT_EQ(first->console, "first\r\nfirst\r\n");
  EXPECT_NE(failing->console.find("before\r\n"), std::string::npos);
  EXPECT_NE(failing->console.find(":3: vi failed\r\nstopping\r\n"), std::string::npos) << failing->console;
  // The script after the failing one was not reached before the error, so the repeated pass runs
  // it just once.
  EXPECT_EQ(last->console, "last\r\n");
  EXPECT_EQ(lua_running_count(), 2);
  vi();
  EXPECT_EQ(first->console, "first\r\nfirst\r\nfirst\r\n");
  EXPECT_EQ(last->console, "last\r\nlast\r\n");
}

TEST_F(LuaTest, ScreenCallbacksRunOnlyAfterAScreenUpdate) {
  // The screen callback is registered first and still runs after the VI callback: the order goes
  // by kind, not by registration.
  Window w = start(R"(
    emu.atupdatescreen(function() print('S') end)
    emu.atvi(function() print('V') end)
  )");
  lua_vi_callbacks(true);
  lua_vi_callbacks(false);
  EXPECT_EQ(w->console, "V\r\nS\r\nV\r\n");
  // Without a drawing target the shell holds them back.
  script_services.screen_callbacks_allowed = [] { return false; };
  lua_vi_callbacks(true);
  EXPECT_EQ(w->console, "V\r\nS\r\nV\r\nV\r\n");
}

TEST_F(LuaTest, AScriptStuckInACallbackIsStoppedAndTheOthersGoOn) {
  // The limit is short so that the endless loop ends quickly. The stuck script is stopped like a
  // failing one, and the other still gets its turn in the same VI.
  lua_set_time_limit_ms(100);
  Window stuck = start("emu.atvi(function() while true do end end)");
  Window fine = start("emu.atvi(function() print('fine') end)");
  vi();
  EXPECT_NE(stuck->console.find("the script ran for more than 100 ms without returning"), std::string::npos)
      << stuck->console;
  EXPECT_EQ(fine->console, "fine\r\n");
  EXPECT_EQ(lua_running_count(), 1);
}

TEST_F(LuaTest, StopInterruptsAScriptThatNeverReturns) {
  // With the limit at 0 the loop is left for the interrupt to end, as the expected text "script
  // stopped" shows.
  lua_set_time_limit_ms(0);
  const std::string path = dir.write("loop.lua", "while true do end");
  // The window is made by hand because the other thread needs it while the script is still
  // looping. The thread's copy of the shared pointer keeps the window alive for as long as it may
  // use it.
  auto w = std::make_shared<RecordingWindow>(path);
  std::thread stopper([w] {
    // The wait gives the main thread time to enter the loop inside lua_host_work, which returns
    // only after the interrupt.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    lua_host_interrupt(w);
  });
  lua_post_construct(w);
  lua_post_run(w, path);
  lua_host_work();
  stopper.join();
  EXPECT_NE(w->console.find("script stopped\r\n"), std::string::npos) << w->console;
  // The request is used up: the next start runs normally.
  dir.write("loop.lua", "print('again')");
  lua_post_run(w, path);
  lua_host_work();
  EXPECT_NE(w->console.find("again"), std::string::npos);
}

TEST_F(LuaTest, StopAndDestructRunTheStopCallbacksOnce) {
  Window w = start("emu.atstop(function() print('T') end)");
  // Both stops are queued before the host works; the second finds the script already stopped and
  // must not print a second T.
  lua_post_stop(w);
  lua_post_stop(w);
  lua_host_work();
  EXPECT_EQ(w->console, "T\r\n");
  Window v = start("emu.atstop(function() print('T2') end)");
  lua_post_destruct(v);
  lua_host_work();
  EXPECT_EQ(v->console, "T2\r\n");
  // The stopped script keeps its window, while the destructed one is gone, so one is left.
  EXPECT_EQ(lua_instance_count(), 1);
}

TEST_F(LuaTest, ReloadRestartsOnlyTheFirstWindowsScript) {
  Window a = start("print('a')");
  Window b = start("print('b')");
  Window c = start("print('c')");
  lua_post_reload();
  lua_host_work();
  EXPECT_EQ(a->console, "a\r\na\r\n");
  EXPECT_EQ(b->console, "b\r\n");
  EXPECT_EQ(c->console, "c\r\n");
  lua_post_close_all();
  lua_host_work();
  EXPECT_EQ(a->closes + b->closes + c->closes, 3);
  EXPECT_EQ(lua_instance_count(), 0);
}

TEST_F(LuaTest, ReloadWithoutWindowsOpensOneThatRepeatsTheReload) {
  const std::string path = dir.write("r.lua", "print('reloaded')");
  Window opened;
  // The window is made without running its script. The function handed in goes on to
  // lua_post_construct, and the reload repeated through it presses the new window's run button,
  // which starts the script.
  script_services.open_script_window = [&](std::function<void()> then) {
    opened = std::make_shared<RecordingWindow>(path);
    lua_post_construct(opened, then);
  };
  lua_post_reload();
  lua_host_work();
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->run_clicks, 1);
  EXPECT_EQ(opened->console, "reloaded\r\n");
}

TEST_F(LuaTest, WindowMessagesReachEveryScriptAndTheQueueKeepsTheNewest) {
  // Only the first message is printed and the total is left to the stop callback, so the console
  // stays short. The numbers reach the script as signed values, hence -1.
  Window w = start(R"(
    count = 0
    emu.atwindowmessage(function(h, m, a, b)
      count = count + 1
      if count == 1 then print(h, m, a, b) end
    end)
    emu.atstop(function() print(count) end)
  )");
  // All messages are posted before the host works once, so the queue must overflow by five. The
  // first one kept has i = 5, and 0x100 + 5 is 261.
  for (uint32_t i = 0; i < kMaxQueuedWindowMessages + 5; ++i) lua_post_window_message(77, 0x100 + i, -1, 2);
  lua_host_work();
  lua_post_stop(w);
  lua_host_work();
  // The five oldest were dropped: the first delivered is message 0x105.
  EXPECT_EQ(w->console, "77\t261\t-1\t2\r\n10000\r\n");
}

// The size is tested before the new text is added. A box exactly at the limit is left whole and
// grows one past it; the next append first drops half, rounded down, and then adds. With a limit
// of 9 the sizes would go 9, 10, then 10 - 5 + 1 = 6.
TEST_F(LuaTest, ConsoleDropsItsFirstHalfBeyondItsLimit) {
  std::string box(kConsoleTrimAbove, 'a');
  append_console_text(box, "b");
  EXPECT_EQ(box.size(), kConsoleTrimAbove + 1);
  append_console_text(box, "c");
  EXPECT_EQ(box.size(), kConsoleTrimAbove + 1 - (kConsoleTrimAbove + 1) / 2 + 1);
  EXPECT_EQ(box.substr(box.size() - 2), "bc");
}

TEST_F(LuaTest, InputCallbacksGetTheControllerAndHostWorkFollows) {
  Window w = start(R"(
    joypad.register(function(port) print('I', port, emu.inputcount(), joypad.count()) end)
  )");
  uint32_t word = 0;
  // A stop queued before the read is handled after the callbacks.
  lua_post_stop(w);
  script_input(2, &word);
  // The callback gets the controller counted from 0. Both counters still read 0 inside it, because
  // the read is counted only after the callbacks, as the 1 below shows.
  EXPECT_EQ(w->console, "I\t2\t0\t0\r\n");
  EXPECT_EQ(lua_running_count(), 0);
  EXPECT_EQ(script_input_count, 1u);
}

}  // namespace

namespace {

// Installed, the host drains its queue when a run starts and in every turn
// of the pause loop, and sees raw-data controller reads as button words.
TEST_F(LuaTest, TheRunTheStartPauseLoopAndRawReadsReachTheHost) {
  install_script_host();
  // The hooks are called directly below, so an empty one has to end the test here.
  ASSERT_TRUE(run_start_hook && event_hook_pause_turn && pif_raw_input_hook && script_vi_hook);
  const std::string path = dir.write("hooks.lua", R"(
    emu.atinput(function(port) print('read', port) joypad.set(port + 1, {B = true, X = -2}) end)
    emu.atvi(function() print('vi') end)
  )");
  auto w = std::make_shared<RecordingWindow>(path);
  lua_post_construct(w);
  // Window and run are only queued, without a call to lua_host_work, so it must be run_start_hook
  // that starts the script.
  lua_post_run(w, path);
  run_start_hook();
  EXPECT_EQ(lua_running_count(), 1);
  uint8_t reply[4] = {0x80, 0x00, 0x05, 0x06};  // A, X 5, Y 6
  // The reply becomes a word with its first byte lowest. The callback's joypad.set acts on this
  // same read and replaces all of it: B is 0x40, X -2 is 0xFE, and the A, X and Y that came in are
  // gone.
  pif_raw_input_hook(3, reply);
  EXPECT_EQ(script_last_input[3], 0x00FE0040u);  // Y absent: 0
  EXPECT_EQ(reply[0], 0x40);  // B
  EXPECT_EQ(reply[2], 0xFE);
  EXPECT_EQ(reply[3], 0x00);
  script_vi_hook(true);
  lua_post_stop(w);
  // The stop queued above is handled by this one turn of the pause loop.
  event_hook_pause_turn();
  EXPECT_EQ(lua_running_count(), 0);
  EXPECT_EQ(w->console, "read\t3\r\nvi\r\n");
  // The hooks are globals that outlive the test; left set, they would bring the host into tests
  // that do not expect it.
  run_start_hook = nullptr;
  event_hook_pause_turn = nullptr;
  script_vi_hook = nullptr;
  pif_raw_input_hook = nullptr;
  pif_input_hook = nullptr;
}

}  // namespace
