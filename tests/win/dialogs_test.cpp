// The window's dialogs with the demo ROM running: Record Movie and Play
// Movie (their fields, OK, cancel, refusals and damaged files), the codec
// choice of an AVI capture, About and the language information.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <filesystem>
#include <fstream>

#include "capture/capture.h"
#include "main/win/config/commands.h"
#include "main/win/dialogs/about_dialog.h"
#include "main/win/dialogs/avi_codec_dialog.h"
#include "main/win/dialogs/language_info_dialog.h"
#include "main/win/movie/movie_dialog_parts.h"
#include "main/win/movie/movie_texts.h"
#include "main/win/movie/play_movie_dialog.h"
#include "main/win/movie/record_movie_dialog.h"
#include "movie/recorder.h"
#include "plugins/plugin_host.h"
#include "qt_support.h"
#include "rom/rom_catalogue.h"
#include "rom/rom_header.h"
#include "rom/rom_image.h"
#include "settings/settings.h"

namespace fs = std::filesystem;

namespace {

// Reads in binary mode so that the bytes come back exactly as stored. A file that cannot be opened
// gives an empty string rather than an error.
std::string read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Copies at most the size of the header, so a longer movie gives just its front. With a shorter or
// missing file the bytes that were not copied keep the values of a default MovieHeader.
MovieHeader header_of(const fs::path& p) {
  MovieHeader h;
  const std::string bytes = read_bytes(p);
  std::copy_n(bytes.begin(), std::min(bytes.size(), h.bytes.size()), h.bytes.begin());
  return h;
}

// Fixture for the dialog tests: it adds the demo ROM, paths inside the test's own directory and a
// ready-made recording to DesktopTest.
class DialogsTest : public DesktopTest {
 protected:
  // Returns void because the ASSERT macros need that. Coming back from wait_running means that the
  // ROM runs, which the movie and capture commands below rely on.
  void start_demo() {
    start({"--core", "pure"});
    desktop->start_rom_later(demo_rom());
    ASSERT_TRUE(wait_running());
  }
  bool enabled(int command) { return win().menu_action(command)->isEnabled(); }
  fs::path file(const char* name) const { return fs::path(dir.path()) / name; }
  std::string rom_name() const {
    // The trailing spaces go because the dialogs' local side and the proposed file name show the
    // name without them. Checks on the movie's own name field compare with the untrimmed
    // header_internal_name instead.
    std::string n = header_internal_name(rom_header);
    while (!n.empty() && n.back() == ' ') n.pop_back();
    return n;
  }
  // Records `frames` VIs from power-on through the recorder and stops.
  void record(const fs::path& movie, const std::string& author, int frames = 30) {
    // The false asks for a start from power-on instead of a snapshot, and 0 is the success result.
    // The description is fixed, so the Play Movie tests can expect "a test run".
    ASSERT_EQ(start_recording(movie.string(), false, author, std::string("a test run")), 0);
    // The counter has to pass `frames`, so the default of 30 leaves at least 31 VIs in the movie.
    // The pause at frame 12 in a later test depends on that length.
    ASSERT_TRUE(wait_until([&] { return recorder_state() == VCR_RECORDING && movie_frame_counter() > frames; }));
    ASSERT_TRUE(wait_running());
    // The callers read the file straight after this, so the recording has to be ended here first.
    ASSERT_EQ(stop_recording(), 0);
  }
};

TEST(MovieTexts, LengthFramesPauseEntryAndNames) {
  // Worked lengths: 3690 VIs at 60 a second are 61.5 seconds, shown as 1 minute and 1.5 seconds
  // rounded to 2. 216000 + 324000 = 540000 VIs are 9000 seconds, so 2 hours and 30.0 minutes. The
  // plural stays even for "1 minutes".
  struct Length {
    uint32_t vis;
    uint8_t per_second;
    const char* text;
  } lengths[] = {
      {0, 60, "0 seconds"},
      {30, 60, "0.5 seconds"},
      {30, 0, "0.5 seconds"},  // 0 VIs a second counts as 60
      {3600 + 90, 60, "1 minutes and 2 seconds"},
      {50 * 60, 50, "1 minutes and 0 seconds"},
      {60 * 3600 + 60 * 60 * 90, 60, "2 hours and 30.0 minutes"},
  };
  for (const Length& l : lengths) EXPECT_EQ(movie_length_text(l.vis, l.per_second), l.text) << l.vis;

  // Frame 0 is a valid place to pause, so -1 stands for no pause. An empty entry, a negative
  // number, trailing letters and a number too large for an int all give -1, while blanks around a
  // number are ignored.
  struct Pause {
    const char* entry;
    int frame;
  } pauses[] = {{"", -1}, {"0", 0}, {"120", 120}, {" 7 ", 7}, {"-3", -1}, {"12a", -1},
                {"x", -1}, {"99999999999", -1}};
  for (const Pause& p : pauses) EXPECT_EQ(pause_at_frame_of(p.entry), p.frame) << p.entry;

  // The extension is recognised in any letter case and then left as typed. Another extension is
  // kept and ".rzq" is added after it, not put in its place.
  EXPECT_EQ(with_movie_extension("take").toStdString(), "take.rzq");
  EXPECT_EQ(with_movie_extension("TAKE.RZQ").toStdString(), "TAKE.RZQ");
  EXPECT_EQ(with_movie_extension("take.st").toStdString(), "take.st.rzq");

  // Each controller has its own present, mempak and rumble bits. Controller index 1 has none set
  // here, which reads as disconnected, and its neighbours' bits must not leak into it.
  const uint32_t flags = controller_present_bit(0) | controller_mempak_bit(0) | controller_present_bit(2) |
                         controller_rumble_bit(2);
  EXPECT_EQ(movie_controller_text(flags, 0), "Present with mempak");
  EXPECT_EQ(movie_controller_text(flags, 1), "Disconnected");
  EXPECT_EQ(movie_controller_text(flags, 2), "Present with rumble");

  // The VI count comes first and the input sample count stands in brackets, with two spaces
  // between them.
  MovieHeader h = MovieHeader::fresh();
  h.set_u32(movie_field::kViCount, 1234);
  h.set_u32(movie_field::kSampleCount, 1200);
  EXPECT_EQ(movie_frames_text(h), "1234  (1200 input)");
}

// The local side: controller 1 with a rumble pak shows " with rumble",
// the others " with rumble pak"; memory paks " with mempak".
TEST(MovieTexts, LocalControllers) {
  // `controllers` is a global that other tests read through local_controller_text, so it is saved
  // here and put back at the end. The checks between are EXPECTs, so a failing one does not skip
  // the restoring.
  const ControllerRecord saved[4] = {controllers[0], controllers[1], controllers[2], controllers[3]};
  // Indexes 0 and 1 get the same record, so the different wording expected below can come from the
  // index alone.
  controllers[0] = {1, 0, PAK_RUMBLE};
  controllers[1] = {1, 0, PAK_RUMBLE};
  controllers[2] = {1, 0, PAK_MEMPAK};
  controllers[3] = {0, 0, PAK_NONE};
  EXPECT_EQ(local_controller_text(0), "Present with rumble");
  EXPECT_EQ(local_controller_text(1), "Present with rumble pak");
  EXPECT_EQ(local_controller_text(2), "Present with mempak");
  EXPECT_EQ(local_controller_text(3), "Disconnected");
  std::copy(std::begin(saved), std::end(saved), controllers);
}

// Record Movie: what it shows on opening, Browse adding ".rzq", a refused
// start keeping the dialog open with the "VCR" box, cancel starting
// nothing, and OK recording a movie whose header holds what was typed.
TEST_F(DialogsTest, RecordMovieDialogRecordsWhatWasTyped) {
  start_demo();
  const std::string name = rom_name();
  const std::string country = country_name(header_country_letter(rom_header));
  char crc[16];
  // %X prints capitals without leading zeros, so a CRC that starts with a zero digit is shown
  // shorter than eight characters.
  std::snprintf(crc, sizeof crc, "%X", header_crc1(rom_header));

  {  // Cancel: nothing starts, no file.
    // The handler runs while the dialog is open and its second argument counts the calls, starting
    // at 0. This dialog is cancelled on the first call, so the count is not needed.
    DialogAnswer<RecordMovieDialog> answer([&](RecordMovieDialog& d, int) {
      EXPECT_EQ(d.file_box()->text().toStdString(), name + " (" + country + ").rzq");
      EXPECT_TRUE(d.author_box()->text().isEmpty());
      EXPECT_TRUE(d.description_box()->text().isEmpty());
      EXPECT_TRUE(d.from_start_button()->isChecked());
      EXPECT_FALSE(d.from_snapshot_button()->isChecked());
      EXPECT_EQ(d.focusWidget(), d.author_box());
      EXPECT_EQ(d.settings_box()->rom_name().toStdString(), name);
      EXPECT_EQ(d.settings_box()->country().toStdString(), country);
      EXPECT_EQ(d.settings_box()->crc().toStdString(), crc);
      // The box's plug-in rows are addressed by number: 0 is the graphics slot and 3 the RSP slot.
      EXPECT_EQ(d.settings_box()->plugin(0).toStdString(), chosen_plugins()[SLOT_GFX]);
      EXPECT_EQ(d.settings_box()->plugin(3).toStdString(), chosen_plugins()[SLOT_RSP]);
      EXPECT_EQ(d.settings_box()->controller(0).toStdString(), local_controller_text(0));
      EXPECT_EQ(d.settings_box()->controller(3).toStdString(), local_controller_text(3));
      reject_later(d);
    });
    // dispatch comes back after the dialog has closed, so its result and the dialog count can be
    // checked at once. A cancelled command returns false.
    EXPECT_FALSE(win().dispatch(CMD_START_RECORDING));
    EXPECT_EQ(answer.dialogs, 1);
  }
  EXPECT_EQ(recorder_state(), VCR_IDLE);
  // The proposed name has no directory, so it is looked up in the working directory and not in the
  // test's own one.
  EXPECT_FALSE(fs::exists(name + " (" + country + ").rzq"));

  {  // A file that cannot be created: the box, the dialog stays; then cancel.
    Modals boxes;
    // The parent directory does not exist, which makes creating the file fail.
    const std::string bad = file("no such dir/run.rzq").string();
    DialogAnswer<RecordMovieDialog> answer([&](RecordMovieDialog& d, int step) {
      // Step 0 enters the bad path and presses OK. The next call comes because the refusal left
      // the dialog open, and it cancels so that dispatch can return.
      if (step == 0) {
        d.file_box()->setText(QString::fromStdString(bad));
        accept_later(d);
      } else {
        reject_later(d);
      }
    });
    EXPECT_FALSE(win().dispatch(CMD_START_RECORDING));
    // ASSERT, because the lines below index the first box. Exactly one also shows that the cancel
    // afterwards raised no second box.
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, "VCR");
    EXPECT_EQ(boxes.boxes[0].text, "Couldn't start recording\nof \"" + bad + "\".");
    EXPECT_EQ(recorder_state(), VCR_IDLE);
  }

