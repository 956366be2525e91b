// The desktop program's pieces on their own: the bridge to the window
// thread, the run worker, the game view's picture placement, the log
// window and the command tables.
#include <QTextBlock>
#include <QThread>
#include <atomic>
#include <set>
#include <thread>

#include "main/win/config/commands.h"
#include "main/win/game_view.h"
#include "main/win/gui_bridge.h"
#include "main/win/log_window.h"
#include "main/win/menu_table.h"
#include "main/win/run_worker.h"
#include "qt_support.h"

namespace {

// Checks small parts of the desktop program one by one, each test building what it needs as
// locals. The bridge and log tests call qt_app() first, because Qt widgets and posted events need
// the one application object. Functions sent from another thread run when the window thread turns
// its event loop, so tests wait with wait_until or qWait where delivery is wanted and sleep
// plainly where it must not happen. Results shared between threads are atomics, or plain data read
// after the other side has ended. The command and option tests walk rows of cases through
// functions that return a value.
TEST(GuiBridge, PostsRunOnTheWindowThreadInOrderAndCallsAnswer) {
  qt_app();
  QObject context;
  GuiBridge bridge(&context);
  std::vector<int> order;
  std::atomic<bool> wrong_thread{false};
  QThread* gui = QThread::currentThread();
  std::atomic<bool> answered{false};
  std::thread t([&] {
    for (int i = 0; i < 50; ++i)
      bridge.post([&, i] {
        if (QThread::currentThread() != gui) wrong_thread = true;
        order.push_back(i);
      });
    answered = bridge.call([] { return true; }, false);
  });
  ASSERT_TRUE(wait_until([&] { return answered.load(); }, 10000));
  t.join();
  EXPECT_FALSE(wrong_thread.load());
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[size_t(i)], i);
  // From the window thread itself a post runs at once.
  bool ran = false;
  bridge.post([&] { ran = true; });
  EXPECT_TRUE(ran);
}

TEST(GuiBridge, CloseReleasesAWaitingCallerWithItsFallbackAndDropsLaterPosts) {
  qt_app();
  QObject context;
  GuiBridge bridge(&context);
  // Starts at -1 so that three outcomes stay apart: no return yet, 0 for the fallback and 1 for an
  // answer from the function.
  std::atomic<int> result{-1};
  // The call waits: the window thread does not run events meanwhile.
  std::thread t([&] { result = bridge.call([] { return true; }, false) ? 1 : 0; });
  // Gives the thread time to enter its call. A plain sleep is needed here: qWait would run the
  // event loop, and the call could then be answered with true.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  bridge.close();
  t.join();
  EXPECT_EQ(result.load(), 0);
  bool ran = false;
  // The post comes from a second thread because on the window thread it would run at once. The
  // thread is joined first, so the wait that follows covers a post already made.
  std::thread([&] { bridge.post([&] { ran = true; }); }).join();
  QTest::qWait(50);
  EXPECT_FALSE(ran);
  // After close even a call from the window thread returns its fallback instead of running the
  // function.
  EXPECT_FALSE(bridge.call([] { return true; }, false));
}

