// Breakpoint registrations, the marker words, the execution slots and the
// memory hook handlers.
#include "LuaExtension/breakpoints.h"

#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/emu/run_state.h"
#include "core/r4300/cached_interp.h"
#include "core/r4300/cached_ops.h"
#include "core/r4300/pure_interp.h"
#include "core/r4300/state.h"
#include "memory/memory.h"
#include "recompiler/blocks.h"
#include "recompiler/decoder.h"

// Filled by the read and write hooks around the functions they call, and consulted by the break
// value accessors. One instance is enough because memory breakpoint functions never nest.
MemoryBreak memory_break;

const char* const kBreakCoreRefusal =
    "this function%s works only in (pure) interpreter core(Menu->Option->Settings->General->CPU "
    "Core->Interpreter or Pure Interpreter)";

namespace {

// Held by shared pointer from by_handle, from its entry list and from any pass that is calling it,
// so a function that removes its own registration is not destroyed while it runs.
struct Registration {
  BreakHandle handle;
  BreakKind kind;
  uint32_t key;  // marker: RDRAM offset; exec: slot; memory: address
  BreakOwner owner;
  BreakFn fn;
  // Cleared on removal, which is how a pass working from its copied list knows to skip it.
  bool alive = true;
};
using RegPtr = std::shared_ptr<Registration>;

constexpr uint32_t kExecSlots = 2097152;  // one per word of 8 MB

// Two indexes that must change together: by_handle serves removal by handle or owner, entries (by
// kind, then key) serves the lookup at a hit. A list is erased once it empties, because breaks_at
// takes the mere presence of a key as a breakpoint.
struct Tables {
  BreakHandle next_handle = 1;
  std::map<BreakHandle, RegPtr> by_handle;  // ordered: registration order
  std::map<uint32_t, std::vector<RegPtr>> entries[4];
  std::map<uint32_t, uint32_t> marker_words;  // RDRAM offset -> the word it replaced
  std::vector<uint8_t> exec_used;             // per slot, allocated on first use
  size_t exec_count = 0;
  struct PageHook {
    // Counts watched addresses on the page, not registrations: it changes when an address gets its
    // first function or loses its last.
    uint32_t refs = 0;
    MemHandler saved[4];
  };
  std::unordered_map<uint32_t, PageHook> pages[2];  // read, write; by address >> 16
};
Tables& t() {
  static Tables tables;
  return tables;
}

std::vector<RegPtr>& entry_list(BreakKind k, uint32_t key) {
  return t().entries[int(k)][key];
}

// Calls the functions registered under key, in order; registrations
// removed during the pass are skipped, those added wait for the next.
void call_functions(BreakKind kind, uint32_t key, uint32_t addr, uint32_t size) {
  auto& map = t().entries[int(kind)];
  // Uses find, since operator[] would leave an empty list behind for an address nobody registered.
  const auto it = map.find(key);
  if (it == map.end()) return;
  const std::vector<RegPtr> pass = it->second;  // keeps each function alive over its call
  for (const RegPtr& r : pass)
    if (r->alive && r->fn) r->fn(addr, size);
}

// ---- Markers ---------------------------------------------------------------
// RDRAM offset behind a fetch address: KSEG0/KSEG1 directly, other
// segments through the TLB's read lookup.
bool rdram_offset_of(uint32_t fetch_addr, uint32_t* offset) {
  uint32_t phys;
  if (fetch_addr >= 0x80000000 && fetch_addr < 0xC0000000) {
    // 0x80001234 and 0xA0001234 both give 0x1234, so the two views share one marker.
    phys = fetch_addr & 0x1FFFFFFF;
  } else {
    const uint32_t e = tlb_lut_r ? tlb_lut_r[fetch_addr >> 12] : 0;
    if (!e) return false;
    // The entry supplies the page and the address its low 12 bits: entry 0x80005000 with address
    // 0x00400124 gives 0x5124.
    phys = ((e & 0xFFFFF000) | (fetch_addr & 0xFFF)) & 0x1FFFFFFF;
  }
  if (phys >= kRdramSize) return false;
  *offset = phys & ~3u;
  return true;
}

// The cached interpreter decodes the word again before it runs there.
void code_word_changed(uint32_t offset) {
  // Callers have the new word in RDRAM before they come here, so decoding again picks it up.
  note_code_store(0x80000000 | offset);
  if (cached_block_live()) cached::after_store();
}

// Savestates hold the program's words; a load puts the markers back over
// what it loaded (a state saved with a marker in it keeps the word known).
void program_words(uint32_t* copy) {
  // Offsets are in bytes, hence the shift to a word index. A word the program has stored over a
  // marker no longer matches and stays in the copy as it is.
  for (const auto& [offset, word] : t().marker_words)
    if (copy[offset >> 2] == kMarkerWord) copy[offset >> 2] = word;
}
void markers_after_load() {
  for (auto& [offset, word] : t().marker_words) {
    // A loaded word becomes the one to restore later. If the load brought in the marker itself,
    // the word remembered earlier is kept, since the marker does not tell what it covers.
    if (rdram[offset >> 2] != kMarkerWord) word = rdram[offset >> 2];
    rdram[offset >> 2] = kMarkerWord;
    code_word_changed(offset);
  }
}
void savestate_hooks() {
  const bool any = !t().marker_words.empty();
  rdram_program_words = any ? program_words : nullptr;
  rdram_markers_after_load = any ? markers_after_load : nullptr;
}

void write_marker(uint32_t offset) {
  // Remembered before the overwrite; in the other order the marker would be recorded as the
  // program's instruction.
  t().marker_words[offset] = rdram[offset >> 2];
  rdram[offset >> 2] = kMarkerWord;
  code_word_changed(offset);
  savestate_hooks();
}

// Puts the remembered word back, unless the program has written that word
// since (its new code stays).
void restore_marker(uint32_t offset) {
  auto& words = t().marker_words;
  const auto it = words.find(offset);
  if (it == words.end()) return;
  if (rdram[offset >> 2] == kMarkerWord) rdram[offset >> 2] = it->second;
  words.erase(it);
  code_word_changed(offset);
  savestate_hooks();
}

// The pure interpreter met the marker at its fetch address: the functions,
// then the instruction the marker replaced, as if it had been fetched.
void pure_marker_hit() {
  const uint32_t a = r4300.interp_addr;
  uint32_t offset, original;
  // The replaced word is fetched before the functions run, because one of them may remove this
  // marker and the remembered word with it.
  if (!rdram_offset_of(a, &offset) || !marker_original_word(a, &original)) {
    r4300.interp_addr += 4;  // a marker word nobody registered: a plain SYNC
    return;
  }
  call_functions(BreakKind::marker, offset, a, 0);
  // The program's own word is this same SYNC, so there is nothing to substitute and execution just
  // steps over it.
  if (original == kMarkerWord) {
    r4300.interp_addr += 4;
    return;
  }
  r4300.op = original;
  decode_fetched(original, a);
  pure_op(pure_instr_id(original))();
}

// The same in the cached interpreter: the instruction the marker replaced
// is decoded into the marker's record, runs there, and the marker's record
// is put back (unless the word is no longer the marker: the page is then
// decoded again).
void cached_marker_hit() {
  InstrRecord* const rec = r4300.PC;
  const uint32_t a = rec->addr;
  uint32_t offset, original;
  if (!rdram_offset_of(a, &offset) || !marker_original_word(a, &original)) {
    ++r4300.PC;
    return;
  }
  call_functions(BreakKind::marker, offset, a, 0);
  if (original == kMarkerWord) {
    ++r4300.PC;
    return;
  }
  // Copied before decoding, which overwrites this very record through cur_record.
  const InstrRecord marker_record = *rec;
  // Decoding reads this pair instead of RDRAM, where the marker may still stand. The second word
  // is the one that follows in memory, needed when the replaced instruction has a delay slot.
  const uint32_t words[2] = {original, rdram[(offset >> 2) + 1]};
  cur_block = current_block;
  cur_record = rec;
  cur_word = original;
  cur_word_ptr = words;
  delay_slot_is_nop = words[1] == 0;
  decode_current();
  rec->op();
  // Tested last, since the functions or the instruction itself may have removed the marker or
  // stored over it.
  if (rdram[offset >> 2] == kMarkerWord)
    *rec = marker_record;
  else
    code_word_changed(offset);
}

// ---- Execution slots ---------------------------------------------------------
// Instructions run from KSEG0 RDRAM only, on both interpreters (delay
// slots included).
void exec_hit(uint32_t addr) {
  if (addr < 0x80000000 || addr >= 0x80000000 + kRdramSize) return;
  // 0x80000010 >> 2 is 0x20000004, which modulo 2097152 gives slot 4. key_of uses the same
  // formula, and the two must stay equal.
  const uint32_t slot = (addr >> 2) % kExecSlots;
  // This byte spares a map lookup for instructions without a breakpoint. The vector is filled
  // before arm_exec installs this hook, so the index is in range.
  if (!t().exec_used[slot]) return;
  call_functions(BreakKind::exec, slot, addr, 0);
}

void arm_exec(bool on) {
  pure_exec_breakpoint_hook = on ? exec_hit : nullptr;
  cached_exec_breakpoint_hook = on ? exec_hit : nullptr;
}

// ---- Memory hooks ------------------------------------------------------------
inline int size_index(uint32_t size) { return size == 1 ? 0 : size == 2 ? 1 : size == 4 ? 2 : 3; }
// Size 8 has its own case because shifting a 64-bit value by 64 is undefined; size 2 gives 0xFFFF.
inline uint64_t size_mask(uint32_t size) { return size == 8 ? ~0ull : (1ull << (size * 8)) - 1; }

// While above zero, breaks_at answers false, so accesses made by a breakpoint function go to the
// previous handlers and cannot recurse.
int g_break_depth = 0;  // memory-breakpoint functions running

// The access registers, saved over the functions (which may access memory).
struct AccessRegisters {
  // The initialisers copy the globals, so declaring an object is the save.
  uint32_t address_ = address;
  uint64_t* rdword_ = rdword;
  uint8_t wbyte_ = wbyte;
  uint16_t whword_ = whword;
  uint32_t wword_ = wword;
  uint64_t wdword_ = wdword;
  void restore() const {
    address = address_, rdword = rdword_, wbyte = wbyte_, whword = whword_, wword = wword_,
    wdword = wdword_;
  }
};

uint64_t write_register(uint32_t size) {
  switch (size) {
    case 1: return wbyte;
    case 2: return whword;
    case 4: return wword;
    default: return wdword;
  }
}
void set_write_register(uint32_t size, uint64_t v) {
  switch (size) {
    case 1: wbyte = uint8_t(v); break;
    case 2: whword = uint16_t(v); break;
    case 4: wword = uint32_t(v); break;
    default: wdword = v; break;
  }
}

// Whether an access at x calls functions (none while functions run).
bool breaks_at(BreakKind kind, uint32_t x) {
  if (g_break_depth) return false;
  const auto& map = t().entries[int(kind)];
  // Only the exact address matches: a 4-byte access at 0x80001000 does not trigger a breakpoint at
  // 0x80001002.
  return map.find(x) != map.end();
}

void run_memory_functions(BreakKind kind, uint32_t x, uint32_t size) {
  const AccessRegisters saved;
  memory_break.permission = true;
  memory_break.replace = false;
  memory_break.size = size;
  ++g_break_depth;
  call_functions(kind, x, x, size);
  --g_break_depth;
  // The previous handler runs after this and works from these registers, so a script's own
  // accesses must not leave their address or data in them.
  saved.restore();
  memory_break.permission = false;
  memory_break.size = 0;
}

template <uint32_t Size>
void read_hook() {
  const uint32_t x = address;
  // Copied before the functions run, because they may remove the page's last breakpoint and with
  // it the PageHook that holds the handler.
  const MemHandler previous = t().pages[0].at(x >> 16).saved[size_index(Size)];
  if (!breaks_at(BreakKind::read, x)) {
    previous();
    return;
  }
  run_memory_functions(BreakKind::read, x, Size);
  previous();
  // The previous handler has already delivered its result, so the replacement goes over it. With
  // Size 2, a value of 0x12345 becomes 0x2345.
  if (memory_break.replace) *rdword = memory_break.value & size_mask(Size);
  memory_break.replace = false;
}

template <uint32_t Size>
void write_hook() {
  const uint32_t x = address;
  const MemHandler previous = t().pages[1].at(x >> 16).saved[size_index(Size)];
  if (!breaks_at(BreakKind::write, x)) {
    previous();
    return;
  }
  memory_break.writing = true;
  memory_break.write_value = write_register(Size);
  memory_break.value = memory_break.write_value;
  run_memory_functions(BreakKind::write, x, Size);
  // A set break_value wins over writebreak_value. If neither was set, write_value still holds the
  // original and the write goes through unchanged.
  const uint64_t v = memory_break.replace ? memory_break.value : memory_break.write_value;
  // Must follow run_memory_functions, whose restore of the registers would undo it, and precede
  // previous(), which does the store.
  set_write_register(Size, v & size_mask(Size));
  memory_break.writing = false;
  memory_break.replace = false;
  previous();
}

constexpr MemHandler kReadHooks[4] = {read_hook<1>, read_hook<2>, read_hook<4>, read_hook<8>};
constexpr MemHandler kWriteHooks[4] = {write_hook<1>, write_hook<2>, write_hook<4>, write_hook<8>};

// The arrays hold the addresses of the table pointers, so each call follows the pointer's current
// value. Their order (1, 2, 4, 8 bytes) matches size_index and the hook arrays.
MemHandler* table_of(bool write, int i) {
  static MemHandler** const reads[4] = {&readmemb, &readmemh, &readmem, &readmemd};
  static MemHandler** const writes[4] = {&writememb, &writememh, &writemem, &writememd};
  return write ? *writes[i] : *reads[i];
}

// The result points into the page's map entry and is valid until unhook_page erases it.
MemHandler* kept_handlers(bool write, uint32_t index) {
  auto& pages = t().pages[write];
  const auto it = pages.find(index);
  return it == pages.end() ? nullptr : it->second.saved;
}

void hook_page(bool write, uint32_t page) {
  auto& pages = t().pages[write];
  const auto it = pages.find(page);
  if (it != pages.end()) {
    ++it->second.refs;
    return;
  }
  Tables::PageHook& ph = pages[page];
  ph.refs = 1;
  for (int i = 0; i < 4; ++i) {
    MemHandler* table = table_of(write, i);
    // Saved before the slot is replaced; otherwise the hook would find itself as its previous
    // handler and call itself without end.
    ph.saved[i] = table[page];
    table[page] = write ? kWriteHooks[i] : kReadHooks[i];
  }
  kept_page_handlers = kept_handlers;
  fast_rdram_test = 0;  // direct RDRAM accesses would pass the hooks by
}

void unhook_page(bool write, uint32_t page) {
  auto& pages = t().pages[write];
  const auto it = pages.find(page);
  // The decrement is part of the test: handlers are put back only when the last watched address on
  // the page goes.
  if (it == pages.end() || --it->second.refs) return;
  for (int i = 0; i < 4; ++i) table_of(write, i)[page] = it->second.saved[i];
  pages.erase(it);
  if (t().pages[0].empty() && t().pages[1].empty()) kept_page_handlers = nullptr;
}

// A key is returned even for a bad address, so callers must test error before using it.
uint32_t key_of(BreakKind kind, uint32_t addr, BreakError* error) {
  *error = BreakError::none;
  switch (kind) {
    case BreakKind::marker: {
      uint32_t offset;
      if ((addr & 3) || addr >= 0xC0000000 || !rdram_offset_of(addr, &offset))
        *error = BreakError::bad_address;
      // Dropping the segment bits gives the same offset as rdram_offset_of for the addresses
      // accepted above.
      return addr & 0x1FFFFFFC;
    }
    case BreakKind::exec:
      // No lower bound is needed because both callers set bit 31 first.
      if ((addr & 3) || addr >= 0x80000000 + kRdramSize) *error = BreakError::bad_address;
      return (addr >> 2) % kExecSlots;
    default: return addr;
  }
}

}  // namespace

