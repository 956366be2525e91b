// Input movies through the real program: a movie recorded headless from
// scripted input plays back to the same machine state at every VI.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "movie/movie_file.h"
#include "paths.h"
#include "run_program.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

using namespace movie_field;

std::string movie_rom() { return testpaths::built_roms() + "/movie_digest.z64"; }

// Controller 1 and 2 words: stick, buttons, and A (bit 31 of the word as
// the ROM reads it, button bit 7 here) for frames with two reads.
const char* kScriptA =
    "0 0 0\n"
    "4 00000080 00100000\n"
    "9 7F000000 00000080\n"
    "15 00000080 0\n"
    "21 81E02010 00000004\n"
    "40 0 00000080\n"
    "55 00000090 7F7F0000\n";
// Another input for the same two controllers.
const char* kScriptB = "0 1 2\n30 00000080 00000080\n";

// Input that keeps changing, so a branch recorded later in the run (the
// plug-in counts its own VIs, which a savestate load does not rewind) gets
// other input than the one it replaces.
const char* kScriptBranch =
    "0 0 0\n"
    "10 00000080 00100000\n"
    "30 7F000000 0\n"
    "50 00000010 00000080\n"
    "70 0 81E02010\n"
    "90 00000080 00000004\n"
    "120 81E02010 0\n";

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  size_t from = 0;
  for (size_t nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1)
    out.push_back(text.substr(from, nl - from));
  return out;
}

// The digests of a --state-digest file without their VI numbers, which
// count the VIs of a run rather than of the machine.
std::vector<std::string> digests(const std::string& path) {
  std::vector<std::string> out;
  for (const std::string& l : lines(read_text(path))) out.push_back(l.substr(l.find(' ') + 1));
  return out;
}
std::vector<std::string> slice(const std::vector<std::string>& v, size_t from, size_t to) {
  return std::vector<std::string>(v.begin() + long(std::min(from, v.size())), v.begin() + long(std::min(to, v.size())));
}
std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

MovieHeader header_of(const std::string& movie) {
  MovieHeader h;
  FilePtr f(std::fopen(movie.c_str(), "rb"));
  EXPECT_TRUE(f && read_movie_header(f.get(), h) == MOVIE_SUCCESS) << movie;
  return h;
}

class Movies : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(movie_rom())) GTEST_SKIP() << "test ROMs not built (no MIPS toolchain)";
    script_a = scratch.write("a.txt", kScriptA);
    script_b = scratch.write("b.txt", kScriptB);
    script_branch = scratch.write("branch.txt", kScriptBranch);
  }
  ProgramResult run(std::vector<std::string> args, const std::string& rom = movie_rom()) {
    args.insert(args.begin(), {"--headless", "--core", "pure"});
    args.push_back(rom);
    return run_tarvane(args, {{"TARVANE_PROGRAM_DIR", scratch.path()}});
  }
  std::string path(const std::string& name) const { return scratch / name; }

  TempDir scratch;
  std::string script_a, script_b, script_branch;
};

