// Breakpoints: functions called when the instruction at an address is about
// to run, or when an address is read or written. The script host binds them
// to Lua (syncbreak/registerexec, pcbreak, readbreak/registerread,
// writebreak/registerwrite); this layer knows nothing of Lua.
//
// Kinds
//   marker  the marker word 0x0000054F (a SYNC) is written over the target
//           word in RDRAM; the interpreter meets it, calls the functions
//           and runs the word it replaced. The word comes back when the
//           last registration at the address goes. Both RDRAM views
//           (0x80000000 and 0xA0000000) and TLB mappings of a word share
//           one entry. Interpreter cores only.
//   exec    looked up before every instruction run from KSEG0 RDRAM
//           (0x80000000-0x807FFFFF, multiples of 4), delay slots included;
//           one table slot per word. Interpreter cores only.
//   read,   the address's 64 KB page gets hook handlers in the memory
//   write   dispatch tables for all four access sizes (the previous ones
//           are kept, and so are handlers installed later, such as the
//           frame buffer watch's; they come back when the page's last entry
//           goes); an access at exactly the address calls the functions with
//           the address and the access size in bytes. Every core.
// Addresses are taken with bit 31 set (as scripts give them).
//
// Registrations
//   add_breakpoint returns a handle that names the registration until it is
//   removed; removing one never affects another. Each registration has an
//   owner (the script host passes its lua_State*), and
//   remove_breakpoints_of(owner) takes out all of one owner's (a script
//   stopping). The functions of an address are called in registration
//   order. A function may add and remove registrations, its own included,
//   and stop its script: a registration removed before its turn is not
//   called, one added during a pass waits for the next pass. A function
//   object is destroyed when its registration is removed, or, when that
//   happens during its own call, right after the call returns. Call
//   everything on the emulation thread (scripts run there), or while no
//   run exists.
//
// Break values (memory breakpoints)
//   During a read or write breakpoint's functions memory_break describes the
//   access. "break_value" may be read or written once per break
//   (break_value_get/break_value_set give false after that, and outside a
//   memory breakpoint); a value set replaces the value the access reads or
//   writes (its low `size` bytes). The break value persists between
//   breakpoints; at a write breakpoint it starts as the value being
//   written. "writebreak_value" is the value being written, with the width
//   of the access (writebreak_value_get/_set; false outside a write
//   breakpoint).
//
// Memory accesses made by the functions themselves (a script reading the
// watched address) reach memory directly and call no breakpoint; the
// access registers are the same after the functions as before them.
//
// Binding for the script host (the memory library)
//   syncbreak, registerexec -> BreakKind::marker   pcbreak -> BreakKind::exec
//   readbreak, registerread -> BreakKind::read     writebreak, registerwrite -> BreakKind::write
//   (addr, f) : check f is a function, keep a luaL_ref of it, then
//       BreakAdded r = add_breakpoint(kind, addr, L, [L, ref](uint32_t a, uint32_t size) {
//         push the ref'd function, a (and size for read/write), lua_pcall; on an error stop
//         the script (which calls remove_breakpoints_of(L)) });
//     and on r.error != none unref and raise break_error_text(kind, r.error).
//   (addr, f, remove) : BreakHandle h = find_breakpoint(kind, addr, L); none -> raise
//     break_error_text(kind, BreakError::not_found); else remove_breakpoint(h) and unref.
//   script stop : remove_breakpoints_of(L), then unref its references (keep handle -> ref
//     per state). Unref in these paths, never in the function object's destructor: that
//     may run after the state is closed.
//   getreg/setreg "break_value" -> break_value_get / break_value_set (false: raise
//     "break_value"); "writebreak_value" -> writebreak_value_get / writebreak_value_set
//     (false: outside a write breakpoint).
#pragma once
#include <cstdint>
#include <functional>

enum class BreakKind : uint8_t { marker, exec, read, write };

using BreakOwner = const void*;
using BreakHandle = uint64_t;  // 0 = none
// Called with the address and, for memory breakpoints, the access size in
// bytes (0 for marker and exec breakpoints).
using BreakFn = std::function<void(uint32_t addr, uint32_t size)>;

enum class BreakError : uint8_t {
  none,
  wrong_core,   // marker and exec breakpoints under the recompiler
  bad_address,  // exec: outside 0x80000000-0x807FFFFF or not a multiple of 4;
                // marker: not a multiple of 4 or not in RDRAM
  not_found,    // removal without a registration
};

struct BreakAdded {
  BreakHandle handle = 0;
  BreakError error = BreakError::none;
};

// Registers fn at addr (bit 31 is set here); owner must not be null.
BreakAdded add_breakpoint(BreakKind kind, uint32_t addr, BreakOwner owner, BreakFn fn);
// Removes one registration; false when the handle names none.
bool remove_breakpoint(BreakHandle handle);
// The first registration of owner at addr (the one a script's "remove"
// call takes out), or 0.
BreakHandle find_breakpoint(BreakKind kind, uint32_t addr, BreakOwner owner);
// Removes every registration of owner (markers restored, pages unhooked).
void remove_breakpoints_of(BreakOwner owner);
// Removes everything (a run's end, tests).
void remove_all_breakpoints();
// Registrations of a kind (all addresses).
size_t breakpoint_count(BreakKind kind);

// The error texts of the script functions: the core refusal (formatted with
// an empty text), the range texts and the "not found" texts.
extern const char* const kBreakCoreRefusal;  // contains one "%s"
const char* break_error_text(BreakKind kind, BreakError error);

// ---- Break values ----------------------------------------------------------
struct MemoryBreak {
  bool permission = false;  // break_value may still be read or written
  bool replace = false;     // break_value was set: it replaces the access's value
  uint64_t value = 0;       // break_value (persists)
  uint32_t size = 0;        // access size in bytes inside a memory breakpoint, else 0
  bool writing = false;     // inside a write breakpoint
  uint64_t write_value = 0; // the value being written (low `size` bytes)
};
extern MemoryBreak memory_break;
bool break_value_get(uint64_t* value);
bool break_value_set(uint64_t value);
bool writebreak_value_get(uint64_t* value, uint32_t* size);
bool writebreak_value_set(uint64_t value);

// ---- For the cores and the trace logger ------------------------------------
constexpr uint32_t kMarkerWord = 0x0000054F;
// A run's memory is new: the markers are written again (the hooked pages
// keep their hooks over the new map through kept_page_handlers).
void breakpoints_new_run();
// The cached interpreter runs from a block that still exists (it may be
// asked to decode pages again).
bool cached_block_live();
// The word a marker breakpoint replaced at the fetch address, if any.
bool marker_original_word(uint32_t fetch_addr, uint32_t* word);
