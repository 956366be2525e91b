// The movie's own savestate requests (its movie snapshot): pending until
// served, their outcome, and withdrawing them before, after and while they
// are carried out.
#include <filesystem>

#include "movie/snapshot_requests.h"
#include "recording_ui.h"
#include "savestate_fixture.h"

namespace {

using namespace sstest;
namespace fs = std::filesystem;

// Withdraws the movie's request from inside its save, as a stop on the
// window thread would while the emulation thread carries it out.
class WithdrawingUi : public RecordingUi {
 public:
  void status_text(int part, const std::string& text) override {
    RecordingUi::status_text(part, text);
    if (text.rfind("saving", 0) == 0) saw_saved_ = withdraw_movie_snapshot_request();
  }
  bool saw_saved_ = true;
};

class MovieSnapshotRequests : public SavestateMachine {
 protected:
  void SetUp() override {
    SavestateMachine::SetUp();
    cleared_machine("MOVIE");
  }
};

TEST_F(MovieSnapshotRequests, PendingUntilServedThenTheirOutcome) {
  RecordingUi ui;
  const std::string path = file("m.st");
  request_movie_snapshot_save(path);
  EXPECT_TRUE(movie_snapshot_save_pending());
  EXPECT_EQ(run_state.savestate_request.load(), 1u);
  save_savestate();
  EXPECT_FALSE(movie_snapshot_save_pending());
  EXPECT_TRUE(movie_snapshot_request_succeeded());
  EXPECT_TRUE(fs::exists(path));
  EXPECT_TRUE(withdraw_movie_snapshot_request()) << "saved: the caller removes it";

  request_movie_snapshot_load(file("missing.st"));
  EXPECT_TRUE(movie_snapshot_load_pending());
  testing::internal::CaptureStdout();
  load_savestate();
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(movie_snapshot_load_pending());
  EXPECT_FALSE(movie_snapshot_request_succeeded());

  // Another request of the same kind replaces the movie's: it failed.
  request_movie_snapshot_save(path);
  post_savestate_request(SavestateKind::save, file("other.st"));
  EXPECT_FALSE(movie_snapshot_save_pending());
  EXPECT_FALSE(movie_snapshot_request_succeeded());
}

TEST_F(MovieSnapshotRequests, WithdrawnBeforeOrWhileServed) {
  // Before: nothing is saved, and the handler has nothing left to do.
  RecordingUi ui;
  request_movie_snapshot_save(file("before.st"));
  EXPECT_FALSE(withdraw_movie_snapshot_request());
  EXPECT_FALSE(movie_snapshot_save_pending());
  EXPECT_EQ(run_state.savestate_request.load(), 0u);
  save_savestate();
  EXPECT_FALSE(fs::exists(file("before.st")));

  // A user's request of the same kind is not the movie's to withdraw.
  request_movie_snapshot_load(file("movie.st"));
  post_savestate_request(SavestateKind::load, file("user.st"));
  EXPECT_FALSE(withdraw_movie_snapshot_request());
  EXPECT_EQ(run_state.savestate_request.load(), 2u) << "the user's load stays pending";
  drop_savestate_requests();

  // While: the snapshot, written after the withdrawal, goes again.
  WithdrawingUi withdrawing;
  request_movie_snapshot_save(file("during.st"));
  save_savestate();
  EXPECT_FALSE(withdrawing.saw_saved_);
  EXPECT_FALSE(fs::exists(file("during.st")));
  EXPECT_FALSE(movie_snapshot_save_pending());
}

}  // namespace
