// Lua scripts through the real program: the example scripts, the order of
// the callbacks in a run, scripts that only read leaving the machine as it
// was, scripts that drive input repeating their run, and bad scripts
// stopping alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "paths.h"
#include "run_program.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

std::string demo_rom() { return testpaths::built_roms() + "/demo.z64"; }
std::string example(const std::string& name) { return testpaths::examples() + "/lua/" + name; }

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  size_t from = 0;
  for (size_t nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1)
    out.push_back(text.substr(from, nl - from));
  return out;
}

// The lines a pattern matches, in order: each as the whole line and its
// groups.
using Match = std::vector<std::string>;
std::vector<Match> matches(const std::vector<std::string>& lines, const std::regex& re) {
  std::vector<Match> out;
  for (const std::string& l : lines) {
    std::smatch m;
    if (!std::regex_match(l, m, re)) continue;
    out.emplace_back(m.begin(), m.end());
  }
  return out;
}

class LuaRuns : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(demo_rom())) GTEST_SKIP() << "test ROMs not built (no MIPS toolchain)";
    // The square moves right from VI 3, then down-right with A from VI 20.
    input = scratch.write("input.txt", "0 0\n3 00000001\n20 00000084\n");
  }
  ProgramResult run(std::vector<std::string> args,
                    std::vector<std::pair<std::string, std::string>> env = {}) {
    args.insert(args.begin(), {"--headless", "--core", "pure"});
    args.push_back(demo_rom());
    env.push_back({"TARVANE_PROGRAM_DIR", scratch.path()});
    return run_tarvane(args, env);
  }
  std::string script(const std::string& name, const std::string& code) { return scratch.write(name, code); }
  std::string path(const std::string& name) const { return scratch / name; }

  TempDir scratch;
  std::string input;
};

// Per VI: the "V" callbacks of every script in start order, then the "S"
// callbacks, all before the movie recorder counts the VI; the input
// callbacks at each controller read with the controller and the count.
TEST_F(LuaRuns, CallbacksRunInTheirOrderAtEachVIAndRead) {
  const std::string first = script("first.lua", R"(
    emu.atvi(function() print("V", emu.framecount()) end)
    emu.atupdatescreen(function() print("S", emu.framecount()) end)
    emu.atinput(function(port) print("I", port, emu.inputcount()) end)
  )");
  const std::string second = script("second.lua", R"(emu.atvi(function() print("V2") end))");
  ProgramResult r = run({"--frames", "8", "--lua", first, "--lua", second});
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  std::vector<std::string> seen;
  for (const Match& m : matches(lines_of(r.out), std::regex(R"(V\t\d+|V2|S\t\d+|I\t\d+\t\d+)")))
    seen.push_back(m[0]);
  int vi = 0, reads = 0;
  for (size_t i = 0; i < seen.size(); ++i) {
    if (seen[i][0] == 'I') {
      EXPECT_EQ(seen[i], "I\t0\t" + std::to_string(reads++)) << i;
      continue;
    }
    ASSERT_LT(i + 2, seen.size());
    EXPECT_EQ(seen[i], "V\t" + std::to_string(vi)) << i;
    EXPECT_EQ(seen[i + 1], "V2") << i;
    EXPECT_EQ(seen[i + 2], "S\t" + std::to_string(vi)) << i;
    i += 2;
    ++vi;
  }
  EXPECT_EQ(vi, 8);
  EXPECT_GT(reads, 4);
}

TEST_F(LuaRuns, MaximumSpeedSkipsTheScreenUpdates) {
  const std::string s = script("fast.lua", R"(
    emu.speedmode("maximum")
    local v, u = 0, 0
    emu.atvi(function() v = v + 1 end)
    emu.atupdatescreen(function() u = u + 1 end)
    emu.atstop(function() print("vis", v, "updates", u) end)
  )");
  ProgramResult r = run({"--frames", "6", "--lua", s});
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("vis\t6\tupdates\t0\n"), std::string::npos) << r.out;
}

