// The trace logger: every instruction an interpreter core is about to run,
// with the values it works with (read before it runs), appended to a file
// as a text line or a binary record. Output is buffered (64 KB) and written
// in blocks.
//
// Text line, for the word w at address a:
//   "aaaaaaaa: wwwwwwww mnemonic operands<tabs>;[#]values\n"
// where the tabs pad the mnemonic and operands (plus 3) toward 24 columns,
// "#" marks a delay slot and the values are those of disassembly_values()
// separated by "," (core/r4300/disassemble.h), e.g.
//   "80000400: 27bdfff0 addiu sp, sp, +fff0\t;sp=80001000\n".
// Binary record, little-endian 32-bit words: the address, the instruction
// word, then one word per value of disassembly_values() in the same order
// (a general register's low 32 bits, an address, a single or word FPU
// register's bits), where a double or long FPU register takes two words,
// its high then its low half. A reader knows the record's length from the
// instruction word's operand class.
//
// Only the interpreter cores trace. Start and stop on the emulation thread
// (scripts) or while it is parked in its pause loop (the main window's
// command below does that itself). The logger ends with the run.
//
// Binding for the script host: memory.trace(file [, append]) with no
// argument, nil or false -> trace_stop(); else trace_start(name, append is
// neither nil nor false), name = the string, trace_number_file_name(n) for
// a number, kTraceScriptFileName for anything else. memory.tracemode(b) ->
// trace_set_binary(b is neither nil nor false).
#pragma once
#include <cstdint>
#include <functional>
#include <string>

// Message of the main-window command under the recompiler.
extern const char* const kTraceCoreRefusal;
// Default file names: the main window's save dialog and scripts whose
// file argument is neither a string nor a number.
extern const char* const kTraceMenuFileName;    // "trace.log"
extern const char* const kTraceScriptFileName;  // "tracelog.txt"

// False under the recompiler (the selected core or a running recompiler).
bool trace_core_allowed();

// Starts the logger on `path`, replacing the file or (append) adding to its
// end; a running logger is stopped first. False with a message in `error`
// when the core cannot trace (kTraceCoreRefusal) or the file cannot be
// opened (the logger then does not run).
bool trace_start(const std::string& path, bool append, std::string* error = nullptr);
// Writes what is buffered, closes the file. Nothing when not running.
void trace_stop();
bool trace_running();
// A write into the file failed since the last start (the logger stopped then).
bool trace_write_failed();
// Text lines (false) or binary records (true) from the next instruction on.
void trace_set_binary(bool binary);
bool trace_binary();

// The script's file argument as a name: a number as "%.14g" text.
std::string trace_number_file_name(double number);

// Main-window command "Start &Trace Logger...", on the window thread: under
// the recompiler shows kTraceCoreRefusal in an "Error" box; while the
// logger runs, stops it; otherwise pauses the emulation ("Emulation Lock"
// in the log), asks `choose_file` for a file (given kTraceMenuFileName; an
// empty answer cancels), starts the logger on it replacing the file, and
// resumes the emulation when it was running ("Emulation Unlock"). The work
// on the logger waits until the emulation thread is parked.
void trace_logger_command(const std::function<std::string(const char* default_name)>& choose_file);
// The menu item's text: "Stop &Trace Logger" while running, else
// "Start &Trace Logger".
const char* trace_menu_text();

// Formats one instruction as the logger does (for the logger and tests).
std::string trace_text_line(uint32_t word, uint32_t addr, bool delay_slot);
void trace_binary_record(uint32_t word, uint32_t addr, std::string& out);