TEST_F(Movies, RecordedMovieReplaysInSyncAtEveryVi) {
  ProgramResult rec = run({"--frames", "120", "--input-script", script_a, "--record", path("run"),
                           "--state-digest", path("rec.txt")});
  ASSERT_EQ(rec.exit_status, 0) << rec.out << rec.err;
  EXPECT_NE(rec.out.find("[VCR]: Starting recording...\n"), std::string::npos) << rec.out;
  const std::string movie = path("run.rzq");
  ASSERT_TRUE(fs::exists(movie));

  FilePtr f(std::fopen(movie.c_str(), "rb"));
  ASSERT_TRUE(f);
  MovieHeader h;
  ASSERT_EQ(read_movie_header(f.get(), h), MOVIE_SUCCESS);
  f.reset();
  const uint32_t samples = h.sample_count();
  EXPECT_EQ(fs::file_size(movie), 1028u + 4u * samples) << "cut to its samples and one word";
  EXPECT_NE(rec.out.find("[VCR]: Record stopped. Recorded " + std::to_string(samples) + " input samples\n"),
            std::string::npos)
      << rec.out;
  // Two controllers read every frame, and twice in frames with A held.
  EXPECT_GT(samples, 2u * h.vi_count());
  EXPECT_GT(h.vi_count(), 100u);
  EXPECT_LE(h.vi_count(), 120u);
  EXPECT_EQ(h.u16(kStartType), kStartFromPowerOn);
  EXPECT_EQ(h.u8(kControllers), 2);
  EXPECT_EQ(h.controller_flags(), 0x33u) << "two controllers with memory paks";
  EXPECT_EQ(h.u8(kVisPerSecond), 60);
  EXPECT_EQ(h.text(kRomName, kRomNameWidth), "TARVANE MOVIE");
  EXPECT_EQ(h.u16(kRomCountry), 'E');
  EXPECT_EQ(h.text(kInputPlugin, kPluginWidth), "Tarvane Input");
  EXPECT_EQ(h.u32(kRerecords), 0u);

  const std::vector<std::string> recorded = lines(read_text(path("rec.txt")));
  ASSERT_EQ(recorded.size(), 120u) << "VIs counted from the power-on of the recording";
  EXPECT_EQ(recorded.front().rfind("1 ", 0), 0u);

  // Played back with other scripted input: the movie decides, to the end.
  ProgramResult play = run({"--input-script", script_b, "--play", movie, "--state-digest", path("play.txt")});
  ASSERT_EQ(play.exit_status, 0) << play.out << play.err;
  EXPECT_NE(play.out.find("[VCR]: Playback stopped (" + std::to_string(samples) + " samples played)\n"),
            std::string::npos)
      << play.out;
  const std::vector<std::string> played = lines(read_text(path("play.txt")));
  ASSERT_GE(played.size(), recorded.size());
  for (size_t i = 0; i < recorded.size(); ++i) ASSERT_EQ(played[i], recorded[i]) << "VI " << i + 1;

  // --frames ends the playback there.
  ProgramResult part = run({"--frames", "60", "--input-script", script_b, "--play", movie, "--state-digest",
                            path("part.txt")});
  ASSERT_EQ(part.exit_status, 0) << part.err;
  EXPECT_EQ(lines(read_text(path("part.txt"))),
            std::vector<std::string>(recorded.begin(), recorded.begin() + 60));

  // The same ROM without the movie parts from the recording: the digests see the input.
  ProgramResult live = run({"--frames", "120", "--input-script", script_b, "--state-digest", path("live.txt")});
  ASSERT_EQ(live.exit_status, 0) << live.err;
  EXPECT_NE(lines(read_text(path("live.txt"))), recorded);
}