  {  // Browse: the chosen name gets ".rzq"; OK records.
    // Besides answering message boxes, this gives the file dialog the bare name "take", to which
    // the dialog has to add the extension.
    Modals browse(QMessageBox::Ok, file("take").string());
    DialogAnswer<RecordMovieDialog> answer([&](RecordMovieDialog& d, int step) {
      if (step == 0) {
        // The click is queued so that it runs from the event loop after this handler has returned.
        // A direct click would open the file dialog from inside the handler. Later calls do
        // nothing until the box holds the chosen name.
        QMetaObject::invokeMethod(d.findChild<QPushButton*>("browse"), "click", Qt::QueuedConnection);
      } else if (d.file_box()->text().toStdString() == file("take.rzq").string()) {
        // The author has a two-byte and a three-byte UTF-8 character, and the header is expected
        // to hold those same bytes after the stop.
        d.author_box()->setText(QString::fromUtf8("Åsa \xE2\x9C\x93"));
        d.description_box()->setText("any% in one go");
        accept_later(d);
      }
    });
    EXPECT_TRUE(win().dispatch(CMD_START_RECORDING));
    EXPECT_EQ(browse.file_dialogs, 1);
  }
  EXPECT_EQ(win().last_message(), "Recording replay...");
  EXPECT_TRUE(enabled(CMD_STOP_RECORDING));
  EXPECT_FALSE(enabled(CMD_STOP_PLAYBACK));
  // Waiting beyond 20 frames here is what makes the check for more than 20 VIs in the header hold
  // later.
  ASSERT_TRUE(wait_until([] { return recorder_state() == VCR_RECORDING && movie_frame_counter() > 20; }));
  ASSERT_TRUE(wait_running());
  ASSERT_TRUE(win().dispatch(CMD_STOP_RECORDING));

