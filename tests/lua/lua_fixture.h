// Scripts run through the host on the test thread (no emulation thread
// runs, so the test plays its part): each in a window that records what
// the host asks of it.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "LuaExtension/lua_host.h"
#include "LuaExtension/script_input.h"
#include "core/emu/run_state.h"
#include "core/r4300/state.h"
#include "memory/memory.h"
#include "temp_dir.h"

class RecordingWindow : public ScriptWindow, public std::enable_shared_from_this<RecordingWindow> {
 public:
  explicit RecordingWindow(std::string path) : path(std::move(path)) {}
  void append_console(const std::string& text) override { append_console_text(console, text); }
  void script_state_changed(bool running) override { states.push_back(running); }
  void post_close() override {
    ++closes;
    lua_post_destruct(shared_from_this());
  }
  void post_run_click() override {
    ++run_clicks;
    lua_post_run(shared_from_this(), path);
  }

  std::string path;
  std::string console;
  std::vector<bool> states;
  int closes = 0;
  int run_clicks = 0;
};
using Window = std::shared_ptr<RecordingWindow>;

class LuaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    r4300_reset_state();
    std::memset(rdram, 0, kRdramSize + kAreaTail);
    reset_script_input();
  }
  void TearDown() override {
    lua_host_shutdown();
    lua_set_time_limit_ms(10000);
    script_services = ScriptServices{};
    reset_script_input();
  }
  static void reset_script_input() {
    for (int p = 0; p < 4; ++p) {
      script_last_input[p] = 0;
      script_override[p] = ControllerOverride{};
    }
    script_input_count = 0;
  }

  // A script file holding `code`, started in a new window.
  Window start(const std::string& code) {
    const std::string path = dir.write("script" + std::to_string(++files_) + ".lua", code);
    return start_file(path);
  }
  Window start_file(const std::string& path) {
    auto w = std::make_shared<RecordingWindow>(path);
    lua_post_construct(w);
    lua_post_run(w, path);
    lua_host_work();
    return w;
  }
  // The console of a script that ran only its main chunk (then stopped).
  std::string output_of(const std::string& code) {
    Window w = start(code);
    lua_post_stop(w);
    lua_host_work();
    return w->console;
  }
  static void vi() { lua_vi_callbacks(true); }

  TempDir dir;
  int files_ = 0;
};

// One snippet and the console it must leave.
struct Snippet {
  const char* code;
  const char* console;
};
inline std::ostream& operator<<(std::ostream& o, const Snippet& s) { return o << s.code; }
