// A script window without a window: the batch runner's, whose console is
// standard output ("\r\n" line ends become "\n").
#pragma once
#include <memory>
#include <string>

#include "LuaExtension/lua_host.h"

class StdoutScriptWindow : public ScriptWindow, public std::enable_shared_from_this<StdoutScriptWindow> {
 public:
  explicit StdoutScriptWindow(std::string path) : path_(std::move(path)) {}
  void append_console(const std::string& text) override;
  void script_state_changed(bool) override {}
  // Closing drops the instance; a reload runs the script again.
  void post_close() override { lua_post_destruct(shared_from_this()); }
  void post_run_click() override { lua_post_run(shared_from_this(), path_); }

 private:
  std::string path_;
};

// Posts the construct and the run of a script in a window of its own.
void start_batch_script(const std::string& path);