  // Read after the stop, when the header has its final counts.
  const MovieHeader h = header_of(file("take.rzq"));
  EXPECT_EQ(h.text(movie_field::kAuthor, movie_field::kAuthorWidth), "\xC3\x85sa \xE2\x9C\x93");
  EXPECT_EQ(h.text(movie_field::kDescription, movie_field::kDescriptionWidth), "any% in one go");
  EXPECT_FALSE(h.from_snapshot());
  // The name field is compared untrimmed, unlike the texts that the dialog showed.
  EXPECT_EQ(h.text(movie_field::kRomName, movie_field::kRomNameWidth), header_internal_name(rom_header));
  EXPECT_GT(h.vi_count(), 20u);

  // From Snapshot: the movie starts from a savestate written beside it.
  DialogAnswer<RecordMovieDialog> snapshot([&](RecordMovieDialog& d, int) {
    d.file_box()->setText(QString::fromStdString(file("snap.rzq").string()));
    // This choice makes the recording depend on a second file: snap.rzq gets snap.st beside it,
    // and the header is marked as starting from a snapshot.
    d.from_snapshot_button()->setChecked(true);
    accept_later(d);
  });
  ASSERT_TRUE(win().dispatch(CMD_START_RECORDING));
  ASSERT_TRUE(wait_until([] { return recorder_state() == VCR_RECORDING && movie_frame_counter() > 5; }));
  ASSERT_TRUE(win().dispatch(CMD_STOP_RECORDING));
  EXPECT_TRUE(header_of(file("snap.rzq")).from_snapshot());
  EXPECT_TRUE(fs::exists(file("snap.st")));
}