// A script that reads everything it can, at every VI, screen update and
// controller read, leaves every VI's machine state as it was without it.
TEST_F(LuaRuns, AScriptThatOnlyReadsChangesNothing) {
  const std::string reader = script("reader.lua", R"(
    local sum = 0
    local function look()
      for a = 0x80000000, 0x807FFFFF, 0x4000 do
        sum = sum + memory.readbyte(a) + memory.readwordsigned(a + 1) + memory.readdword(a + 2)
              + memory.readqword(a + 3)[2] + memory.readsize(a, 2) + #memory.loadbytes(a, 3)
        memory.readfloat(a) memory.readdouble(a)
      end
      for r = 0, 102 do
        if r ~= 69 and r ~= 70 then memory.getreg(r, 64) memory.getreg(r) end
      end
      for p = 1, 4 do joypad.get(p) end
      input.get() emu.framecount() emu.samplecount() emu.inputcount() emu.getpause()
      emu.getspeed() emu.getaddress("rdram") memory.getcore()
    end
    emu.atvi(look) emu.atupdatescreen(look) emu.atinput(look)
    emu.atstop(function() print("looked") end)
  )");
  ProgramResult plain = run({"--frames", "40", "--input-script", input, "--state-digest", path("plain.txt")});
  ASSERT_EQ(plain.exit_status, 0) << plain.err;
  ProgramResult read = run({"--frames", "40", "--input-script", input, "--lua", reader, "--state-digest",
                            path("read.txt")});
  ASSERT_EQ(read.exit_status, 0) << read.err;
  EXPECT_NE(read.out.find("looked\n"), std::string::npos) << read.out;
  EXPECT_EQ(lines_of(read_text(path("plain.txt"))).size(), 40u);
  EXPECT_EQ(read_text(path("read.txt")), read_text(path("plain.txt")));
}

TEST_F(LuaRuns, TheInputDisplayShowsEachFramesWords) {
  ProgramResult r = run({"--frames", "30", "--input-script", input, "--lua", example("input_display.lua")});
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  const auto shown = matches(lines_of(r.out), std::regex(R"(frame (\d+)  1:([0-9A-F]{8}))"));
  ASSERT_GT(shown.size(), 20u) << r.out;
  int last = -1;
  bool right = false, a_and_down = false;
  for (const Match& m : shown) {
    EXPECT_GT(std::stoi(m[1]), last);
    last = std::stoi(m[1]);
    right |= m[2] == "00000001";
    a_and_down |= m[2] == "00000084";
  }
  EXPECT_TRUE(right && a_and_down) << r.out;
  EXPECT_EQ(shown.front()[2], "00000000");
}

TEST_F(LuaRuns, TheMemoryWatchPrintsEveryTenthVI) {
  ProgramResult r = run({"--frames", "45", "--lua", example("memory_watch.lua")});
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  const auto shown = matches(lines_of(r.out), std::regex(R"(VI (\d+)  80300008 = ([0-9A-F]{8}))"));
  ASSERT_EQ(shown.size(), 4u) << r.out;
  unsigned long previous = 0;
  for (size_t i = 0; i < shown.size(); ++i) {
    EXPECT_EQ(shown[i][1], std::to_string(10 * (i + 1)));
    const unsigned long frames = std::stoul(shown[i][2], nullptr, 16);
    EXPECT_GT(frames, previous) << "the demo's frame counter grows";
    previous = frames;
  }
}

// The bot drives the game through joypad.set: the same command gives the
// same machine at every VI, another than without it, and the state it
// saved when its condition held loads into a new run.
TEST_F(LuaRuns, TheBotDrivesInputReproduciblyAndSavesAtItsCondition) {
  const std::vector<std::pair<std::string, std::string>> env = {{"BOT_STATE", path("bot.st")}};
  ProgramResult a = run({"--frames", "60", "--lua", example("bot.lua"), "--state-digest", path("a.txt")}, env);
  ASSERT_EQ(a.exit_status, 0) << a.out << a.err;
  ProgramResult b = run({"--frames", "60", "--lua", example("bot.lua"), "--state-digest", path("b.txt")}, env);
  ASSERT_EQ(b.exit_status, 0) << b.out << b.err;
  ProgramResult none = run({"--frames", "60", "--state-digest", path("none.txt")});
  ASSERT_EQ(none.exit_status, 0) << none.err;
  EXPECT_EQ(read_text(path("a.txt")), read_text(path("b.txt")));
  EXPECT_NE(read_text(path("a.txt")), read_text(path("none.txt")));

  const auto saved = matches(lines_of(a.out), std::regex(R"(x = (\d+) at frame \d+: saving .*bot\.st)"));
  ASSERT_EQ(saved.size(), 1u) << a.out;
  EXPECT_GE(std::stoi(saved[0][1]), 230);
  const auto stopped = matches(lines_of(a.out), std::regex(R"(bot stopped at step (\d), x = (\d+))"));
  ASSERT_EQ(stopped.size(), 1u) << a.out;
  EXPECT_GE(std::stoi(stopped[0][2]), std::stoi(saved[0][1]));
  ASSERT_TRUE(fs::exists(path("bot.st")));
  ProgramResult loaded = run({"--frames", "3", "--load-state", path("bot.st")});
  EXPECT_EQ(loaded.exit_status, 0) << loaded.out << loaded.err;
}

