// Input-script bytes in: the parser must neither crash nor leak, and a
// script it accepts must be well formed (one line per VI, ascending, at
// most four words) and read back the same when written out again. The file
// reader must give what the parser gives.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "input_script.h"

namespace {

int script_fd = -1;
std::string script_path;

std::string write_out(const InputScript& s) {
  std::string text;
  char word[16];
  for (const InputScriptLine& l : s.lines) {
    text += std::to_string(l.vi);
    for (int i = 0; i < s.controllers; ++i) {
      std::snprintf(word, sizeof word, " %x", l.words[size_t(i)]);
      text += word;
    }
    text += "\n";
  }
  return text;
}

void check_accepted(const InputScript& s) {
  if (s.controllers < 0 || s.controllers > 4) std::abort();
  if ((s.controllers == 0) != s.lines.empty()) std::abort();
  for (size_t i = 0; i < s.lines.size(); ++i) {
    const InputScriptLine& l = s.lines[i];
    if (i > 0 && s.lines[i - 1].vi >= l.vi) std::abort();
    for (int c = s.controllers; c < 4; ++c)
      if (l.words[size_t(c)] != 0) std::abort();  // controllers no line names read 0
    if (s.at(l.vi) != l.words) std::abort();
    if (i + 1 < s.lines.size() && s.at(s.lines[i + 1].vi - 1) != l.words) std::abort();
  }
  if (!s.lines.empty() && s.lines.front().vi > 0 &&
      s.at(s.lines.front().vi - 1) != std::array<uint32_t, 4>{})
    std::abort();

  InputScript again;
  std::string error;
  if (!parse_input_script(write_out(s), again, error)) std::abort();
  if (again.controllers != s.controllers || again.lines.size() != s.lines.size()) std::abort();
  for (size_t i = 0; i < s.lines.size(); ++i)
    if (again.lines[i].vi != s.lines[i].vi || again.lines[i].words != s.lines[i].words) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  script_fd = memfd_create("fuzz-input-script", MFD_CLOEXEC);
  if (script_fd < 0) std::abort();
  script_path = "/proc/self/fd/" + std::to_string(script_fd);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  InputScript parsed;
  std::string error;
  const bool ok = parse_input_script(text, parsed, error);
  if (ok) {
    check_accepted(parsed);
  } else if (error.rfind("line ", 0) != 0) {
    std::abort();  // a refusal names its line
  }

  if (ftruncate(script_fd, 0) != 0) std::abort();
  if (size > 0 && pwrite(script_fd, data, size, 0) != ssize_t(size)) std::abort();
  InputScript loaded;
  std::string load_error;
  const bool load_ok = load_input_script(script_path, loaded, load_error);
  if (load_ok != ok) std::abort();
  if (ok && write_out(loaded) != write_out(parsed)) std::abort();
  if (!ok && load_error != script_path + ": " + error) std::abort();
  return 0;
}