// Play Movie on a movie our recorder made on the demo: the header fields
// after the path changes, beside the running system; OK with read-only and
// a pause-at frame plays it and pauses there.
TEST_F(DialogsTest, PlayMovieDialogShowsTheMovieAndPlaysIt) {
  start_demo();
  const fs::path movie = file("run.rzq");
  record(movie, "Bob");
  // The expected counts, length and controllers are taken from the file itself, because the exact
  // number of recorded frames differs between runs.
  const MovieHeader h = header_of(movie);
  const MovieSystemTexts local = local_system_texts();
  // Starting from off makes the later check meaningful: read_only() can then become true just
  // through the box ticked in the dialog.
  set_read_only(false);

  // Held by pointer so that it can be ended halfway through the test, before a second answer for
  // the same dialog type is set up.
  auto answer = std::make_unique<DialogAnswer<PlayMovieDialog>>([&](PlayMovieDialog& d, int step) {
    if (step == 0) {
      EXPECT_EQ(d.file_box()->text().toStdString(), default_movie_file_name());
      EXPECT_EQ(d.focusWidget(), d.file_box());
      EXPECT_FALSE(d.read_only_box()->isChecked());
      EXPECT_EQ(d.local_box()->rom_name().toStdString(), local.rom_name);
      // Typing a name and leaving the box reads that movie.
      d.file_box()->setText(QString::fromStdString(movie.string()));
      // setText clears the modified mark of a QLineEdit, so it is set by hand to look like typing.
      // The signal then stands for leaving the box, and the results are checked on the next call.
      d.file_box()->setModified(true);
      QMetaObject::invokeMethod(d.file_box(), "editingFinished");
      return;
    }
    EXPECT_TRUE(d.problem().isEmpty());
    EXPECT_EQ(d.movie_box()->rom_name().toStdString(), header_internal_name(rom_header));
    EXPECT_EQ(d.movie_box()->country(), d.local_box()->country());
    EXPECT_EQ(d.movie_box()->crc(), d.local_box()->crc());
    for (int i = 0; i < 4; ++i) {
      // The movie was made in this same run, so both sides name the same plug-ins. Controllers are
      // compared with movie_controller_text instead, because the local side words some paks
      // differently.
      EXPECT_EQ(d.movie_box()->plugin(i), d.local_box()->plugin(i)) << i;
      EXPECT_EQ(d.movie_box()->controller(i).toStdString(), movie_controller_text(h.controller_flags(), i));
    }
    EXPECT_TRUE(d.movie_box()->controller(0).startsWith("Present"));
    EXPECT_EQ(d.starts_from().toStdString(), "Start");
    EXPECT_EQ(d.frames().toStdString(), std::to_string(h.vi_count()) + "  (" +
                                            std::to_string(h.sample_count()) + " input)");
    EXPECT_EQ(d.length().toStdString(), movie_length_text(h.vi_count(), h.u8(movie_field::kVisPerSecond)));
    EXPECT_EQ(d.rerecords().toStdString(), "0");
    EXPECT_EQ(d.author_box()->text().toStdString(), "Bob");
    EXPECT_EQ(d.description_box()->text().toStdString(), "a test run");
    d.read_only_box()->setChecked(true);
    // Frame 12 lies inside the movie, which has more than 30 VIs, so the pause comes before
    // playback reaches the end.
    d.pause_box()->setText("12");
    accept_later(d);
  });
  ASSERT_TRUE(win().dispatch(CMD_START_PLAYBACK));
  // The handler ran more than once, but for one and the same dialog, and `dialogs` counts dialogs
  // rather than calls.
  EXPECT_EQ(answer->dialogs, 1);
  answer.reset();
  EXPECT_TRUE(read_only());
  EXPECT_TRUE(win().menu_action(CMD_TOGGLE_READ_ONLY)->isChecked());
  EXPECT_EQ(win().last_message(), "Playback started...");
  EXPECT_TRUE(enabled(CMD_STOP_PLAYBACK));
  EXPECT_FALSE(enabled(CMD_STOP_RECORDING));
  // The pause-at frame pauses the playback there.
  ASSERT_TRUE(wait_until([] { return recorder_state() == VCR_PLAYING && run_state.emulation_paused.load() != 0; }));
  EXPECT_EQ(movie_frame_counter(), 12);
  // The author stays as the file holds it: the box was not edited.
  EXPECT_EQ(movie_header().text(movie_field::kAuthor, movie_field::kAuthorWidth), "Bob");
  // Stopping the playback does not resume the emulation, and the next start relies on it still
  // being paused.
  EXPECT_TRUE(win().dispatch(CMD_STOP_PLAYBACK));

  // Started while paused, the status says so.
  DialogAnswer<PlayMovieDialog> paused([&](PlayMovieDialog& d, int) {
    d.file_box()->setText(QString::fromStdString(movie.string()));
    accept_later(d);
  });
  ASSERT_TRUE(win().dispatch(CMD_START_PLAYBACK));
  EXPECT_EQ(win().last_message(), "Playback started. (Paused)");
  EXPECT_TRUE(win().dispatch(CMD_STOP_PLAYBACK));
  // Read-only is shared by the whole program, so it is switched off again for the tests that
  // follow.
  set_read_only(false);
}