BreakAdded add_breakpoint(BreakKind kind, uint32_t addr, BreakOwner owner, BreakFn fn) {
  addr |= 0x80000000;
  BreakAdded out;
  // The refusals come before any table is touched, so a failed call leaves no trace.
  if ((kind == BreakKind::marker || kind == BreakKind::exec) && !interpreter_core_in_use()) {
    out.error = BreakError::wrong_core;
    return out;
  }
  const uint32_t key = key_of(kind, addr, &out.error);
  if (out.error != BreakError::none) return out;

  Tables& tb = t();
  std::vector<RegPtr>& list = entry_list(kind, key);
  // Only the first function at a key writes the marker, sets the slot or hooks the page; later
  // ones just join the list.
  const bool first = list.empty();
  auto r = std::make_shared<Registration>(
      Registration{tb.next_handle++, kind, key, owner, std::move(fn)});
  if (first) {
    switch (kind) {
      case BreakKind::marker: write_marker(key); break;
      case BreakKind::exec:
        if (tb.exec_used.empty()) tb.exec_used.assign(kExecSlots, 0);
        tb.exec_used[key] = 1;
        break;
      case BreakKind::read: hook_page(false, key >> 16); break;
      case BreakKind::write: hook_page(true, key >> 16); break;
    }
  }
  if (kind == BreakKind::marker) {
    pure_sync_breakpoint_hook = pure_marker_hit;
    cached_sync_breakpoint_hook = cached_marker_hit;
  }
  // Comes after exec_used is allocated, since exec_hit indexes it without checking.
  if (kind == BreakKind::exec && tb.exec_count++ == 0) arm_exec(true);
  list.push_back(r);
  tb.by_handle[r->handle] = r;
  out.handle = r->handle;
  return out;
}