// Scripts that cannot start or that fail later show their error and stop
// alone; the run and the other scripts go on.
TEST_F(LuaRuns, BadScriptsStopAloneWithTheirErrorText) {
  const std::string failing = script("failing.lua", R"(
    local n = 0
    emu.atvi(function() n = n + 1 if n == 3 then error("third VI") end end)
    emu.atstop(function() print("failing stopped at", n) end)
  )");
  const std::string syntax = script("syntax.lua", "emu.atvi(function() end");
  const std::string types = script("types.lua", "emu.atinput(function() joypad.set(1, 'A') end)");
  const std::string looping = script("looping.lua", "emu.atinput(function() while true do end end)");
  const std::string counting = script("counting.lua", R"(
    local n = 0
    emu.atvi(function() n = n + 1 end)
    emu.atstop(function() print("counted", n) end)
  )");
  ProgramResult r = run({"--frames", "12", "--lua", path("missing.lua"), "--lua", failing, "--lua", syntax,
                         "--lua", types, "--lua", looping, "--lua", counting, "--lua-time-limit", "300",
                         "--state-digest", path("bad.txt")});
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("cannot open " + path("missing.lua")), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("failing.lua:3: third VI\nfailing stopped at\t3\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("syntax.lua:1: ')' expected"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("bad argument #2 to 'set' (table expected, got string)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("looping.lua:1: the script ran for more than 300 ms without returning"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("counted\t12\n"), std::string::npos) << r.out;
  EXPECT_EQ(lines_of(read_text(path("bad.txt"))).size(), 12u);
}

TEST_F(LuaRuns, EmuExitClosesTheRomAndGivesTheStatus) {
  const std::string s = script("exit.lua", R"(
    emu.atvi(function() if emu.framecount() == 4 then emu.exit(3) end end)
    emu.atstop(function() print("stopped at", emu.framecount()) end)
  )");
  ProgramResult r = run({"--frames", "500", "--lua", s, "--state-digest", path("exit.txt")});
  EXPECT_EQ(r.exit_status, 3) << r.out << r.err;
  EXPECT_NE(r.err.find("Rom closed."), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("stopped at\t5\n"), std::string::npos) << r.out;
  EXPECT_EQ(lines_of(read_text(path("exit.txt"))).size(), 5u);

  // From the main chunk: the run ends before its first VI.
  const std::string zero = script("zero.lua", "emu.exit()");
  ProgramResult z = run({"--frames", "500", "--lua", zero, "--state-digest", path("zero.txt")});
  EXPECT_EQ(z.exit_status, 0) << z.out << z.err;
  EXPECT_EQ(read_text(path("zero.txt")), "");

  // From a stop callback, after the run: only the status is left to set.
  const std::string late = script("late.lua", "emu.atstop(function() emu.exit(4) end)");
  ProgramResult l = run({"--frames", "3", "--lua", late});
  EXPECT_EQ(l.exit_status, 4) << l.out << l.err;
}

// savestate.savefile and loadfile go through the emulation thread's
// requests: the load takes the machine back to the moment of the save.
TEST_F(LuaRuns, ScriptsSaveAndLoadStatesByFile) {
  const std::string s = script("states.lua", R"(
    local state = os.getenv("STATE")
    local n = 0
    emu.atvi(function()
      n = n + 1
      local frames = memory.readdword(0x80300008)
      if n == 10 then savestate.savefile(state) print("saving at", frames) end
      if n == 20 then savestate.loadfile(state) print("loading at", frames) end
      if n == 21 then print("loaded", frames) end
    end)
  )");
  ProgramResult r = run({"--frames", "24", "--lua", s}, {{"STATE", path("s.st")}});
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  ASSERT_TRUE(fs::exists(path("s.st")));
  const auto saving = matches(lines_of(r.out), std::regex(R"(saving at\t(\d+))"));
  const auto loading = matches(lines_of(r.out), std::regex(R"(loading at\t(\d+))"));
  const auto loaded = matches(lines_of(r.out), std::regex(R"(loaded\t(\d+))"));
  ASSERT_EQ(saving.size() + loading.size() + loaded.size(), 3u) << r.out;
  const int at_save = std::stoi(saving[0][1]), at_load = std::stoi(loading[0][1]), after = std::stoi(loaded[0][1]);
  EXPECT_GT(at_load, at_save + 5);
  EXPECT_GE(after, at_save);
  EXPECT_LE(after, at_save + 2) << r.out;
}

// Overrides reach a recording (the recorder appends the overridden word);
// in playback the movie's samples win over any override.
TEST_F(LuaRuns, OverridesAreRecordedAndDoNotChangeAPlayback) {
  const std::vector<std::pair<std::string, std::string>> env = {{"BOT_STATE", path("bot.st")}};
  const std::string counts = script("counts.lua", R"(
    emu.atvi(function() if emu.framecount() == 50 then print("samples", emu.samplecount()) end end)
  )");
  ProgramResult rec = run({"--frames", "60", "--lua", example("bot.lua"), "--lua", counts, "--record",
                           path("bot"), "--state-digest", path("rec.txt")},
                          env);
  ASSERT_EQ(rec.exit_status, 0) << rec.out << rec.err;
  // The recorder's sample cursor: one sample per read, about one read a frame.
  const auto samples = matches(lines_of(rec.out), std::regex(R"(samples\t(\d+))"));
  ASSERT_EQ(samples.size(), 1u) << rec.out;
  EXPECT_GT(std::stoi(samples[0][1]), 40);
  EXPECT_LE(std::stoi(samples[0][1]), 52);
  const std::string other = script("other.lua", "emu.atinput(function() joypad.set(1, {B = true, up = true}) end)");
  ProgramResult play = run({"--frames", "60", "--lua", other, "--play", path("bot.rzq"), "--state-digest",
                            path("play.txt")});
  ASSERT_EQ(play.exit_status, 0) << play.out << play.err;
  EXPECT_EQ(lines_of(read_text(path("rec.txt"))).size(), 60u);
  EXPECT_EQ(read_text(path("play.txt")), read_text(path("rec.txt")));
}

}  // namespace