// Damaged, truncated or missing movies say so in the dialog, and OK then
// refuses with the "VCR" box and leaves the recording that runs alone.
// Cancel starts nothing. A movie of another ROM plays with its warning.
TEST_F(DialogsTest, PlayMovieDialogRefusesDamagedFilesAndChangesNothing) {
  start_demo();
  const fs::path movie = file("run.rzq");
  // The empty author is deliberate: the dialog shows a placeholder for it, checked below.
  record(movie, "");
  const std::string good = read_bytes(movie);
  // The temporary stream closes at the end of its statement, so the file is complete before its
  // path is handed out.
  auto write = [&](const char* name, std::string bytes) {
    std::ofstream(file(name), std::ios::binary) << bytes;
    return file(name).string();
  };
  std::string bad_signature = good, version_9 = good, other_rom = good;
  // Each copy differs from the good movie in one place: byte 2 belongs to the signature and byte 4
  // to the version, which gives the two different refusals.
  bad_signature[2] = 'X';
  version_9[4] = 9;
  // The whole field is zeroed first so that nothing of the old name remains after the new one.
  // "OTHER GAME" has exactly 10 characters and replaces 10, so the file keeps its length and the
  // later fields stay in place.
  std::fill_n(other_rom.begin() + movie_field::kRomName, movie_field::kRomNameWidth, '\0');
  other_rom.replace(movie_field::kRomName, 10, "OTHER GAME");
  struct Case {
    std::string path;
    const char* problem;
  } cases[] = {
      {write("short.rzq", good.substr(0, 700)), "This file is not a movie that can be played: Wrong Format."},
      {write("sig.rzq", bad_signature), "This file is not a movie that can be played: Wrong Format."},
      {write("v9.rzq", version_9), "This file is not a movie that can be played: Wrong Version."},
      {file("gone.rzq").string(), "The movie file could not be opened."},
  };

  // This recording runs through all the refusals below. Its state and its frame counter show
  // afterwards whether a refused playback disturbed it.
  const fs::path live = file("live.rzq");
  ASSERT_EQ(start_recording(live.string(), false), 0);
  ASSERT_TRUE(wait_until([] { return recorder_state() == VCR_RECORDING; }));
  {
    Modals boxes;
    // Counts the cases across the handler's calls. With four cases, calls 0 to 3 each try one file
    // and are refused, and call 4 finds `at` equal to 4 and cancels.
    size_t at = 0;
    DialogAnswer<PlayMovieDialog> answer([&](PlayMovieDialog& d, int step) {
      // There is no return at the end of this block: the first call goes on to the first damaged
      // file, so the details of a good movie are on show just before it.
      if (step == 0) {  // the movie side of a movie without an author
        d.file_box()->setText(QString::fromStdString(movie.string()));
        d.refresh();
        EXPECT_EQ(d.author_box()->text().toStdString(), "(too lazy to type name)");
        EXPECT_EQ(d.description_box()->text().toStdString(), "a test run");
      }
      if (at == std::size(cases)) return reject_later(d);
      const Case& c = cases[at++];
      SCOPED_TRACE(c.path);
      d.file_box()->setText(QString::fromStdString(c.path));
      d.file_box()->setModified(true);
      QMetaObject::invokeMethod(d.file_box(), "editingFinished");
      EXPECT_EQ(d.problem().toStdString(), c.problem);
      // An unreadable movie has to clear what the previous one showed, or the user would see
      // details that belong to another file.
      EXPECT_EQ(d.movie_box()->rom_name().toStdString(), "(no ROM)");
      EXPECT_EQ(d.frames().toStdString(), "0  (0 input)");
      accept_later(d);
    });
    EXPECT_FALSE(win().dispatch(CMD_START_PLAYBACK));
    // One box for each refused OK, in the order of the cases. The final cancel adds none.
    ASSERT_EQ(boxes.boxes.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
      EXPECT_EQ(boxes.boxes[i].title, "VCR");
      EXPECT_EQ(boxes.boxes[i].text, "Couldn't start playback\nof \"" + cases[i].path + "\".");
    }
  }
  EXPECT_EQ(recorder_state(), VCR_RECORDING);
  // The state alone could stay at recording while the machine stands still, so the counter must
  // also advance by more than 5 frames.
  const int32_t frames = movie_frame_counter();
  EXPECT_TRUE(wait_until([&] { return movie_frame_counter() > frames + 5; }));

  {  // Another ROM's movie: playback with the warning box.
    Modals boxes;
    const std::string path = write("other.rzq", other_rom);
    DialogAnswer<PlayMovieDialog> answer([&](PlayMovieDialog& d, int) {
      d.file_box()->setText(QString::fromStdString(path));
      d.refresh();
      EXPECT_EQ(d.movie_box()->rom_name().toStdString(), "OTHER GAME");
      accept_later(d);
    });
    EXPECT_TRUE(win().dispatch(CMD_START_PLAYBACK));
    // The warning need not have appeared when dispatch returns, so the test keeps waiting for it
    // with `boxes` still in place to answer it.
    EXPECT_TRUE(wait_until([&] { return !boxes.boxes.empty(); }));
    ASSERT_FALSE(boxes.boxes.empty());
    EXPECT_EQ(boxes.boxes[0].title, "Warning");
    EXPECT_EQ(boxes.boxes[0].text, "The movie was recorded with the ROM \"OTHER GAME\",\nbut you are using the ROM \"" +
                                       header_internal_name(rom_header) +
                                       "\",\nso the movie probably won't play properly.\n");
  }
  // Playback may still be pending or already under way at this moment, so the check accepts that
  // state or a later one in the enumeration.
  EXPECT_GE(recorder_state(), VCR_PLAY_PENDING_START);
  EXPECT_GT(fs::file_size(live), 0x400u) << "the recording was ended and written";
  EXPECT_TRUE(win().dispatch(CMD_STOP_PLAYBACK));
}