bool remove_breakpoint(BreakHandle handle) {
  Tables& tb = t();
  const auto it = tb.by_handle.find(handle);
  if (it == tb.by_handle.end()) return false;
  // This copy keeps the registration alive past both erasures below, where its kind and key are
  // still needed.
  const RegPtr r = it->second;
  tb.by_handle.erase(it);
  r->alive = false;
  auto& map = tb.entries[int(r->kind)];
  const auto e = map.find(r->key);
  std::vector<RegPtr>& list = e->second;
  std::erase(list, r);
  // exec_count counts registrations, not addresses, so it drops before the early return for lists
  // that still have functions.
  if (r->kind == BreakKind::exec && --tb.exec_count == 0) arm_exec(false);
  if (!list.empty()) return true;
  map.erase(e);
  switch (r->kind) {
    case BreakKind::marker: restore_marker(r->key); break;
    case BreakKind::exec: tb.exec_used[r->key] = 0; break;
    case BreakKind::read: unhook_page(false, r->key >> 16); break;
    case BreakKind::write: unhook_page(true, r->key >> 16); break;
  }
  return true;
}

BreakHandle find_breakpoint(BreakKind kind, uint32_t addr, BreakOwner owner) {
  addr |= 0x80000000;
  BreakError error;
  const uint32_t key = key_of(kind, addr, &error);
  if (error != BreakError::none) return 0;
  const auto& map = t().entries[int(kind)];
  const auto e = map.find(key);
  if (e == map.end()) return 0;
  for (const RegPtr& r : e->second)
    if (r->owner == owner) return r->handle;
  return 0;
}

