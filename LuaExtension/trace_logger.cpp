// The trace logger's file, buffer and line formats.
#include "LuaExtension/trace_logger.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "LuaExtension/breakpoints.h"
#include "core/emu/emu_thread.h"
#include "core/emu/run_state.h"
#include "core/r4300/cached_interp.h"
#include "core/r4300/cached_ops.h"
#include "core/r4300/disassemble.h"
#include "core/r4300/pure_interp.h"
#include "core/r4300/state.h"
#include "core/ui/ui_services.h"
#include "recompiler/blocks.h"

const char* const kTraceCoreRefusal =
    "trace logging works only in (pure) interpreter core\n"
    "(Menu->Option->Settings->General->CPU Core->(Pure) Interpreter)";
const char* const kTraceMenuFileName = "trace.log";
const char* const kTraceScriptFileName = "tracelog.txt";

namespace {

constexpr size_t kBufferSize = 65536;
// append leaves fill at 65023 at most, so a record of up to 512 bytes fits without flushing first:
// 65023 + 512 = 65535.
constexpr size_t kFlushAt = kBufferSize - 512;

// Only running is atomic; the other fields have no lock, so they change on the emulation thread or
// while it is parked.
struct Logger {
  // Read by the window thread for the menu text while the emulation thread
  // traces (and may stop the logger on a failed write).
  std::atomic<bool> running{false};
  // Outlives the stop: cleared only once a later trace_start has opened its file.
  bool failed = false;
  bool binary = false;
  int fd = -1;
  std::string path;
  char buffer[kBufferSize];
  size_t fill = 0;
};
Logger g;

// Writes the buffer out; on a failure the logger stops (the file keeps
// what was written before) and the log says why.
void flush_buffer() {
  size_t done = 0;
  while (done < g.fill) {
    // write may take part of the buffer: with fill 65100 and 40000 bytes taken, the next call
    // offers the remaining 25100.
    const ssize_t n = ::write(g.fd, g.buffer + done, g.fill - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Copied first, because later calls may change errno.
      const std::string why = std::strerror(errno);
      log_line(LogLevel::Error, "Trace logger: writing " + g.path + " failed: " + why);
      // Emptied before trace_stop, which flushes whenever fill is nonzero; bytes left here would
      // make the two functions call each other for as long as writing fails.
      g.fill = 0;
      g.failed = true;
      trace_stop();
      return;
    }
    done += size_t(n);
  }
  g.fill = 0;
}

void append(const char* data, size_t n) {
  if (g.fill + n > kBufferSize) {
    flush_buffer();
    // The failed flush has closed the file, so this record is dropped.
    if (!g.running) return;
  }
  std::memcpy(g.buffer + g.fill, data, n);
  g.fill += n;
  if (g.fill >= kFlushAt) flush_buffer();
}

// The word a marker breakpoint stands for is logged in its place.
uint32_t logged_word(uint32_t word, uint32_t addr) {
  uint32_t original;
  // Both tests must hold: a word that merely equals kMarkerWord, with no original found for its
  // address, is logged as it stands.
  if (word == kMarkerWord && marker_original_word(addr, &original)) return original;
  return word;
}

void trace_instruction(uint32_t word, uint32_t addr) {
  if (!g.running) return;
  word = logged_word(word, addr);
  // Looked up for each instruction, so a mode change in mid-run leaves both formats in one file.
  if (g.binary) {
    std::string rec;
    trace_binary_record(word, addr, rec);
    append(rec.data(), rec.size());
  } else {
    const std::string line = trace_text_line(word, addr, r4300.delay_slot != 0);
    append(line.data(), line.size());
  }
}

// The cached interpreter traces the records decoded from now on: every page
// is decoded again, the running one at once.
void install_hooks(bool on) {
  pure_trace_hook = on ? trace_instruction : nullptr;
  cached_trace_hook = on ? trace_instruction : nullptr;
  if (cached_block_live()) {
    cached_tracing(on);
  } else {
    trace_record_op = on ? cached::trace_op : nullptr;
    // One flag per 4 KB page of the 32-bit address space: 0x100000 * 0x1000 bytes = 4 GB.
    std::memset(invalid_code, 1, 0x100000);
  }
}

void put32(std::string& out, uint32_t v) {
  // Shifts fix the byte order whatever the host's: 0x80000400 becomes 00 04 00 80.
  const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
  out.append(b, 4);
}

}  // namespace