// The codec choice of an AVI capture: cancelling starts nothing; the
// chosen codec is the one the file is written with and is offered again.
TEST_F(DialogsTest, AviCaptureAsksForTheCodec) {
  start_demo();
  // A known starting choice, so that the dialog's first offer can be checked.
  settings.avi_codec = int(AviCodec::Raw);
  const fs::path clip = file("clip.avi");
  {
    // Starting a capture asks for a file name as well as a codec, so each attempt needs both an
    // answered file dialog and a codec answer.
    Modals choose(QMessageBox::Ok, clip.string());
    DialogAnswer<AviCodecDialog> cancel([](AviCodecDialog& d, int) {
      EXPECT_EQ(d.codec(), AviCodec::Raw);
      reject_later(d);
    });
    EXPECT_FALSE(win().dispatch(CMD_START_AVI));
    EXPECT_EQ(cancel.dialogs, 1);
  }
  EXPECT_FALSE(capture_running());
  EXPECT_FALSE(fs::exists(clip));
  EXPECT_EQ(run_state.emulation_paused.load(), 0u) << "it ran before: it runs again";

  // The cancel part above needs no encoder and has already been checked. What follows does, so it
  // is skipped where FFV1 is missing.
  if (!avi_codec_available(AviCodec::Ffv1)) GTEST_SKIP() << "no FFV1 encoder";
  {
    Modals choose(QMessageBox::Ok, clip.string());
    DialogAnswer<AviCodecDialog> ffv1([](AviCodecDialog& d, int) {
      // The list's rows follow the order of the AviCodec values, so the value serves as the row
      // index.
      d.codec_box()->setCurrentIndex(int(AviCodec::Ffv1));
      accept_later(d);
    });
    ASSERT_TRUE(win().dispatch(CMD_START_AVI));
  }
  EXPECT_TRUE(capture_running());
  EXPECT_EQ(settings.avi_codec.get(), int(AviCodec::Ffv1));
  // Lets the event loop run for 200 ms so that the capture has time to take frames before it is
  // stopped.
  QTest::qWait(200);
  ASSERT_TRUE(win().dispatch(CMD_STOP_AVI));
  // An AVI file names its codec by a four-character code in the headers at its front, so searching
  // the first 4096 bytes is enough.
  EXPECT_NE(read_bytes(clip).substr(0, 4096).find("FFV1"), std::string::npos);

  DialogAnswer<AviCodecDialog> again([](AviCodecDialog& d, int) {
    EXPECT_EQ(d.codec(), AviCodec::Ffv1);
    reject_later(d);
  });
  Modals choose(QMessageBox::Ok, file("clip2.avi").string());
  EXPECT_FALSE(win().dispatch(CMD_START_AVI));
  EXPECT_EQ(again.dialogs, 1);
}

