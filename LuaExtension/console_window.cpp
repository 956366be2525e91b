/*
 * Prints script text to standard output and posts a batch script's construct, then its run.
 */
#include "LuaExtension/console_window.h"

#include <cstdio>

void StdoutScriptWindow::append_console(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A "\r" that ends the text is kept, even if the next call starts with "\n".
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
}

void start_batch_script(const std::string& path) {
  auto w = std::make_shared<StdoutScriptWindow>(path);
  lua_post_construct(w);
  lua_post_run(w, path);
}