TEST(RunWorker, RunsCallsInOrderOneAtATimeAndFinishesWhatIsQueued) {
  std::vector<int> order;
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  {
    // The worker lives in an inner block, so it is gone before the locals its calls refer to are
    // read or destroyed.
    RunWorker worker;
    for (int i = 0; i < 20; ++i)
      worker.post([&, i] {
        // fetch_add returns the count before the addition: 0 means this call is alone, anything
        // else means another call has not yet reached its fetch_sub.
        if (inside.fetch_add(1) != 0) overlapped = true;
        // The pause widens the time in which an overlap would show. It also keeps the queue from
        // draining before busy() is asked, as twenty calls need at least 20 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        order.push_back(i);
        inside.fetch_sub(1);
      });
    EXPECT_TRUE(worker.busy());
    worker.finish();
    EXPECT_FALSE(worker.busy());
    // Had this call run, the list would hold 21 entries and the size check below would fail.
    worker.post([&] { order.push_back(99); });  // after finish: dropped
  }
  EXPECT_FALSE(overlapped.load());
  ASSERT_EQ(order.size(), 20u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(order[size_t(i)], i);
}

// The larger scale that still fits decides the size. For a 640x480 frame in 320x100 the height is
// the limit: 100 * 640 / 480 gives 133 wide, and (320 - 133) / 2 gives a left edge of 93, both
// rounded down. An area or frame without size gives a null rectangle, not a division by zero.
TEST(GameView, PictureKeepsItsAspectRatioCentred) {
  struct Case {
    QSize frame, area;
    QRect expected;
  } cases[] = {
      {{320, 240}, {640, 480}, {0, 0, 640, 480}},     // exact double
      {{320, 240}, {800, 480}, {80, 0, 640, 480}},    // bars left and right
      {{320, 240}, {640, 600}, {0, 60, 640, 480}},    // bars above and below
      {{320, 237}, {320, 237}, {0, 0, 320, 237}},
      {{640, 480}, {320, 100}, {93, 0, 133, 100}},    // smaller than the frame
      {{0, 0}, {640, 480}, {}},                       // no frame yet
      {{320, 240}, {0, 0}, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GameView::picture_rect(c.frame, c.area), c.expected)
        << c.frame.width() << "x" << c.frame.height() << " in " << c.area.width() << "x" << c.area.height();
}

TEST(LogWindow, LevelsShowAsPlainTextInTheirStyles) {
  qt_app();
  LogWindow log;
  log.append(LogLevel::Normal, "plain <b>not bold</b>");
  log.append(LogLevel::Emphasised, "Starting ROM: DEMO ");
  log.append(LogLevel::Error, "Abnormal emu thread termination!");
  QTextDocument* doc = log.text_view()->document();
  // Three appends must make exactly three blocks, with no blank one ahead of the first. The
  // lookups by block number below depend on it.
  ASSERT_EQ(doc->blockCount(), 3);
  // Reads the format of a block's first fragment only, which is enough because each line is
  // appended in a single style.
  auto format = [&](int block) { return doc->findBlockByNumber(block).begin().fragment().charFormat(); };
  EXPECT_EQ(doc->findBlockByNumber(0).text(), "plain <b>not bold</b>");
  EXPECT_NE(format(0).fontWeight(), QFont::Bold);
  EXPECT_EQ(format(1).fontWeight(), QFont::Bold);
  EXPECT_EQ(format(2).foreground().color(), QColor(Qt::red));
  EXPECT_NE(format(0).foreground().color(), QColor(Qt::red));
}

TEST(CommandTable, StatesIdleAndRunning) {
  struct Case {
    int command;
    bool idle, running;
  } cases[] = {
      {CMD_LOAD_ROM, true, true},        {CMD_CLOSE_ROM, false, true},
      {CMD_RESET_ROM, false, true},      {CMD_PAUSE, false, true},
      {CMD_FRAME_ADVANCE, false, true},  {CMD_FULL_SCREEN, false, true},
      {CMD_GENERATE_BITMAP, false, true}, {CMD_PLAY_GAME_ENTER, true, false},
      {CMD_EXIT, true, true},            {CMD_SHOW_LOG_WINDOW, true, true},
      {CMD_RECENT_ROM_0, true, true},    {CMD_VIDEO_SETTINGS, true, true},
      {CMD_SAVE_STATE, false, true},     {CMD_LOAD_STATE_AS, false, true},
      {CMD_SELECT_SLOT_1 + 4, true, true}, {CMD_TOGGLE_READ_ONLY, false, true},
      // A stop item needs its movie as well (below).
      {CMD_STOP_RECORDING, false, false}, {CMD_STOP_PLAYBACK, false, false},
      {CMD_REFRESH_ROM_LIST, true, false}, {CMD_AUDIT_ROMS, true, true},
      {CMD_START_RECORDING, false, true}, {CMD_START_PLAYBACK, false, true},
      {CMD_ABOUT, true, true},           {CMD_LANGUAGE_INFO, true, true},
      {CMD_SETTINGS, true, true},        {CMD_ROM_PROPERTIES, true, true},
      {CMD_LUA_NEW_INSTANCE, true, true},
  };
  for (const Case& c : cases) {
    // The braces set only the first field of RunActivity, whether a ROM runs. The other fields
    // keep their defaults, so no movie or capture is active in these rows.
    EXPECT_EQ(command_enabled(c.command, {false}), c.idle) << c.command;
    EXPECT_EQ(command_enabled(c.command, {true}), c.running) << c.command;
  }
  // After the running flag come recording, playback and, fourth, AVI capture. Each stop command
  // must follow its own flag and not the other's.
  const RunActivity recording{true, true, false}, playing{true, false, true};
  EXPECT_TRUE(command_enabled(CMD_STOP_RECORDING, recording));
  EXPECT_FALSE(command_enabled(CMD_STOP_PLAYBACK, recording));
  EXPECT_TRUE(command_enabled(CMD_STOP_PLAYBACK, playing));
  EXPECT_FALSE(command_enabled(CMD_STOP_RECORDING, playing));
  EXPECT_FALSE(command_enabled(CMD_STOP_PLAYBACK, {false, false, true}));  // no ROM
  // A capture swaps the two AVI commands and also blocks full screen, which a running ROM alone
  // would allow.
  const RunActivity capturing{true, false, false, true};
  EXPECT_TRUE(command_enabled(CMD_STOP_AVI, capturing));
  EXPECT_FALSE(command_enabled(CMD_START_AVI, capturing));
  EXPECT_FALSE(command_enabled(CMD_FULL_SCREEN, capturing));
  EXPECT_TRUE(command_enabled(CMD_START_AVI, {true}));
  EXPECT_FALSE(command_enabled(CMD_STOP_AVI, {true}));
}

TEST(CommandTable, EveryMenuCommandHasItsOwnNumberAndEveryToolbarButtonIsACommand) {
  std::set<int> seen;
  for (const MenuLine& line : menu_bar_lines()) {
    // Lines with command 0 carry no command and may repeat, so they stay out of the uniqueness
    // check.
    if (line.command) {
      EXPECT_TRUE(seen.insert(line.command).second) << line.command;
    }
  }
  for (const ToolbarButton& b : toolbar_buttons()) {
    // CMD_START_RESUME is the one button command allowed to be absent from the menu. A new button
    // needs a menu line or another exception here.
    EXPECT_TRUE(seen.count(b.command) || b.command == CMD_START_RESUME) << b.command;
  }
}

// The second argument says whether a display can be used. Headless wins over a display, and a ROM
// without one falls back to a batch run. With neither a ROM, headless nor a display there is
// nothing to start.
TEST(FrontEnd, WindowBatchOrNothing) {
  CommandLine none, rom, headless;
  rom.rom = "demo.z64";
  headless.headless = true;
  EXPECT_EQ(choose_front_end(none, true), FrontEnd::Window);
  EXPECT_EQ(choose_front_end(rom, true), FrontEnd::Window);
  EXPECT_EQ(choose_front_end(headless, true), FrontEnd::Batch);
  EXPECT_EQ(choose_front_end(rom, false), FrontEnd::Batch);
  EXPECT_EQ(choose_front_end(none, false), FrontEnd::NoDisplay);
  EXPECT_EQ(choose_front_end(headless, false), FrontEnd::Batch);
}

TEST(FrontEnd, BatchOnlyOptionsAreNamed) {
  struct Case {
    std::vector<std::string> args;
    std::string option;
  } cases[] = {
      {{"--frames", "5", "--core", "pure", "--plugin-dir", "p", "--console", "--window-shot", "w.png"}, ""},
      {{"--screenshot", "s.png"}, "--screenshot"},
      {{"--dump-result", "r.txt"}, "--dump-result"},
      {{"--state-digest", "d.txt"}, "--state-digest"},
      {{"--timeout", "3"}, "--timeout"},
      {{"--stop-when-done"}, "--stop-when-done"},
      {{"--limit"}, "--limit"},
      {{"--record", "m.rzq"}, "--record"},
      {{"--play", "m.rzq"}, "--play"},
      {{"--save-state", "s.st@5"}, "--save-state"},
      {{"--load-state", "s.st"}, "--load-state"},
      {{"--load-state-at", "s.st@5"}, "--load-state-at"},
      {{"--lua", "a.lua"}, "--lua"},
  };
  for (const Case& c : cases) {
    // A fresh CommandLine for each row keeps an option of one row from being reported in the next.
    CommandLine cl;
    std::string error;
    ASSERT_TRUE(parse_command_line(c.args, cl, error)) << error;
    EXPECT_EQ(batch_only_option(cl), c.option) << c.args[0];
  }
  CommandLine cl;
  std::string error;
  // Option names match in any letter case, while the value keeps its own: W.png must not become
  // w.png.
  ASSERT_TRUE(parse_command_line({"--Window-Shot", "W.png", "--CONSOLE"}, cl, error));
  EXPECT_EQ(cl.window_shot, "W.png");
  EXPECT_TRUE(cl.console);
}

}  // namespace