void remove_breakpoints_of(BreakOwner owner) {
  // Handles are collected first because remove_breakpoint erases from by_handle, which would
  // invalidate the iterator of a loop over it.
  std::vector<BreakHandle> handles;
  for (const auto& [h, r] : t().by_handle)
    if (r->owner == owner) handles.push_back(h);
  for (BreakHandle h : handles) remove_breakpoint(h);
}

void remove_all_breakpoints() {
  std::vector<BreakHandle> handles;
  for (const auto& [h, r] : t().by_handle) handles.push_back(h);
  for (BreakHandle h : handles) remove_breakpoint(h);
}

size_t breakpoint_count(BreakKind kind) {
  size_t n = 0;
  // Two functions at one address count as two.
  for (const auto& [key, list] : t().entries[int(kind)]) n += list.size();
  return n;
}

const char* break_error_text(BreakKind kind, BreakError error) {
  switch (error) {
    case BreakError::none: return "";
    case BreakError::wrong_core:
      return "this function works only in (pure) interpreter core(Menu->Option->Settings->"
             "General->CPU Core->Interpreter or Pure Interpreter)";
    case BreakError::bad_address:
      return kind == BreakKind::exec
                 ? "SetPCBreak: 0x80000000 <= addr && addr < 0x80800000 && addr%4 == 0"
                 : "SetSyncBreak: the address must be a multiple of 4 in RDRAM "
                   "(0x80000000-0x807FFFFF or 0xA0000000-0xA07FFFFF)";
    case BreakError::not_found:
      switch (kind) {
        case BreakKind::marker: return "SetSyncBreak: not found registry function";
        case BreakKind::exec: return "SetPCBreak: not found registry function";
        default: return "SetMemoryBreak: not found registry function";
      }
  }
  return "";
}