TEST_F(DialogsTest, AboutAndLanguageInformation) {
  // Written before start(), which loads the language. The last string is split after \x9C because
  // a hex escape takes in all following hex digits, and the b and e of "bersetzer" would be among
  // them.
  dir.write("lang/deutsch.lng",
            "[Deutsch]\nTranslation Author=Hans Muster\nVersion=1.2\nCreation Date=2024-05-01\n"
            "Language Information Dialog=Sprachinformation\nTranslation Author TEXT=\xC3\x9C" "bersetzer:\n");
  dir.write("tarvane.cfg", "[Language]\nDefault=deutsch\n");
  start();
  // findChildren searches nested widgets too, so the labels are found wherever the layout puts
  // them. `has` then asks for a whole label text, not a part of one.
  auto labels = [](QDialog& d) {
    std::vector<std::string> texts;
    for (QLabel* l : d.findChildren<QLabel*>()) texts.push_back(l->text().toStdString());
    return texts;
  };
  auto has = [](const std::vector<std::string>& texts, const std::string& t) {
    return std::find(texts.begin(), texts.end(), t) != texts.end();
  };
  {
    DialogAnswer<AboutDialog> about([&](AboutDialog& d, int) {
      EXPECT_EQ(d.windowTitle().toStdString(), "About Tarvane");
      EXPECT_TRUE(has(labels(d), "Tarvane  0.5"));
      EXPECT_TRUE(has(labels(d), "Tarvane - Nintendo 64 emulator"));
      accept_later(d);
    });
    EXPECT_TRUE(win().dispatch(CMD_ABOUT));
    EXPECT_EQ(about.dialogs, 1);
  }
  {
    DialogAnswer<LanguageInfoDialog> info([&](LanguageInfoDialog& d, int) {
      EXPECT_EQ(d.windowTitle().toStdString(), "Sprachinformation");
      EXPECT_EQ(d.language().toStdString(), "Deutsch");
      EXPECT_EQ(d.author().toStdString(), "Hans Muster");
      EXPECT_EQ(d.version().toStdString(), "1.2");
      EXPECT_EQ(d.creation_date().toStdString(), "2024-05-01");
      EXPECT_TRUE(has(labels(d), "\xC3\x9C" "bersetzer:"));
      EXPECT_TRUE(has(labels(d), "Version:"));  // not in the file: English
      accept_later(d);
    });
    EXPECT_TRUE(win().dispatch(CMD_LANGUAGE_INFO));
    EXPECT_EQ(info.dialogs, 1);
  }
  // Switches to the built-in English while the program runs. The dialog opened next must take its
  // title and labels from the new language, and it has no translator to name.
  ASSERT_TRUE(win().dispatch(CMD_LANGUAGE_FIRST));
  DialogAnswer<LanguageInfoDialog> english([&](LanguageInfoDialog& d, int) {
    EXPECT_EQ(d.windowTitle().toStdString(), "Language Information");
    EXPECT_EQ(d.language().toStdString(), "English (built in)");
    EXPECT_EQ(d.author().toStdString(), "");
    EXPECT_TRUE(has(labels(d), "Translation Author:"));
    accept_later(d);
  });
  EXPECT_TRUE(win().dispatch(CMD_LANGUAGE_INFO));
  EXPECT_EQ(english.dialogs, 1);
}

}  // namespace