// Record, save a state at VI 30, go on, load it read-write at VI 60 and
// record another branch: the movie holds the first 30 VIs and the new
// branch, and plays back exactly that. Read-only loads during playback
// jump within the movie and leave the file alone; a read-write load there
// continues the recording from the loaded point.
TEST_F(Movies, ReRecordedBranchReplaysInSync) {
  const std::string movie = path("branch.rzq");
  ProgramResult rec = run({"--frames", "120", "--input-script", script_branch, "--record", movie, "--save-state",
                           path("mid.st") + "@30", "--load-state-at", path("mid.st") + "@60", "--state-digest",
                           path("rec.txt")});
  ASSERT_EQ(rec.exit_status, 0) << rec.out << rec.err;
  EXPECT_NE(rec.out.find("Loaded state " + path("mid.st")), std::string::npos) << rec.out;
  const MovieHeader h = header_of(movie);
  EXPECT_EQ(h.u32(kRerecords), 1u);
  EXPECT_EQ(fs::file_size(movie), 1028u + 4u * h.sample_count());
  const uint32_t vis = h.vi_count();
  EXPECT_GT(vis, 80u);
  EXPECT_LE(vis, 90u) << "30 VIs, then the 60 of the new branch";

  const std::vector<std::string> recorded = digests(path("rec.txt"));
  ASSERT_EQ(recorded.size(), 120u);
  EXPECT_NE(slice(recorded, 30, 60), slice(recorded, 60, 90)) << "the new branch got other input";
  const std::vector<std::string> expected = joined(slice(recorded, 0, 30), slice(recorded, 60, 120));

  ProgramResult play = run({"--input-script", script_b, "--play", movie, "--state-digest", path("play.txt")});
  ASSERT_EQ(play.exit_status, 0) << play.out << play.err;
  const std::vector<std::string> played = digests(path("play.txt"));
  ASSERT_GE(played.size(), vis);
  EXPECT_EQ(slice(played, 0, vis), slice(expected, 0, vis));

  // Read-only: a state saved at VI 20 of the playback, loaded at VI 40.
  const std::string before = read_text(movie);
  ProgramResult ro = run({"--frames", "80", "--input-script", script_b, "--play", movie, "--read-only",
                          "--save-state", path("p.st") + "@20", "--load-state-at", path("p.st") + "@40",
                          "--state-digest", path("ro.txt")});
  ASSERT_EQ(ro.exit_status, 0) << ro.out << ro.err;
  EXPECT_EQ(read_text(movie), before) << "read-only loads never write the movie";
  EXPECT_EQ(digests(path("ro.txt")), joined(slice(played, 0, 40), slice(played, 20, 60)));

  // Read-write during playback: the recording goes on from VI 20.
  ProgramResult rw = run({"--frames", "80", "--input-script", script_branch, "--play", movie, "--save-state",
                          path("q.st") + "@20", "--load-state-at", path("q.st") + "@40"});
  ASSERT_EQ(rw.exit_status, 0) << rw.out << rw.err;
  EXPECT_NE(rw.out.find("[VCR]: Record stopped."), std::string::npos) << rw.out;
  const MovieHeader again = header_of(movie);
  EXPECT_EQ(again.u32(kRerecords), 2u);
  EXPECT_LE(again.vi_count(), 60u);
  EXPECT_GT(again.vi_count(), 50u) << "20 VIs, then 40 more";
}

// A movie from a snapshot: the savestate is written beside the movie at the
// start, and the playback loads it first; both count their VIs from there.
TEST_F(Movies, SnapshotMovieReplaysInSync) {
  const std::string movie = path("snap.rzq");
  ProgramResult rec = run({"--frames", "60", "--input-script", script_a, "--record", movie, "--from-snapshot",
                           "--state-digest", path("rec.txt")});
  ASSERT_EQ(rec.exit_status, 0) << rec.out << rec.err;
  EXPECT_NE(rec.out.find("[VCR]: Saving state...\n"), std::string::npos) << rec.out;
  EXPECT_NE(rec.out.find("[VCR]: Starting recording from Snapshot...\n"), std::string::npos) << rec.out;
  ASSERT_TRUE(fs::exists(path("snap.st")));
  EXPECT_EQ(header_of(movie).u16(kStartType), kStartFromSnapshot);

  ProgramResult play = run({"--frames", "60", "--input-script", script_b, "--play", movie, "--state-digest",
                            path("play.txt")});
  ASSERT_EQ(play.exit_status, 0) << play.out << play.err;
  EXPECT_NE(play.out.find("[VCR]: Loading state...\n"), std::string::npos) << play.out;
  const std::vector<std::string> recorded = lines(read_text(path("rec.txt")));
  ASSERT_EQ(recorded.size(), 60u);
  EXPECT_EQ(lines(read_text(path("play.txt"))), recorded);
}

