/*
 * Checks how a list of argument strings becomes a CommandLine, and which lists are refused. Valid
 * lists go through parse_ok, which expects success and hands back the filled struct for
 * field-by-field checks. Refused lists call parse_command_line directly, since there the return
 * value and the error text are the result. Several limits are pinned from both sides, the accepted
 * value in one test and the refused neighbour in UsageErrors, so a changed limit usually means
 * editing both.
 */
#include <gtest/gtest.h>

#include "main/cli/command_line.h"

namespace {

// Uses EXPECT because the fatal ASSERT macros cannot be used in a function that returns a value.
// After a failed parse the caller therefore still compares fields of whatever was filled in, and
// the printed err is the message to read first.
CommandLine parse_ok(std::vector<std::string> args) {
  CommandLine c;
  std::string err;
  EXPECT_TRUE(parse_command_line(args, c, err)) << err;
  return c;
}

TEST(CommandLine, ShellOptionsAnyCaseValuesAsTyped) {
  CommandLine c = parse_ok({"-G", "/Roms/Game.Z64", "-V", "Tarvane Video", "-rsp", "RSP X", "-NOGUI", "-Save", "-f"});
  EXPECT_EQ(c.rom, "/Roms/Game.Z64");
  EXPECT_EQ(c.gfx_plugin, "Tarvane Video");
  EXPECT_EQ(c.rsp_plugin, "RSP X");
  EXPECT_TRUE(c.no_gui);
  EXPECT_TRUE(c.save_on_exit);
  EXPECT_TRUE(c.full_screen);
  EXPECT_TRUE(c.any);
  // An empty list parses successfully; any is what tells it from a list with options.
  EXPECT_FALSE(parse_ok({}).any);
}

TEST(CommandLine, BatchOptions) {
  CommandLine c = parse_ok({"--headless", "--frames", "120", "--core", "Recompiler", "--screenshot",
                            "out.png", "--plugin-dir", "/p", "--input-script", "in.txt", "--State-Digest",
                            "Runs/D.txt", "demo.z64"});
  EXPECT_TRUE(c.headless);
  EXPECT_EQ(c.frames, 120u);
  EXPECT_EQ(c.core, 1);
  EXPECT_EQ(c.screenshot, "out.png");
  EXPECT_EQ(c.plugin_dir, "/p");
  EXPECT_EQ(c.input_script, "in.txt");
  EXPECT_EQ(c.state_digest, "Runs/D.txt");
  EXPECT_EQ(c.rom, "demo.z64");
  EXPECT_FALSE(parse_ok({"demo.z64"}).state_digest);
  // A core can be given by number or by name: 2 and pure select the same one.
  EXPECT_EQ(parse_ok({"--core", "2"}).core, 2);
  EXPECT_EQ(parse_ok({"--core", "pure"}).core, 2);
  EXPECT_EQ(parse_ok({"--core", "interpreter"}).core, 0);
  EXPECT_EQ(parse_ok({"--Timeout", "30"}).timeout, 30u);
  // Scripts in the order given, paths as typed.
  const CommandLine lua = parse_ok({"--lua", "A.lua", "--LUA", "b.lua", "--lua-time-limit", "0"});
  EXPECT_EQ(lua.lua_scripts, std::vector<std::string>({"A.lua", "b.lua"}));
  EXPECT_EQ(lua.lua_time_limit_ms, 0u);
  // An absent limit must stay distinct from the explicit 0 above, so the field is tested for being
  // unset and not for being zero.
  EXPECT_FALSE(parse_ok({"x.z64"}).lua_time_limit_ms);
  const CommandLine trace = parse_ok({"--Trace", "T.log", "--trace-binary", "--core", "pure"});
  EXPECT_EQ(trace.trace, "T.log");
  EXPECT_TRUE(trace.trace_binary);
  EXPECT_FALSE(parse_ok({"x.z64"}).trace_binary);
}

TEST(CommandLine, AviOptions) {
  struct Case {
    const char* given;
    const char* file;
  };
  // ".avi" is appended unless the name ends with it in any letter case.
  for (const Case& c : {Case{"run", "run.avi"}, Case{"run.avi", "run.avi"}, Case{"RUN.AVI", "RUN.AVI"},
                        Case{"run.avi.bak", "run.avi.bak.avi"}, Case{"a", "a.avi"}})
    EXPECT_EQ(parse_ok({"--avi", c.given}).avi, c.file) << c.given;
  EXPECT_EQ(parse_ok({"--avi-codec", "RAW"}).avi_codec, 0);
  EXPECT_EQ(parse_ok({"--avi-codec", "ffv1"}).avi_codec, 1);
  EXPECT_EQ(parse_ok({"--avi-codec", "x264"}).avi_codec, 2);
  // The largest size accepted; one byte count higher, 2073741825, is in the refused list, as is 0
  // below the minimum of 1.
  EXPECT_EQ(parse_ok({"--avi-split", "2073741824"}).avi_split, 2073741824u);
  EXPECT_EQ(parse_ok({"--avi-split", "1"}).avi_split, 1u);
  EXPECT_FALSE(parse_ok({"demo.z64"}).avi);
}

TEST(CommandLine, MovieAndSavestateOptions) {
  CommandLine c = parse_ok({"--Record", "run", "--from-snapshot", "--read-only", "--save-state", "a@b.st@40",
                            "--save-state", "c.st@80", "--load-state-at", "a@b.st@80", "--load-state", "s.st"});
  EXPECT_EQ(c.record_movie, "run");
  EXPECT_TRUE(c.from_snapshot);
  EXPECT_TRUE(c.read_only);
  ASSERT_EQ(c.save_states.size(), 2u);
  EXPECT_EQ(c.save_states[0].file, "a@b.st") << "the last '@' starts the VI";
  EXPECT_EQ(c.save_states[1].vi, 80u);
  ASSERT_EQ(c.load_states_at.size(), 1u);
  EXPECT_EQ(c.load_states_at[0].file, "a@b.st");
  EXPECT_EQ(c.load_states_at[0].vi, 80u) << "a save and a load may share a VI";
  EXPECT_EQ(c.load_state, "s.st");
  EXPECT_EQ(parse_ok({"--play", "m.rzq"}).play_movie, "m.rzq");
  // With 6 frames a save at VI 6 is accepted, but a load at the last VI is refused: see the
  // 5-frame row with a@5 in UsageErrors.
  EXPECT_EQ(parse_ok({"--frames", "6", "--load-state-at", "a@5", "--save-state", "b@6"}).save_states[0].vi, 6u)
      << "a save may come at the last VI";
}

TEST(CommandLine, UsageErrors) {
  // Rows with several options are made of parts that are valid elsewhere, so it is the combination
  // that must fail: recording while playing, --from-snapshot without --record, two loads at one
  // VI, or a trace on the recompiler.
  const std::vector<std::vector<std::string>> bad = {
      {"--frames"}, {"--frames", "0"}, {"--frames", "12x"}, {"--frames", "-3"},
      {"--core", "fast"}, {"-g"}, {"--bogus"}, {"a.z64", "b.z64"}, {"a.z64", "--state-digest"},
      {"--timeout"}, {"--timeout", "0"}, {"--timeout", "1.5"},
      {"--avi"}, {"--avi", ""}, {"--avi-codec", "mpeg4"}, {"--avi-split", "0"},
      {"--avi-split", "2073741825"}, {"--avi-split", "2M"},
      {"--lua"}, {"--lua-time-limit", "ten"}, {"--lua-time-limit"},
      {"--record", "a", "--play", "b"}, {"--from-snapshot"}, {"--play", "m", "--from-snapshot"}, {"--record"},
      {"--load-state-at", "s.st"}, {"--load-state-at", "s.st@0"}, {"--load-state-at", "@5"},
      {"--load-state-at", "a@5", "--load-state-at", "b@5"}, {"--save-state", "s.st@x"},
      {"--frames", "5", "--load-state-at", "a@5"},
      {"--trace"}, {"--trace-binary"}, {"--trace", "t.log", "--core", "recompiler"},
  };
  for (const auto& args : bad) {
    CommandLine c;
    std::string err;
    // The label is only the first argument, so rows that start with the same option look alike in
    // a failure report.
    EXPECT_FALSE(parse_command_line(args, c, err)) << args[0];
    EXPECT_FALSE(err.empty());
  }
}

TEST(CommandLine, HelpSaysWhatTheDigestCoversAndEveryExitStatus) {
  const std::string help = command_line_help();
  // The search is for exact, case-sensitive substrings, so rewording or rewrapping the help text
  // inside one of these parts fails the test.
  for (const char* part : {"--state-digest FILE", "%u %016llx", "GPRs", "HI, LO", "COP0", "FCR31",
                           "RDRAM", "SP memories", "PIF RAM", "RCP register block", "event queue",
                           "save memories", "6 when a save file could not be written", "--lua FILE",
                           "emu.exit([code])", "--lua-time-limit MS", "--avi FILE", "--avi-codec CODEC",
                           "FILEZA.avi", "--trace FILE", "--trace-binary"})
    EXPECT_NE(help.find(part), std::string::npos) << part;
}

}  // namespace
