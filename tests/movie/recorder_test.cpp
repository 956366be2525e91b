// The recorder's states and what each controller read, VI, stop and
// snapshot load does in them.
#include <functional>
#include <optional>

#include "movie/movie_snapshot.h"
#include "recorder_fixture.h"

namespace recorder_test {
namespace {

namespace fs = std::filesystem;
using namespace movie_field;

// A snapshot record of the active movie taken now.
std::vector<uint8_t> snapshot_now() {
  // A missing record fails the test through EXPECT_TRUE but does not stop it, since a function
  // with a return value cannot use ASSERT. The caller then gets an empty vector instead of reading
  // an empty optional.
  std::optional<std::vector<uint8_t>> r = save_movie_snapshot();
  EXPECT_TRUE(r);
  return r.value_or(std::vector<uint8_t>{});
}

int load(const std::vector<uint8_t>& r) { return load_movie_snapshot(r.data(), r.size()); }

// One row of the state table. reach has to leave the recorder in from, then event is run once, and
// to and rerecords are compared with what the recorder reports.
struct Transition {
  const char* what;
  std::function<void(RecorderTest&)> reach;  // from idle to the state the row starts in
  RecorderState from;
  std::function<void(RecorderTest&)> event;
  RecorderState to;
  uint32_t rerecords;  // re-record count afterwards
};

// Recording with 4 samples, a snapshot taken after 2 of them.
std::vector<uint8_t> g_record;
// record_from_start already takes the first sample, so one poll makes two before the snapshot and
// the last two polls make four.
void recording_with_snapshot(RecorderTest& t) {
  t.record_from_start();
  RecorderTest::poll();
  // Kept in a global because the table's load events take nothing but the fixture and run after
  // this function has returned.
  g_record = snapshot_now();
  RecorderTest::poll();
  RecorderTest::poll();
}
// Playback of a 10-sample movie, 2 delivered, a snapshot taken after the
// first of them.
void playing_with_snapshot(RecorderTest& t) {
  // play hands out no sample itself: the first poll gets sample 1, the snapshot is taken there,
  // and the second poll moves playback one sample beyond it.
  t.play(t.write_test_movie("p.rzq", 10, 100, kStartFromPowerOn));
  RecorderTest::poll();
  g_record = snapshot_now();
  RecorderTest::poll();
}

// Runs each row from idle through reach and event. The lambdas before the table are factories:
// they take a row's parameters and return a function of the fixture, so the same step can serve as
// a way into a state or as the event under test.
TEST_F(RecorderTest, StateTable) {
  using T = RecorderTest;
  // The flag is captured by value because the returned function runs long after the factory's
  // argument is gone. The result of start_recording is dropped here; the row's state check shows
  // whether it worked.
  auto start_rec = [](bool snapshot) {
    return [snapshot](T& t) { T::quietly([&] { start_recording(t.dir / "new", snapshot); }); };
  };
  // Writes the movie file at the time the row runs, not when the table is built, so it exists in
  // the fixture's directory when playback opens it.
  auto start_play = [](uint16_t type) {
    return [type](T& t) {
      const std::string m = t.write_test_movie("m.rzq", 5, 50, type);
      T::quietly([&] { start_playback(m); });
    };
  };
  // This name hides the fixture's poll within the test, which is why the lambdas here write
  // T::poll.
  auto poll = [](T&) { T::quietly([] { T::poll(); }); };
  // Runs a step and then one controller read. The recorder notices a finished reset, snapshot save
  // or snapshot load, or used-up VIs, at a read, so those rows need the poll before the new state
  // can be seen.
  auto then_poll = [](std::function<void(T&)> before) {
    return [before](T& t) {
      before(t);
      T::quietly([] { T::poll(); });
    };
  };
  // The read-only flag decides what a snapshot load turns the movie into: playback when set,
  // recording when clear. It is set just before the load so that neither reach nor an earlier row
  // can influence it.
  auto loaded = [](bool read_only) {
    return [read_only](T&) {
      set_read_only(read_only);
      T::quietly([] { EXPECT_EQ(load(g_record), MOVIE_SUCCESS); });
    };
  };
  // Adapts a function without parameters, such as stop_movie_at_run_end, to the signature of a
  // row.
  auto quiet = [](std::function<void()> f) { return [f](T&) { T::quietly(f); }; };
  auto nothing = [](T&) {};
  auto pending_record = [](bool snapshot) {
    return [snapshot](T& t) { T::quietly([&] { start_recording(t.dir / "pend", snapshot); }); };
  };
  auto pending_play = [](uint16_t type) {
    return [type](T& t) {
      const std::string m = t.write_test_movie("pend.rzq", 5, 50, type);
      T::quietly([&] { start_playback(m); });
    };
  };
  auto recording = [](T& t) { t.record_from_start(); };
  // Leaves playback running with 1 of 3 samples delivered and none of the 50 VIs used. The rows
  // that use up the samples or the VIs count from there.
  auto playing = [](T& t) {
    t.play(t.write_test_movie("pl.rzq", 3, 50, kStartFromPowerOn));
    T::quietly([] { T::poll(); });
  };

  // Rows that reach a state by starting a movie stay in the pending state until a poll follows the
  // reset or the snapshot work. Only a read-write load adds a re-record, so every other row
  // expects 0.
  const Transition rows[] = {
      {"record from start", nothing, VCR_IDLE, start_rec(false), VCR_RECORD_PENDING_START, 0},
      {"record from snapshot while playing", playing, VCR_PLAYING, start_rec(true), VCR_RECORD_PENDING_SNAPSHOT, 0},
      {"play a power-on movie while recording", recording, VCR_RECORDING, start_play(kStartFromPowerOn),
       VCR_PLAY_PENDING_START, 0},
      {"play a snapshot movie", nothing, VCR_IDLE, start_play(kStartFromSnapshot), VCR_PLAY_PENDING_SNAPSHOT, 0},
      {"poll before the reset asks for it", pending_record(false), VCR_RECORD_PENDING_START, poll,
       VCR_RECORD_PENDING_START, 0},
      {"poll after the reset", pending_record(false), VCR_RECORD_PENDING_START,
       then_poll([](T&) { T::complete_reset(); }), VCR_RECORDING, 0},
      {"poll while the snapshot is being written", pending_record(true), VCR_RECORD_PENDING_SNAPSHOT, poll,
       VCR_RECORD_PENDING_SNAPSHOT, 0},
      {"poll after the snapshot was written", pending_record(true), VCR_RECORD_PENDING_SNAPSHOT,
       then_poll([](T& t) { t.serve_save(true); }), VCR_RECORDING, 0},
      {"poll after the snapshot failed to save", pending_record(true), VCR_RECORD_PENDING_SNAPSHOT,
       then_poll([](T& t) { t.serve_save(false); }), VCR_IDLE, 0},
      {"poll after the reset, playing", pending_play(kStartFromPowerOn), VCR_PLAY_PENDING_START,
       then_poll([](T&) { T::complete_reset(); }), VCR_PLAYING, 0},
      {"poll while the snapshot loads", pending_play(kStartFromSnapshot), VCR_PLAY_PENDING_SNAPSHOT, poll,
       VCR_PLAY_PENDING_SNAPSHOT, 0},
      {"poll after the snapshot loaded", pending_play(kStartFromSnapshot), VCR_PLAY_PENDING_SNAPSHOT,
       then_poll([](T& t) { t.serve_load(true); }), VCR_PLAYING, 0},
      {"poll after the snapshot failed to load", pending_play(kStartFromSnapshot), VCR_PLAY_PENDING_SNAPSHOT,
       then_poll([](T& t) { t.serve_load(false); }), VCR_IDLE, 0},
      {"poll with the samples used up", playing, VCR_PLAYING,
       quiet([] {
         // One of the three samples went out in reach. These reads take the second and the third,
         // and the last one finds nothing left, which ends playback.
         T::poll();
         T::poll();
         T::poll();
       }),
       VCR_IDLE, 0},
      {"poll with the VIs used up", playing, VCR_PLAYING, then_poll([](T&) { T::vis(50); }), VCR_IDLE, 0},
      {"load read-only while recording", recording_with_snapshot, VCR_RECORDING, loaded(true), VCR_PLAYING, 0},
      {"load read-write while playing", playing_with_snapshot, VCR_PLAYING, loaded(false), VCR_RECORDING, 1},
      {"load read-write while recording", recording_with_snapshot, VCR_RECORDING, loaded(false), VCR_RECORDING,
       1},
      {"load read-only while playing", playing_with_snapshot, VCR_PLAYING, loaded(true), VCR_PLAYING, 0},
      {"stop a pending recording", pending_record(false), VCR_RECORD_PENDING_START, quiet([] { stop_recording(); }),
       VCR_IDLE, 0},
      {"stop a pending snapshot recording", pending_record(true), VCR_RECORD_PENDING_SNAPSHOT,
       quiet([] { stop_recording(); }), VCR_IDLE, 0},
      {"stop recording", recording, VCR_RECORDING, quiet([] { stop_recording(); }), VCR_IDLE, 0},
      {"stop a pending playback", pending_play(kStartFromPowerOn), VCR_PLAY_PENDING_START,
       quiet([] { stop_playback(); }), VCR_IDLE, 0},
      {"stop a pending snapshot playback", pending_play(kStartFromSnapshot), VCR_PLAY_PENDING_SNAPSHOT,
       quiet([] { stop_playback(); }), VCR_IDLE, 0},
      {"stop playback", playing, VCR_PLAYING, quiet([] { stop_playback(); }), VCR_IDLE, 0},
      {"stop playback while recording does nothing", recording, VCR_RECORDING, quiet([] { stop_playback(); }),
       VCR_RECORDING, 0},
      {"stop recording while playing does nothing", playing, VCR_PLAYING, quiet([] { stop_recording(); }),
       VCR_PLAYING, 0},
      {"end of the run while recording", recording, VCR_RECORDING, quiet(stop_movie_at_run_end), VCR_IDLE, 0},
      {"end of the run while playing", playing, VCR_PLAYING, quiet(stop_movie_at_run_end), VCR_IDLE, 0},
  };
  for (const Transition& row : rows) {
    // Adds the row's name to failure messages, as all rows share the same lines.
    SCOPED_TRACE(row.what);
    row.reach(*this);
    // An ASSERT, unlike the checks below: from a wrong starting state the event would prove
    // nothing, so the table stops here.
    ASSERT_EQ(recorder_state(), row.from);
    row.event(*this);
    EXPECT_EQ(recorder_state(), row.to);
    EXPECT_EQ(movie_header().u32(kRerecords), row.rerecords);
    // A pending movie does not count as active; only the recording and playing states do.
    EXPECT_EQ(movie_active(), row.to == VCR_RECORDING || row.to == VCR_PLAYING);
    // Each reach assumes an idle recorder, so the fixture is put back before the next row. Some
    // rows also write files of the same name.
    reset();
  }
}

// Follows a power-on recording through its three steps: start_recording writes the header and
// waits, the first read asks for the reset, and the first read after the reset takes sample 0.
// Input and VIs before that last step leave no trace in the movie.
TEST_F(RecorderTest, RecordingFromPowerOnResetsTheRomWithSavesWiped) {
  g_keys[0] = 0x1234;
  // ASSERT_EQ inside a lambda returns from the lambda only, so after a failed start the test still
  // runs on to the checks below.
  std::string out = stdout_of([&] { ASSERT_EQ(start_recording(dir / "run", false), 0); });
  EXPECT_TRUE(fs::exists(dir / "run.rzq")) << "\".rzq\" is added to a name without extension";
  EXPECT_EQ(fs::file_size(dir / "run.rzq"), 1024u) << "the header is written at once";
  EXPECT_FALSE(movie_awaits_reset()) << "the run goes on as it is until the game reads a controller";
  out = stdout_of([] { EXPECT_EQ(poll(), 0x1234u) << "live input until the recording starts"; });
  EXPECT_EQ(out, "[VCR]: Starting recording...\n");
  EXPECT_EQ(resets, 1);
  EXPECT_EQ(run_state.wipe_saves.load(), 1u);
  EXPECT_EQ(run_state.restart_pending.load(), 1u);
  EXPECT_TRUE(movie_awaits_reset());
  // Reads before the reset has happened change nothing.
  poll();
  // These VIs come before the movie starts. The frame counter of 0 after the first sample and the
  // final VI count of 2 show that they were not counted.
  vis(3);
  EXPECT_EQ(resets, 1);
  complete_reset();
  EXPECT_FALSE(movie_awaits_reset());
  // The key is still held at 0x1234, yet both the game and the movie get 0. Handing the game the
  // same value as is recorded keeps playback in step with the recorded run.
  EXPECT_EQ(poll(), 0u) << "the first sample of a recording is 0, and the game gets it";
  EXPECT_EQ(run_state.restart_done.load(), 0u) << "the reset is consumed";
  EXPECT_EQ(movie_frame_counter(), 0);
  EXPECT_EQ(movie_sample_cursor(), 1u);
  EXPECT_EQ(poll(), 0x1234u);
  vis(2);
  EXPECT_EQ(movie_samples(), (std::vector<uint32_t>{0, 0x1234}));
  EXPECT_EQ(movie_header().vi_count(), 2u);
  // The text starts with the VIs and, in brackets, the samples, both 2 here; the buttons of the
  // last sample, 0x1234, follow.
  EXPECT_EQ(movie_input_display_text(), "2 (2) SZR C< Dv");
}

// A reset that happened before the movie (the user's) is not the movie's.
TEST_F(RecorderTest, EarlierResetDoesNotStartAPowerOnMovie) {
  // A finished reset is left over before the movie starts. If the recorder took it for its own,
  // the poll below would begin recording without a reset; instead it stays pending and asks for
  // one.
  run_state.restart_done.store(1);
  quietly([&] {
    ASSERT_EQ(start_recording(dir / "r", false), 0);
    poll();
  });
  EXPECT_EQ(recorder_state(), VCR_RECORD_PENDING_START);
  EXPECT_EQ(resets, 1);
}

// Reads of both controllers go into one list in the order they happen. The flush period counts
// reads of each controller, so with two of them it is 150 * 2 = 300 samples.
TEST_F(RecorderTest, TwoControllersAlternateAndFlushEvery300Samples) {
  set_controllers({PAK_MEMPAK, PAK_NONE, 0, 0});
  g_keys = {0xA, 0xB, 0, 0};
  record_from_start();
  poll(1);  // the first frame's second read
  const std::string path = dir / "rec.rzq";
  // record_from_start and the poll above made samples 0 and 1, and this loop adds 297 more, for
  // 299. With i as the sample's index, even samples belong to the first controller and odd ones to
  // the second.
  for (int i = 2; i < 299; ++i) poll(i % 2);
  EXPECT_EQ(fs::file_size(path), 1024u) << "299 samples are in memory only";
  poll(1);
  MovieHeader h;
  // Read from the file while the recording is still running, so it sees what the flush wrote and
  // not what a stop would write.
  const std::vector<uint32_t> s = samples_on_disk(path, &h);
  ASSERT_EQ(s.size(), 300u) << "written whole at 150 reads of each controller";
  EXPECT_EQ(h.u8(kControllers), 2);
  // Bits 0x1 and 0x2 mark the two controllers as present and 0x10 is the memory pak of the first:
  // 0x1 + 0x2 + 0x10 = 0x13.
  EXPECT_EQ(h.controller_flags(), 0x13u) << "both present, a memory pak in controller 1";
  // Only the very first sample of the movie is forced to 0. The second controller's first read,
  // s[1], already carries its live keys.
  EXPECT_EQ(s[0], 0u);
  EXPECT_EQ(s[1], 0xBu);
  EXPECT_EQ(s[2], 0xAu);
  EXPECT_EQ(s[299], 0xBu);
}

// With no controller present when the recording began, the flush period
// is that of one controller.
TEST_F(RecorderTest, FlushWithoutControllersInTheHeader) {
  set_controllers({0, 0, 0, 0});
  record_from_start();
  // The sample taken by record_from_start and these 149 make 150. A period of 150 times the
  // header's controller count would be 0 here.
  for (int i = 1; i < 150; ++i) poll();
  EXPECT_EQ(samples_on_disk(dir / "rec.rzq").size(), 150u);
}

TEST_F(RecorderTest, StoppingWritesTheWholeMovieCutToItsSamples) {
  g_keys[0] = 0x80000000;
  quietly([&] {
    ASSERT_EQ(start_recording(dir / "take.rzq", false, std::string("Me"), std::string("A run")), 0);
  });
  // This read only asks for the reset and adds no sample. The 8 reads after complete_reset are the
  // whole movie, the first of them 0.
  quietly([] { poll(); });
  complete_reset();
  for (int i = 0; i < 8; ++i) poll();
  vis(5);
  const std::string out = stdout_of([] { EXPECT_EQ(stop_recording(), 0); });
  EXPECT_EQ(out, "[VCR]: Record stopped. Recorded 8 input samples\n");
  const std::string path = dir / "take.rzq";
  // The 1024-byte header, the 8 samples and one more word after them: 1024 + 4 * 8 + 4 = 1060
  // bytes.
  EXPECT_EQ(fs::file_size(path), 1028u + 4u * 8u);
  MovieHeader h;
  const std::vector<uint32_t> s = samples_on_disk(path, &h);
  EXPECT_EQ(s, (std::vector<uint32_t>{0, 0x80000000, 0x80000000, 0x80000000, 0x80000000, 0x80000000,
                                       0x80000000, 0x80000000}));
  EXPECT_EQ(h.vi_count(), 5u);
  EXPECT_EQ(h.u16(kStartType), kStartFromPowerOn);
  EXPECT_EQ(h.u8(kVisPerSecond), 60) << "without a ROM";
  EXPECT_EQ(h.text(kRomName, 32), "(Unknown)");
  EXPECT_EQ(h.u16(kRomCountry), 0xFFFF);
  EXPECT_EQ(h.text(kInputPlugin, 64), "Test Input");
  EXPECT_EQ(h.text(kVideoPlugin, 64), "Test Video");
  EXPECT_EQ(h.text(kSoundPlugin, 64), "Test Audio");
  EXPECT_EQ(h.text(kRspPlugin, 64), "Test RSP");
  EXPECT_EQ(h.text(kAuthor, kAuthorWidth), "Me");
  EXPECT_EQ(h.text(kDescription, kDescriptionWidth), "A run");
  EXPECT_EQ(ui.status().back(), "0:Stopped recording.");
  EXPECT_EQ(stop_recording(), -1) << "nothing left to stop";
}

TEST_F(RecorderTest, AuthorAndDescriptionAreCutAtACharacterBoundary) {
  // 220 ASCII bytes, then a 3-byte character that does not fit in 221.
  const std::string author = std::string(220, 'a') + "\xE2\x82\xAC";
  // 254 bytes and a 2-byte character make 256. The character is dropped as a whole, since keeping
  // only its first byte would leave invalid UTF-8 in the header.
  const std::string description = std::string(254, 'd') + "\xC3\xA9";
  quietly([&] { ASSERT_EQ(start_recording(dir / "u", false, author, description), 0); });
  const MovieHeader h = movie_header();
  EXPECT_EQ(h.text(kAuthor, kAuthorWidth), std::string(220, 'a'));
  // The field's last byte stays 0, so the stored text is always terminated and the author has one
  // byte less than the field's width.
  EXPECT_EQ(h.bytes[kAuthor + kAuthorWidth - 1], 0);
  EXPECT_EQ(h.text(kDescription, kDescriptionWidth), std::string(254, 'd'));
  // Starts again while the first recording is still pending, so the header read next belongs to
  // the new one. 219 + 2 = 221 bytes just fit.
  quietly([&] { start_recording(dir / "u", false, std::string(219, 'a') + "\xC3\xA9"); });
  EXPECT_EQ(movie_header().text(kAuthor, kAuthorWidth), std::string(219, 'a') + "\xC3\xA9")
      << "a character that ends at byte 221 stays";
}

TEST_F(RecorderTest, StoppingAPendingRecordingRemovesOnlyWhatItWrote) {
  // A snapshot of another movie with the same stem is not this recording's.
  const std::string other = dir.write("level1.st", "other movie's snapshot");
  // A snapshot's name is the movie's name up to its first dot plus ".st", so level1.take2.rzq
  // would share level1.st with another movie. This recording starts from power-on and wrote no
  // snapshot, so stopping it must leave that file alone.
  quietly([&] { ASSERT_EQ(start_recording(dir / "level1.take2.rzq", false), 0); });
  const std::string out = stdout_of([] { EXPECT_EQ(stop_recording(), 0); });
  EXPECT_EQ(out, "[VCR]: Removing files (nothing recorded)\n");
  EXPECT_FALSE(fs::exists(dir / "level1.take2.rzq"));
  EXPECT_TRUE(fs::exists(other));

  // From a snapshot: the request is withdrawn; a snapshot already written
  // goes with the movie file.
  quietly([&] { ASSERT_EQ(start_recording(dir / "s.rzq", true), 0); });
  EXPECT_EQ(save_path, dir / "s.st");
  quietly([] { EXPECT_EQ(stop_recording(), 0); });
  // The save had been requested but not served. Without the withdrawal it could still write s.st
  // after its movie was gone.
  EXPECT_EQ(withdrawn, 1);
  EXPECT_FALSE(save_pending);
  EXPECT_FALSE(fs::exists(dir / "s.rzq"));
  quietly([&] { ASSERT_EQ(start_recording(dir / "s.rzq", true), 0); });
  // The snapshot is written, but no poll follows, so the recording is still pending when it is
  // stopped. This time there is a file to delete and not a request to withdraw.
  serve_save(true);
  ASSERT_TRUE(fs::exists(dir / "s.st"));
  quietly([] { EXPECT_EQ(stop_recording(), 0); });
  EXPECT_FALSE(fs::exists(dir / "s.st"));
  EXPECT_FALSE(fs::exists(dir / "s.rzq"));
}

// The snapshot could not be written: a movie without it could never be
// played back, so there is none.
TEST_F(RecorderTest, FailedSnapshotSaveEndsTheRecordingBeforeItStarts) {
  const std::string old = dir.write("f.st", "earlier snapshot");
  quietly([&] { ASSERT_EQ(start_recording(dir / "f", true), 0); });
  serve_save(false);
  g_keys[0] = 0x55;
  // The failure is noticed at this read, which ends the recording and still gives the game its
  // live keys. Until then the recorder is pending.
  quietly([] { EXPECT_EQ(poll(), 0x55u) << "live input"; });
  EXPECT_EQ(recorder_state(), VCR_IDLE);
  EXPECT_FALSE(fs::exists(dir / "f.rzq"));
  // The snapshot file is deleted only if this recording wrote it. An earlier file of the same name
  // survives a failed save.
  EXPECT_TRUE(fs::exists(old)) << "the failed save did not write it";
  ASSERT_EQ(ui.messages().size(), 1u);
  EXPECT_EQ(ui.messages()[0].title, "Error");
  EXPECT_NE(ui.messages()[0].text.find(dir / "f.st"), std::string::npos);
}

TEST_F(RecorderTest, PlaybackDeliversTheSamplesAndEndsAtTheFirstReadPastThem) {
  // write_test_movie numbers its samples from 1, so the value a poll returns also tells which
  // sample was delivered.
  play(write_test_movie("p.rzq", 3, 100, kStartFromPowerOn));
  g_keys[0] = 0x999;  // never asked for
  std::string out = stdout_of([] {
    EXPECT_EQ(poll(), 1u);
    EXPECT_EQ(poll(), 2u);
    EXPECT_EQ(poll(), 3u);
  });
  // No VI has passed, so 0 of 100 are used while all 3 samples are. The buttons shown are those of
  // the last sample, 3, which has two bits set.
  EXPECT_EQ(movie_input_display_text(), "0/100 (3/3)  D<>");
  // Delivering the last sample does not end playback; the next read does.
  EXPECT_EQ(ends, 0);
  out = stdout_of([] { EXPECT_EQ(poll(), 0u) << "the read past the end gets 0"; });
  EXPECT_EQ(out, "[VCR]: Playback stopped (3 samples played)\n");
  EXPECT_EQ(recorder_state(), VCR_IDLE);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(poll(), 0x999u) << "live input afterwards";
  EXPECT_EQ(ui.status().back(), "0:Stopped playback.");
}

TEST_F(RecorderTest, PlaybackEndsWhenTheVisAreUsedUp) {
  // Far more samples than the 4 VIs allow. After 3 VIs a read still gets sample 2; the fourth VI
  // uses them up, and the next read gets 0 and ends playback with 8 samples left.
  play(write_test_movie("p.rzq", 10, 4, kStartFromPowerOn));
  EXPECT_EQ(poll(), 1u);
  vis(3);
  EXPECT_EQ(poll(), 2u);
  vis(1);
  quietly([] { EXPECT_EQ(poll(), 0u); });
  EXPECT_EQ(recorder_state(), VCR_IDLE);
}

TEST_F(RecorderTest, PlaybackFromPowerOnResetsFirst) {
  quietly([&] { ASSERT_EQ(start_playback(write_test_movie("p.rzq", 3, 9, kStartFromPowerOn)), 0); });
  // The read that asks for the reset returns 0 in playback, whereas in a pending recording it
  // returns live input.
  const std::string out = stdout_of([] { EXPECT_EQ(poll(), 0u); });
  EXPECT_EQ(out, "[VCR]: Starting playback...\n");
  EXPECT_EQ(resets, 1);
  EXPECT_EQ(run_state.wipe_saves.load(), 1u);
  complete_reset();
  // VIs between the reset and the first read are not counted, so the frame counter is still 0
  // after sample 1.
  vis(2);
  EXPECT_EQ(poll(), 1u);
  EXPECT_EQ(movie_frame_counter(), 0) << "counted from the first read after the reset";
}

TEST_F(RecorderTest, ControllerAbsentFromTheMovieReadsZeroWithoutUsingSamples) {
  set_controllers({PAK_MEMPAK, PAK_MEMPAK, 0, 0});
  ASSERT_EQ(start_playback(write_test_movie("p.rzq", 3, 9, kStartFromPowerOn)), 0);
  ASSERT_EQ(ui.messages().size(), 1u);
  EXPECT_EQ(ui.messages()[0].title, "Warning");
  EXPECT_EQ(ui.messages()[0].text,
            "Warning: You have controller 2 enabled, but it is disabled in the movie file.\nIt might not play "
            "back correctly unless you fix this first (in your input settings).\n");
  complete_reset();
  g_keys = {7, 7, 7, 7};
  EXPECT_EQ(poll(0), 1u);
  // The second controller gets neither its held key 7 nor the movie's next sample. If this read
  // used one up, the first controller would get sample 3 next and the rest of the movie would be
  // out of step.
  EXPECT_EQ(poll(1), 0u);
  EXPECT_EQ(poll(0), 2u);
  EXPECT_EQ(movie_sample_cursor(), 2u);
}

// A controller that the movie needs and the player lacks refuses playback with -1. An extra
// controller or a different pak only warns, and playback is still started.
TEST_F(RecorderTest, PlaybackChecksOfControllersAndPaks) {
  struct Case {
    const char* what;
    // 0 stands for an absent controller, while PAK_NONE is one that is present without a pak.
    std::array<int, 4> local;
    // One bit per controller in each group: presence from 0x1, memory pak from 0x10, rumble pak
    // from 0x100. So 0x15 is controllers 1 and 3 with a memory pak in the first, and 0x101 is
    // controller 1 with a rumble pak.
    uint32_t movie_flags;
    int result;
    const char* title;  // "" for no box
    std::string text;
  };
  const std::string pak_tail =
      " in the movie.\nYou may need to change your input plugin settings accordingly for this movie to play "
      "back correctly.\n";
  const Case cases[] = {
      {"matching", {PAK_MEMPAK, 0, 0, 0}, 0x11, 0, "", ""},
      {"controller 3 missing locally", {PAK_MEMPAK, 0, 0, 0}, 0x15, -1, "Error",
       "Error: You have controller 3 disabled, but it is enabled in the movie file.\nIt cannot play back "
       "correctly unless you change this first (in your input settings).\n"},
      {"memory pak in the movie, rumble here", {PAK_RUMBLE, 0, 0, 0}, 0x11, 0, "Warning",
       "Warning: Controller 1 has a memory pack" + pak_tail},
      {"rumble in the movie, none here", {PAK_NONE, 0, 0, 0}, 0x101, 0, "Warning",
       "Warning: Controller 1 has a rumble pack" + pak_tail},
      {"no pak in the movie, a memory pak here", {0, PAK_MEMPAK, 0, 0}, 0x02, 0, "Warning",
       "Warning: Controller 2 does not have a mempak or rumble pack" + pak_tail},
      {"both texts, one box", {PAK_MEMPAK, 0, 0, PAK_MEMPAK}, 0x13, -1, "Error",
       "Error: You have controller 2 disabled, but it is enabled in the movie file.\nIt cannot back "
       "correctly unless you change this first (in your input settings).\nError: You have controller 4 "
       "enabled, but it is disabled in the movie file.\nIt might not play back correctly unless you fix this "
       "first (in your input settings).\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set_controllers(c.local);
    const std::string m = write_test_movie("c.rzq", 2, 9, kStartFromPowerOn, c.movie_flags);
    quietly([&] { EXPECT_EQ(start_playback(m), c.result); });
    EXPECT_EQ(recorder_state(), c.result == 0 ? VCR_PLAY_PENDING_START : VCR_IDLE);
    const auto msgs = ui.messages();
    // An empty title has a null first character, which marks the cases where no box may appear.
    if (*c.title) {
      ASSERT_EQ(msgs.size(), 1u);
      EXPECT_EQ(msgs[0].title, c.title);
      EXPECT_EQ(msgs[0].text, c.text);
    } else {
      EXPECT_TRUE(msgs.empty());
    }
    reset();
  }
}

TEST_F(RecorderTest, PlaybackNamesDifferentPlugins) {
  MovieHeader h;
  const std::string m = write_test_movie("pl.rzq", 1, 9, kStartFromPowerOn);
  {
    // The inner block closes the file before start_playback opens it, so the changed header is on
    // disk by then.
    FilePtr f(std::fopen(m.c_str(), "r+b"));
    ASSERT_EQ(read_movie_header(f.get(), h), MOVIE_SUCCESS);
    h.set_text(kInputPlugin, 64, "test INPUT");  // the same, in another letter case
    h.set_text(kRspPlugin, 64, "Other RSP");
    h.set_text(kVideoPlugin, 64, "");  // empty names are not compared
    // One sample and the word that follows it in a movie file; the count passed to write_movie
    // leaves out that second word.
    std::vector<uint32_t> s = {1, 0};
    ASSERT_TRUE(write_movie(f.get(), h, s.data(), 1));
  }
  // Only the RSP name counts as different, so the output is exactly one warning. Playback is
  // accepted all the same.
  const std::string out = stdout_of([&] { EXPECT_EQ(start_playback(m), 0); });
  EXPECT_EQ(out,
            "Warning: The movie was recorded with the RSP plugin \"Other RSP\",\nbut you are using the RSP "
            "plugin \"Test RSP\",\nso the movie probably won't play properly.");
}

TEST_F(RecorderTest, RefusedPlaybacksLeaveTheRecorderIdle) {
  const std::string err = stderr_of([&] { EXPECT_EQ(start_playback(dir / "none.rzq"), -1); });
  EXPECT_EQ(err, "[VCR]: Cannot start playback, could not open .rzq file '" + (dir / "none") +
                     "': No such file or directory\n");
  const std::string bad = dir.write("bad.rzq", std::string(600, 'x'));
  EXPECT_EQ(stderr_of([&] { EXPECT_EQ(start_playback(bad), -1); }), "[VCR]: Error playing movie: Wrong Format.\n");
  std::string v9(1024, '\0');
  // Copies the four signature bytes and the version, 9, without the string's terminator. The
  // signature is right and the file is long enough for a header, so the version alone is refused.
  std::memcpy(v9.data(), "RZQ\x1a\x09", 5);
  const std::string nine = dir.write("nine.rzq", v9);
  EXPECT_EQ(stderr_of([&] { EXPECT_EQ(start_playback(nine), -1); }), "[VCR]: Error playing movie: Wrong Version.\n");
  EXPECT_EQ(recorder_state(), VCR_IDLE);
}

// The header may count more samples than the file holds, up to 2^32 - 1:
// only those there are played, and nothing past them is read.
TEST_F(RecorderTest, SampleCountBeyondTheFileIsCutToWhatItHolds) {
  // The first count is just above what the file holds; the second is the largest the field can
  // store, where multiplying by 4 in 32 bits would overflow.
  for (uint32_t count : {5u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(count);
    const std::string m = write_test_movie("short.rzq", 3, 100, kStartFromPowerOn);
    {
      FilePtr f(std::fopen(m.c_str(), "r+b"));
      // Overwrites only the count in the header and leaves the samples and the file's length as
      // they were.
      std::fseek(f.get(), long(kSampleCount), SEEK_SET);
      std::fwrite(&count, 4, 1, f.get());
    }
    // The three samples and the word after them: four words.
    const std::string err = stderr_of([&] { EXPECT_EQ(start_playback(m), 0); });
    complete_reset();
    EXPECT_NE(err.find("holds 4 of its " + std::to_string(count) + " input samples"), std::string::npos) << err;
    EXPECT_EQ(movie_header().sample_count(), 4u);
    EXPECT_EQ(poll(), 1u);
    EXPECT_EQ(poll(), 2u);
    EXPECT_EQ(poll(), 3u);
    // The word after the samples now counts as the fourth sample, so this 0 comes from the file.
    // Playback ends only at the read after it.
    EXPECT_EQ(poll(), 0u);
    quietly([] { poll(); });
    EXPECT_EQ(recorder_state(), VCR_IDLE);
    reset();
  }
}

TEST_F(RecorderTest, OldVersionSamplesAreReadAfterTheShortHeader) {
  // A version 2 file has its samples at 0x200, not at 1024. The 12 bytes after the header are two
  // samples and the word after them.
  std::string b(0x200 + 12, '\0');
  std::memcpy(b.data(), "RZQ\x1a\x02", 5);
  const uint32_t fields[][2] = {{kViCount, 50}, {kSampleCount, 2}, {kStartType, kStartFromPowerOn},
                                {kControllerFlags, 0x11}};
  // Each field is written as a 32-bit word. For the 16-bit start type this relies on little-endian
  // order, where the value lands in the first two bytes.
  for (const auto& f : fields) std::memcpy(b.data() + f[0], &f[1], 4);
  const uint32_t samples[3] = {0x77, 0x88, 0};
  std::memcpy(b.data() + 0x200, samples, 12);
  play(dir.write("old.rzq", b));
  EXPECT_EQ(poll(), 0x77u);
  EXPECT_EQ(poll(), 0x88u);
}

// One movie goes through both kinds of load: first a read-write load cuts it and records on, then
// the result is played back read-only and only jumps. Later parts depend on the length of 101
// samples left by the first.
TEST_F(RecorderTest, SnapshotLoadsDuringTheMovie) {
  // Read-write during playback, 100 samples in: the movie is cut there and
  // continues as a recording.
  const std::string m = write_test_movie("rw.rzq", 300, 1000, kStartFromPowerOn);
  play(m);
  for (int i = 0; i < 100; ++i) poll();
  vis(40);
  const std::vector<uint8_t> at100 = snapshot_now();
  // The record carries all 300 samples of the movie, not just the 100 delivered so far, so its
  // size does not depend on the cursor.
  ASSERT_EQ(at100.size(), 20u + 4u * 300u);
  // Playback moves on to sample 150, so the load has to take the cursor back to 100 and the frame
  // counter back to 40.
  for (int i = 0; i < 50; ++i) poll();
  EXPECT_EQ(load(at100), MOVIE_SUCCESS);
  EXPECT_EQ(recorder_state(), VCR_RECORDING);
  EXPECT_EQ(movie_frame_counter(), 40);
  MovieHeader h;
  // The load itself cuts the file and writes the re-record count; neither waits for the next flush
  // or stop.
  const std::vector<uint32_t> on_disk = samples_on_disk(m, &h);
  ASSERT_EQ(on_disk.size(), 100u);
  EXPECT_EQ(on_disk[99], 100u);
  EXPECT_EQ(h.u32(kRerecords), 1u);
  g_keys[0] = 0xABC;
  poll();
  EXPECT_EQ(movie_samples().size(), 101u);
  EXPECT_EQ(movie_samples()[100], 0xABCu) << "the new branch";
  quietly([] { stop_recording(); });
  EXPECT_EQ(fs::file_size(m), 1028u + 4u * 101u);

  // Read-only: beyond the movie's length is an invalid frame; inside it the
  // playback jumps there.
  play(m);
  EXPECT_EQ(poll(), 1u);
  const std::vector<uint8_t> at1 = snapshot_now();
  const uint32_t long_words[302] = {};
  // The movie now has 101 samples, so a record placed at 150 lies past its end. It carries the
  // right movie id, so the refusal comes from the position.
  const std::vector<uint8_t> beyond = build_movie_snapshot(h.u32(kMovieId), 150, 0, 300, long_words);
  set_read_only(true);
  EXPECT_EQ(load(beyond), MOVIE_INVALID_FRAME);
  // The refused load left playback running. These reads take it to sample 21, from where the next
  // load jumps back to just after sample 1.
  for (int i = 0; i < 20; ++i) poll();
  EXPECT_EQ(load(at1), MOVIE_SUCCESS);
  EXPECT_EQ(recorder_state(), VCR_PLAYING);
  EXPECT_EQ(poll(), 2u) << "the sample after the snapshot's cursor";
  EXPECT_EQ(samples_on_disk(m).size(), 101u) << "the file is unchanged";

  // Another movie's record, and a record while idle.
  const std::vector<uint8_t> other = build_movie_snapshot(h.u32(kMovieId) + 1, 0, 0, 0, long_words);
  EXPECT_EQ(load(other), MOVIE_NOT_FROM_THIS_MOVIE);
  quietly([] { stop_playback(); });
  EXPECT_EQ(load(at1), MOVIE_NOT_FROM_A_MOVIE);
  EXPECT_FALSE(save_movie_snapshot()) << "no movie, no record";
}

// A read-only load turns a recording into playback. The samples recorded after the snapshot must
// reach the file and stay playable.
TEST_F(RecorderTest, ReadOnlyLoadWhileRecordingWritesTheRecordingFirst) {
  record_from_start();
  g_keys[0] = 3;
  poll();
  vis(2);
  const std::vector<uint8_t> r = snapshot_now();
  poll();
  poll();
  vis(3);
  set_read_only(true);
  EXPECT_EQ(load(r), MOVIE_SUCCESS);
  // All four samples are written, including the two made after the snapshot was taken at sample 2.
  // Playback goes on with the third.
  EXPECT_EQ(samples_on_disk(dir / "rec.rzq"), (std::vector<uint32_t>{0, 3, 3, 3}));
  EXPECT_EQ(poll(), 3u) << "played from the cursor on";
}

TEST_F(RecorderTest, PauseAtFrame) {
  play(write_test_movie("p.rzq", 10, 100, kStartFromPowerOn));
  poll();
  set_pause_at_frame(0);
  vis(1);
  EXPECT_EQ(pauses, 1) << "frame 0 pauses at the first VI";
  vis(5);
  EXPECT_EQ(pauses, 1) << "once";
  // The counter stands at 6 after 1 + 5 VIs. The next VI makes 7 and does not pause; the one after
  // reaches 8 and does.
  set_pause_at_frame(8);
  vis(1);
  EXPECT_EQ(pauses, 1);
  vis(1);
  EXPECT_EQ(pauses, 2);
  // A negative frame switches the pause off, so 20 more VIs add none.
  set_pause_at_frame(-1);
  vis(20);
  EXPECT_EQ(pauses, 2);
}

TEST_F(RecorderTest, InputDisplayRefreshes) {
  g_keys[0] = 0x0080;
  record_from_start();
  poll();
  // Drops the messages from starting the recording, so that the counts below cover refreshes only.
  ui.clear();
  vis(9);
  EXPECT_TRUE(ui.status().empty());
  vis(1);
  ASSERT_EQ(ui.status().size(), 1u) << "every 10th frame";
  EXPECT_EQ(ui.status()[0], "0:10 (2) A");
  run_state.fast_forward.store(0);  // held
  // Takes the counter from 10 to 80, which gives one refresh. At the normal rate of every 10th
  // frame it would have been seven.
  vis(70);
  EXPECT_EQ(ui.status().size(), 2u) << "every 80th while fast-forwarding";
  // Fast-forward is still held, so these two refreshes show that frame advance takes precedence
  // over it.
  run_state.frame_advance.store(1);
  vis(2);
  EXPECT_EQ(ui.status().size(), 4u) << "every VI while advancing frames";
}

TEST_F(RecorderTest, ReadOnlyToggle) {
  toggle_read_only();
  EXPECT_TRUE(read_only());
  EXPECT_EQ(ui.status().back(), "0:read-only");
  toggle_read_only();
  EXPECT_FALSE(read_only());
  EXPECT_EQ(ui.status().back(), "0:read+write");
  set_read_only(true);
  play(write_test_movie("p.rzq", 2, 9, kStartFromPowerOn));
  quietly([] { stop_playback(); });
  EXPECT_TRUE(read_only()) << "the flag survives movies";
  record_from_start();
  EXPECT_FALSE(read_only()) << "a new recording clears it";
}

TEST_F(RecorderTest, HeaderInformationByName) {
  const std::string m = write_test_movie("info.rzq", 4, 33, kStartFromSnapshot);
  int status = -1;
  // Asked by the snapshot's name, info.st, the function reads the header of info.rzq.
  const MovieHeader h = movie_header_info(dir / "info.st", &status);
  EXPECT_EQ(status, MOVIE_SUCCESS);
  EXPECT_EQ(h.vi_count(), 33u);
  EXPECT_EQ(h.sample_count(), 4u);
  EXPECT_TRUE(h.from_snapshot());
  MovieHeader missing;
  const std::string err = stderr_of([&] { missing = movie_header_info(dir / "gone.rzq", &status); });
  EXPECT_EQ(status, MOVIE_FILE_NOT_FOUND);
  EXPECT_EQ(err, "[VCR]: Could not get header info of .rzq file\n\"" + (dir / "gone.rzq") +
                     "\": No such file or directory\n");
  EXPECT_EQ(missing.text(kRomName, 32), "(no ROM)");
  EXPECT_EQ(missing.u16(kRomCountry), 0xFFFF);
  EXPECT_EQ(missing.sample_count(), 0u);
  // A damaged file: its status, and the prepared record.
  const std::string cut = write_test_movie("cut.rzq", 4, 33, kStartFromPowerOn);
  // 700 bytes keep the signature but not the whole 1024-byte header. Nothing of the partial header
  // is returned: the VI count reads 0, not 33.
  std::filesystem::resize_file(cut, 700);
  const MovieHeader damaged = movie_header_info(cut, &status);
  EXPECT_EQ(status, MOVIE_WRONG_FORMAT);
  EXPECT_EQ(damaged.text(kRomName, 32), "(no ROM)");
  EXPECT_EQ(damaged.vi_count(), 0u);
  // The movie being recorded is flushed first.
  record_from_start();
  // record_from_start took one sample and these reads add four. They are too few for a periodic
  // flush, so the count of 5 depends on the write made by the query.
  for (int i = 0; i < 4; ++i) poll();
  EXPECT_EQ(movie_header_info(dir / "rec").sample_count(), 5u);
}

TEST_F(RecorderTest, RecordingFileThatCannotBeCreated) {
  // Missing directories are not created on the way; the open fails and the recorder stays idle.
  const std::string err = stderr_of([&] { EXPECT_EQ(start_recording(dir / "no/such/dir/m.rzq", false), -1); });
  EXPECT_EQ(err, "[VCR]: Cannot start recording, could not open file '" + (dir / "no/such/dir/m.rzq") +
                     "': No such file or directory\n");
  EXPECT_EQ(recorder_state(), VCR_IDLE);
}

TEST_F(RecorderTest, SnapshotMoviesNeedSavestates) {
  // Without a way to request a save, a snapshot recording is refused and leaves no movie file
  // behind. Playing a movie that starts from a snapshot is refused as well.
  movie_services.request_save = nullptr;
  quietly([&] { EXPECT_EQ(start_recording(dir / "s", true), -1); });
  EXPECT_FALSE(fs::exists(dir / "s.rzq"));
  quietly([&] { EXPECT_EQ(start_playback(write_test_movie("sp.rzq", 1, 9, kStartFromSnapshot)), -1); });
  EXPECT_EQ(recorder_state(), VCR_IDLE);
}

TEST_F(RecorderTest, SnapshotPlaybackLoadsTheSnapshotBesideTheMovie) {
  const std::string m = write_test_movie("run.take.rzq", 2, 9, kStartFromSnapshot);
  const std::string out = stdout_of([&] { ASSERT_EQ(start_playback(m), 0); });
  EXPECT_EQ(out, "[VCR]: Loading state...\n");
  // The name is cut at its first dot, so run.take.rzq looks for run.st and not run.take.st.
  EXPECT_EQ(load_path, dir / "run.st");
  // A failed load: the error box, idle, and live input for the game.
  serve_load(false);
  g_keys[0] = 0x42;
  // The failed load is noticed at this read, which shows the box, ends the playback and passes the
  // live key through instead of a sample.
  EXPECT_EQ(poll(), 0x42u);
  EXPECT_EQ(recorder_state(), VCR_IDLE);
  ASSERT_EQ(ui.messages().size(), 1u);
  EXPECT_EQ(ui.messages()[0].text, "Couldn't find or load this movie's snapshot,\n\"" + (dir / "run.st") +
                                       "\".\nMake sure that file is where Tarvane can find it.");
}

}  // namespace
}  // namespace recorder_test