// A script's breakpoints on the trace ROM, on every core: the loop's first
// instruction breaks once per pass (interpreters only), the stores in the
// loop's delay slot show their values, the second is replaced and the
// program's load reads the replacement.
TEST(LuaBreakpointRuns, ExecutionAndWriteBreakpointsOnTheTraceRom) {
  const std::string rom = testpaths::built_roms() + "/trace.z64";
  if (!fs::exists(rom)) GTEST_SKIP() << "no trace ROM";
  TempDir scratch;
  const std::string s = scratch.write("breaks.lua", R"(
    local ok, e = pcall(memory.pcbreak, 0x8000040c, function(a) printx('pass', a, memory.getreg('t0')) end)
    if not ok then print(e) end
    memory.writebreak(0x802ffff4, function(a, size)
      local v = memory.getreg('writebreak_value')
      printx('store', a, size, v)
      if v == 0 then memory.setreg('break_value', 5) end
    end)
    memory.readbreak(0x802ffff4, function(a, size) printx('load', size, memory.readdword(a)) end)
  )");
  const std::vector<std::string> stores = {"store\t802FFFF4\t4\t1", "store\t802FFFF4\t4\t0", "load\t4\t5"};
  const struct {
    const char* core;
    std::vector<std::string> lines;
  } cases[] = {
      {"pure", {"pass\t8000040C\t2", stores[0], "pass\t8000040C\t1", stores[1], stores[2]}},
      {"interpreter", {"pass\t8000040C\t2", stores[0], "pass\t8000040C\t1", stores[1], stores[2]}},
      {"recompiler",
       {"this function works only in (pure) interpreter core(Menu->Option->Settings->General->CPU "
        "Core->Interpreter or Pure Interpreter)",
        stores[0], stores[1], stores[2]}},
  };
  for (const auto& c : cases) {
    const ProgramResult r = run_tarvane({"--headless", "--frames", "2", "--core", c.core, "--lua", s, rom},
                                        {{"TARVANE_PROGRAM_DIR", scratch.path()}});
    ASSERT_EQ(r.exit_status, 0) << c.core << r.out << r.err;
    std::vector<std::string> seen;
    for (const Match& m : matches(lines_of(r.out), std::regex(R"((pass|store|load|this function).*)")))
      seen.push_back(m[0]);
    EXPECT_EQ(seen, c.lines) << c.core << "\n" << r.out;
  }
}