bool trace_core_allowed() { return interpreter_core_in_use(); }

bool trace_start(const std::string& path, bool append_to_file, std::string* error) {
  if (!trace_core_allowed()) {
    if (error) *error = kTraceCoreRefusal;
    return false;
  }
  // Comes before open, so a log restarted on its own path is flushed and closed before O_TRUNC
  // empties it. A failed open therefore leaves no logger running.
  trace_stop();
  const int fd = ::open(path.c_str(),
                        O_WRONLY | O_CREAT | O_CLOEXEC | (append_to_file ? O_APPEND : O_TRUNC), 0666);
  if (fd < 0) {
    if (error) *error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  g.fd = fd;
  g.path = path;
  g.fill = 0;
  g.failed = false;
  // Set after fd and fill are ready but before the hooks go in, since trace_instruction ignores
  // calls while it is false.
  g.running = true;
  install_hooks(true);
  return true;
}

void trace_stop() {
  if (!g.running) return;
  // On a failed write flush_buffer calls back here with fill at 0, and that inner call removes the
  // hooks and closes the file.
  if (g.fill) flush_buffer();
  // A failed flush has stopped the logger already.
  if (!g.running) return;
  install_hooks(false);
  g.running = false;
  ::close(g.fd);
  g.fd = -1;
}

bool trace_running() { return g.running; }
bool trace_write_failed() { return g.failed; }
void trace_set_binary(bool binary) { g.binary = binary; }
bool trace_binary() { return g.binary; }

std::string trace_number_file_name(double number) {
  char buf[64];
  // 3 gives "3", while 1e15 needs more than 14 digits and gives "1e+15".
  std::snprintf(buf, sizeof buf, "%.14g", number);
  return buf;
}

std::string trace_text_line(uint32_t word, uint32_t addr, bool delay_slot) {
  char head[32];
  std::snprintf(head, sizeof head, "%08x: %08x ", addr, word);
  const std::string text = disassemble(word, addr);
  std::string line = head + text;
  const size_t length = text.size() + 3;
  // A text of 19 characters has length 22 and gets (23 - 22) / 4 + 1 = 1 tab; 4 characters give
  // length 7 and 5 tabs; from 21 characters on there are none.
  if (length < 24) line.append((23 - length) / 4 + 1, '\t');
  line += delay_slot ? ";#" : ";";
  append_values_text(line, disassembly_values(word));
  line += '\n';
  return line;
}

void trace_binary_record(uint32_t word, uint32_t addr, std::string& out) {
  put32(out, addr);
  put32(out, word);
  const DisValues values = disassembly_values(word);
  for (size_t i = 0; i < values.n; ++i) {
    const DisValue& v = values.v[i];
    // A double of 1.0 is written as 3ff00000, then 00000000.
    if (v.kind == DisValue::FPR_DOUBLE || v.kind == DisValue::FPR_LONG)
      put32(out, uint32_t(v.bits >> 32));
    put32(out, uint32_t(v.bits));
  }
}

const char* trace_menu_text() { return g.running ? "Stop &Trace Logger" : "Start &Trace Logger"; }

void trace_logger_command(
    const std::function<std::string(const char* default_name)>& choose_file) {
  if (!trace_core_allowed()) {
    ui().message("Error", kTraceCoreRefusal, MessageIcon::Error);
    return;
  }
  const bool running = run_state.emulation_running.load() != 0;
  const bool was_paused = run_state.emulation_paused.load() != 0;
  // The logger is used by the emulation thread: change it only while that
  // thread waits in its pause loop.
  auto parked = [&] {
    if (!running) return true;
    if (wait_until_parked(2000)) return true;
    ui().message("Error", "The emulation did not pause; the trace logger was left as it was",
                 MessageIcon::Error);
    return false;
  };
  if (running && !was_paused) pause_emulation(1);
  if (trace_running()) {
    if (parked()) trace_stop();
  } else {
    log_line(LogLevel::Normal, "Emulation Lock");
    const std::string path = choose_file(kTraceMenuFileName);
    std::string error;
    // Evaluated left to right: a cancelled dialog skips the wait, and trace_start runs only once
    // the thread is parked.
    if (!path.empty() && parked() && !trace_start(path, false, &error))
      ui().message("Error", error, MessageIcon::Error);
    log_line(LogLevel::Normal, "Emulation Unlock");
  }
  // Undoes only the pause made above; an emulation that was already paused stays paused.
  if (running && !was_paused) resume_emulation(1);
}