void breakpoints_new_run() {
  // write_marker assigns to keys already present, so the map can be walked meanwhile; each
  // remembered word is replaced by the one in the new memory.
  for (const auto& [offset, word] : t().marker_words) write_marker(offset);
}

bool cached_block_live() { return !pure_interpreter && cached::on_block(); }

bool marker_original_word(uint32_t fetch_addr, uint32_t* word) {
  uint32_t offset;
  if (!rdram_offset_of(fetch_addr, &offset)) return false;
  const auto& words = t().marker_words;
  const auto it = words.find(offset);
  if (it == words.end()) return false;
  *word = it->second;
  return true;
}

bool break_value_get(uint64_t* value) {
  if (!memory_break.permission) return false;
  // Reading uses up the permission too, so a get followed by a set in the same break fails at the
  // set.
  memory_break.permission = false;
  *value = memory_break.value;
  return true;
}

bool break_value_set(uint64_t value) {
  if (!memory_break.permission) return false;
  memory_break.permission = false;
  memory_break.value = value;
  // The value is kept at full width here; the hook cuts it to the access size when it applies it.
  memory_break.replace = true;
  return true;
}

bool writebreak_value_get(uint64_t* value, uint32_t* size) {
  if (!memory_break.writing || !memory_break.size) return false;
  *value = memory_break.write_value;
  *size = memory_break.size;
  return true;
}

bool writebreak_value_set(uint64_t value) {
  if (!memory_break.writing || !memory_break.size) return false;
  // A 1-byte write given 0x1FF keeps 0xFF. Permission is not involved, so unlike break_value this
  // can be set repeatedly in one break.
  memory_break.write_value = value & size_mask(memory_break.size);
  return true;
}