// What goes wrong with snapshots ends the run with status 1 and the Part's
// message; a recording whose snapshot was not written leaves no movie.
TEST_F(Movies, SnapshotFailures) {
  fs::create_directory(path("blocked.st"));  // the snapshot cannot be written over a directory
  ProgramResult blocked = run({"--frames", "30", "--input-script", script_a, "--record", path("blocked.rzq"),
                               "--from-snapshot"});
  EXPECT_EQ(blocked.exit_status, 1);
  EXPECT_NE(blocked.err.find("Couldn't save this movie's snapshot,\n\"" + path("blocked.st") + "\""),
            std::string::npos)
      << blocked.err;
  EXPECT_FALSE(fs::exists(path("blocked.rzq")));

  ProgramResult snap = run({"--frames", "30", "--input-script", script_a, "--record", path("lost.rzq"),
                            "--from-snapshot"});
  ASSERT_EQ(snap.exit_status, 0) << snap.err;
  fs::remove(path("lost.st"));
  ProgramResult lost = run({"--frames", "30", "--input-script", script_a, "--play", path("lost.rzq")});
  EXPECT_EQ(lost.exit_status, 1);
  EXPECT_NE(lost.err.find("Couldn't find or load this movie's snapshot,\n\"" + path("lost.st") + "\""),
            std::string::npos)
      << lost.err;

  // A state taken without a movie, loaded during one.
  ProgramResult plain = run({"--frames", "20", "--input-script", script_a, "--save-state", path("plain.st") + "@10"});
  ASSERT_EQ(plain.exit_status, 0) << plain.err;
  ProgramResult refused = run({"--frames", "60", "--input-script", script_a, "--record", path("r.rzq"),
                               "--load-state-at", path("plain.st") + "@20"});
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_NE(refused.err.find("Can't load a non-movie snapshot while a movie is active.\n"), std::string::npos)
      << refused.err;
}

TEST_F(Movies, RecordingFromPowerOnWipesTheBatterySaves) {
  const std::string stem = path("Save/TARVANE MOVIE (unknown rom)");
  const std::string filled(4096, '\xAA');
  scratch.write("Save/TARVANE MOVIE (unknown rom).eep", filled.substr(0, 2048));
  scratch.write("Save/TARVANE MOVIE (unknown rom).sra", filled);
  scratch.write("Save/TARVANE MOVIE (unknown rom).fla", filled);
  ProgramResult rec = run({"--frames", "5", "--input-script", script_a, "--record", path("w.rzq")});
  ASSERT_EQ(rec.exit_status, 0) << rec.err;
  EXPECT_EQ(read_text(stem + ".eep"), std::string(2048, '\0'));
  EXPECT_EQ(read_text(stem + ".sra"), std::string(32768, '\0'));
  EXPECT_EQ(read_text(stem + ".fla"), filled) << "FlashRAM is left alone";
  EXPECT_FALSE(fs::exists(stem + ".mpk")) << "only existing files are overwritten";
}

TEST_F(Movies, BadMoviesAndOptions) {
  ProgramResult missing = run({"--frames", "5", "--play", path("none.rzq")});
  EXPECT_EQ(missing.exit_status, 1);
  EXPECT_NE(missing.err.find("[VCR]: Cannot start playback, could not open .rzq file '" + path("none") + "'"),
            std::string::npos)
      << missing.err;

  const std::string truncated = scratch.write("short.rzq", std::string("RZQ\x1a\x03\0\0\0", 8) + std::string(600, '\0'));
  ProgramResult bad = run({"--frames", "5", "--play", truncated});
  EXPECT_EQ(bad.exit_status, 1);
  EXPECT_NE(bad.err.find("[VCR]: Error playing movie: Wrong Format.\n"), std::string::npos) << bad.err;

  ProgramResult unwritable = run({"--frames", "5", "--record", path("no/dir/m.rzq")});
  EXPECT_EQ(unwritable.exit_status, 1);
  EXPECT_NE(unwritable.err.find("[VCR]: Cannot start recording, could not open file"), std::string::npos)
      << unwritable.err;

  // A game that never reads its controllers never starts the movie.
  ProgramResult never = run({"--frames", "3", "--record", path("never.rzq")},
                            testpaths::built_roms() + "/e2e_isviewer.z64");
  EXPECT_EQ(never.exit_status, 1);
  EXPECT_NE(never.err.find("Error: the movie never started"), std::string::npos) << never.err;
  EXPECT_NE(never.out.find("[VCR]: Removing files (nothing recorded)\n"), std::string::npos) << never.out;
  EXPECT_FALSE(fs::exists(path("never.rzq")));

  EXPECT_EQ(run({"--record", path("a"), "--play", path("b")}).exit_status, 2);
  EXPECT_EQ(run({"--from-snapshot"}).exit_status, 2);
  EXPECT_EQ(run({"--play"}).exit_status, 2);
}

}  // namespace
