#include "recompiler/x86/regcache.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "core/r4300/state.h"
#include "recompiler/decoder.h"

namespace x86 {

namespace {

uint32_t* content[8];
InstrRecord* last_use[8];
InstrRecord* free_since[8];
bool dirty[8];
int partner[8];
uint32_t* r0_word;

constexpr Reg kOrder[] = {EAX, ECX, EDX, EBX, EBP, ESI, EDI};

bool in_use(int r) { return last_use[r] != nullptr; }

// Ranges run over one block's records: anything else is a caller's fault
// that would write over unrelated memory. A range may start two records
// ahead (empty): after a delay slot generated inside its branch the decoder
// is back on the branch.
void check_range(const InstrRecord* from) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(from), b = reinterpret_cast<uintptr_t>(cur_record);
  const bool fine = a > b ? a - b <= 2 * sizeof(InstrRecord) : b - a <= kBlockRecords * sizeof(InstrRecord);
  if (!fine) {
    std::fprintf(stderr, "register cache: records of two blocks in one range (%p, %p)\n", from, (const void*)cur_record);
    std::abort();
  }
}

const void* interpreter_entry = nullptr;

// Records after the register's last use, up to the current one, need it
// holding `value` when entered (null: nothing). A dirty 32-bit value there
// stands for the whole register only on the path that wrote it: entered
// from elsewhere, the register in memory may be a 64-bit value, which its
// write-back (sign-extended) would spoil. Such records are entered by
// running the interpreter up to a record that needs no such register.
void mark(int r, uint32_t* value) {
  check_range(last_use[r]);
  const bool path_bound = value && dirty[r] && partner[r] < 0;
  for (InstrRecord* rec = last_use[r] + 1; rec <= cur_record; ++rec) {
    rec->entry_registers[r] = value;
    if (path_bound) rec->has_wrapper = kEnterByInterpreter;
  }
}

// A free register: nothing required from free_since up to the current record.
void clear_free(int r) {
  check_range(free_since[r]);
  for (InstrRecord* rec = free_since[r]; rec <= cur_record; ++rec) rec->entry_registers[r] = nullptr;
  free_since[r] = cur_record + 1;
}

void set_free(int r) {
  last_use[r] = nullptr;
  free_since[r] = cur_record + 1;
  content[r] = nullptr;
  dirty[r] = false;
  partner[r] = -1;
}

void read_hit(int r) {
  mark(r, content[r]);
  last_use[r] = cur_record;
  if (partner[r] >= 0) {
    mark(partner[r], content[partner[r]]);
    last_use[partner[r]] = cur_record;
  }
}

// Drops the partner of `r` (its records up to now require `value_rule`).
void drop_partner(int r, bool keep_content) {
  const int p = partner[r];
  if (p < 0) return;
  mark(p, keep_content ? content[p] : nullptr);
  set_free(p);
  partner[r] = -1;
}

// Frees a register for a new occupant: written back when in use.
void take(Reg r) {
  if (in_use(r)) rc_flush(r);
  else clear_free(r);
}

Reg victim() {
  const Reg v = least_recent();
  take(v);
  return v;
}

void load(Reg r, uint32_t* word) {
  if (word == r0_word || word == r0_word + 1) alu_reg_reg(XOR, r, r);
  else if (word) mov_reg_m32(r, abs32(word));
}

int holder(uint32_t* word) {
  if (!word) return -1;
  for (Reg r : kOrder)
    if (in_use(r) && content[r] == word) return r;
  return -1;
}

void link(Reg low, Reg high, uint32_t* word) {
  partner[low] = high;
  partner[high] = low;
  content[high] = word + 1;
}

// The high half of a GPR held dirty as 32 bits: its sign extension.
void sign_extend_into(Reg high, Reg low) {
  mov_reg_reg(high, low);
  shift_reg_imm8(SAR, high, 31);
}

Reg pair(uint32_t* word, bool want_high) {
  const int l = holder(word);
  if (l >= 0 && partner[l] < 0) {
    const Reg low = rc_allocate(word);
    const bool was_dirty = dirty[low];
    const Reg high = was_dirty ? rc_allocate(nullptr) : rc_allocate(word + 1);
    link(low, high, word);
    if (was_dirty) {
      dirty[high] = true;
      sign_extend_into(high, low);
    }
    return want_high ? high : low;
  }
  const Reg low = rc_allocate(word);
  const Reg high = rc_allocate(word + 1);
  link(low, high, word);
  return want_high ? high : low;
}

Reg pair_for_write(uint32_t* word, bool want_high) {
  const int l = holder(word);
  if (l >= 0 && partner[l] >= 0) {
    const int h = partner[l];
    mark(l, nullptr);
    mark(h, nullptr);
    last_use[l] = last_use[h] = cur_record;
    dirty[l] = dirty[h] = true;
    return Reg(want_high ? h : l);
  }
  const bool widen = l >= 0;  // held as 32 bits: keep its sign extension
  const Reg low = rc_allocate_for_write(word);
  const Reg high = least_recent_except(low);
  take(high);
  last_use[high] = cur_record;
  link(low, high, word);
  dirty[high] = true;
  if (widen) sign_extend_into(high, low);
  return want_high ? high : low;
}

}  // namespace

// Debug builds check the cache's invariants whenever an operation returns.
struct DebugCheck {
#ifndef NDEBUG
  ~DebugCheck() {
    if (const char* fault = rc_check_invariants()) {
      std::fprintf(stderr, "register cache: %s\n", fault);
      std::abort();
    }
  }
#endif
};

void rc_reset(InstrRecord* start) {
  for (int r = 0; r < 8; ++r) {
    set_free(r);
    free_since[r] = start;
  }
  r0_word = reinterpret_cast<uint32_t*>(&r4300.gpr[0]);
}

Reg least_recent_except(Reg except) {
  Reg best = EAX;
  bool found = false;
  for (Reg r : kOrder) {
    if (r == except) continue;
    if (!found || reinterpret_cast<uintptr_t>(last_use[r]) < reinterpret_cast<uintptr_t>(last_use[best])) {
      best = r;
      found = true;
    }
  }
  return best;
}

Reg least_recent() { return least_recent_except(ESP); }

Reg rc_allocate(uint32_t* word) {
  [[maybe_unused]] const DebugCheck check;
  const int h = holder(word);
  if (h >= 0) {
    read_hit(h);
    return Reg(h);
  }
  const Reg v = victim();
  last_use[v] = cur_record;
  content[v] = word;
  dirty[v] = false;
  partner[v] = -1;
  load(v, word);
  return v;
}

Reg rc_allocate_for_write(uint32_t* word) {
  [[maybe_unused]] const DebugCheck check;
  const int h = holder(word);
  if (h >= 0) {
    mark(h, nullptr);
    last_use[h] = cur_record;
    dirty[h] = true;
    drop_partner(h, false);
    return Reg(h);
  }
  const Reg v = victim();
  last_use[v] = cur_record;
  content[v] = word;
  dirty[v] = true;
  partner[v] = -1;
  return v;
}

Reg rc_allocate_pair_low(uint32_t* word) {
  [[maybe_unused]] const DebugCheck check;
  return pair(word, false);
}
Reg rc_allocate_pair_high(uint32_t* word) {
  [[maybe_unused]] const DebugCheck check;
  return pair(word, true);
}
Reg rc_allocate_pair_low_for_write(uint32_t* word) {
  [[maybe_unused]] const DebugCheck check;
  return pair_for_write(word, false);
}
Reg rc_allocate_pair_high_for_write(uint32_t* word) {
  [[maybe_unused]] const DebugCheck check;
  return pair_for_write(word, true);
}

Reg rc_allocate_fixed(Reg reg, uint32_t* word) {
  [[maybe_unused]] const DebugCheck check;
  if (word && in_use(reg) && content[reg] == word) {
    read_hit(reg);
    return reg;
  }
  take(reg);
  const int i = holder(word);
  if (i >= 0) {
    read_hit(i);
    mov_reg_reg(reg, Reg(i));
    last_use[reg] = cur_record;
    content[reg] = content[i];
    dirty[reg] = dirty[i];
    partner[reg] = partner[i];
    if (partner[i] >= 0) partner[partner[i]] = reg;
    partner[i] = -1;
    set_free(i);
    return reg;
  }
  last_use[reg] = cur_record;
  content[reg] = word;
  dirty[reg] = false;
  partner[reg] = -1;
  load(reg, word);
  return reg;
}

Reg rc_allocate_fixed_for_write(Reg reg, uint32_t* word) {
  [[maybe_unused]] const DebugCheck check;
  if (word && in_use(reg) && content[reg] == word) {
    read_hit(reg);
    drop_partner(reg, true);
    dirty[reg] = true;
    return reg;
  }
  take(reg);
  const int i = holder(word);
  if (i >= 0) {
    drop_partner(i, false);
    mark(i, nullptr);
    set_free(i);
  }
  last_use[reg] = cur_record;
  content[reg] = word;
  dirty[reg] = true;
  partner[reg] = -1;
  return reg;
}

void rc_force_32(Reg reg) {
  [[maybe_unused]] const DebugCheck check;
  const int p = partner[reg];
  if (p < 0) return;
  mark(reg, dirty[reg] ? content[reg] : nullptr);
  mark(p, dirty[p] ? content[p] : nullptr);
  if (dirty[reg] || dirty[p]) {
    mov_m32_reg(abs32(content[reg]), reg);
    mov_m32_reg(abs32(content[p]), Reg(p));
    dirty[reg] = false;
  }
  // Used by the current record from here on: later marks start after it.
  last_use[reg] = cur_record;
  set_free(p);
  partner[reg] = -1;
}

void rc_set_state(Reg reg, uint32_t* word, bool is_dirty) {
  last_use[reg] = cur_record;
  content[reg] = word;
  partner[reg] = -1;
  dirty[reg] = is_dirty;
}

void rc_set_pair_state(Reg low, Reg high, uint32_t* word, bool is_dirty) {
  last_use[low] = last_use[high] = cur_record;
  content[low] = word;
  link(low, high, word);
  dirty[low] = dirty[high] = is_dirty;
}

void rc_flush(Reg reg) {
  [[maybe_unused]] const DebugCheck check;
  const int p = partner[reg];
  if (p >= 0 && content[reg] != content[p] - 1) {  // the high half: flush through the low one
    rc_flush(Reg(p));
    return;
  }
  if (!in_use(reg)) {
    clear_free(reg);
    return;
  }
  mark(reg, dirty[reg] ? content[reg] : nullptr);
  if (p >= 0) mark(p, dirty[p] ? content[p] : nullptr);
  if (dirty[reg] || (p >= 0 && dirty[p])) {
    mov_m32_reg(abs32(content[reg]), reg);
    if (p < 0) {  // a 32-bit result is stored sign-extended to 64 bits
      shift_reg_imm8(SAR, reg, 31);
      mov_m32_reg(abs32(content[reg] + 1), reg);
    } else {
      mov_m32_reg(abs32(content[p]), Reg(p));
    }
  }
  if (p >= 0) set_free(p);
  set_free(reg);
}

void rc_flush_all() {
  [[maybe_unused]] const DebugCheck check;
  for (Reg r : kOrder) {
    if (in_use(r)) rc_flush(r);
    else clear_free(r);
  }
}

void rc_write_back_in_place() {
  for (Reg r : kOrder) {
    if (!in_use(r) || !dirty[r]) continue;
    const int p = partner[r];
    if (p >= 0 && content[r] != content[p] - 1) continue;  // written with its low half
    mov_m32_reg(abs32(content[r]), r);
    if (p < 0) {
      shift_reg_imm8(SAR, r, 31);  // reloaded afterwards
      mov_m32_reg(abs32(content[r] + 1), r);
    } else {
      mov_m32_reg(abs32(content[p]), Reg(p));
    }
  }
  for (Reg r : kOrder) {  // high halves whose low half is clean
    const int p = partner[r];
    if (in_use(r) && dirty[r] && p >= 0 && content[r] != content[p] - 1 && !dirty[p])
      mov_m32_reg(abs32(content[r]), r);
  }
}

void rc_reload_in_place() {
  for (Reg r : kOrder)
    if (in_use(r) && content[r]) load(r, content[r]);
}

void rc_flush_word(uint32_t* word) {
  const int h = holder(word);
  if (h >= 0) rc_flush(Reg(h));
}

void rc_reset_entry(InstrRecord* record) {
  record->code_offset = code_pos;
  record->has_wrapper = 0;
  std::memset(record->entry_registers, 0, sizeof record->entry_registers);
}

void rc_set_interpreter_entry(const void* routine) { interpreter_entry = routine; }

namespace {

// The loading wrapper at `w`: pushes the record's code address (read from
// block->code at run time), loads the required registers, returns into
// the code. Returns false, writing nothing, when it would not fit in
// `room` bytes.
bool write_loading_wrapper(uint8_t* w, size_t room, const PageBlock* block, const InstrRecord* rec) {
  size_t size = 4 + 8 + 6 + 4 + 1;
  for (uint32_t* req : rec->entry_registers) size += req ? 7 : 0;
  if (size > room) return false;
  auto put = [&w](std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) *w++ = b;
  };
  auto put32 = [&w](uint32_t v) {
    std::memcpy(w, &v, 4);
    w += 4;
  };
  put({0x48, 0x83, 0xEC, 0x08});  // SUB RSP, 8
  put({0x48, 0x8B, 0x04, 0x25});  // MOV RAX, [block->code]
  put32(abs32(&block->code));
  put({0x48, 0x05});  // ADD RAX, code_offset
  put32(rec->code_offset);
  put({0x48, 0x89, 0x04, 0x24});  // MOV [RSP], RAX
  for (int k = 0; k < 8; ++k) {
    if (!rec->entry_registers[k]) continue;
    put({0x8B, uint8_t(0x04 | (k << 3)), 0x25});  // MOV r_k, [requirement]
    put32(abs32(rec->entry_registers[k]));
  }
  put({0xC3});  // RET
  return true;
}

}  // namespace

void build_entry_wrappers(PageBlock* block, InstrRecord* first, InstrRecord* last) {
  static_assert(4 + 8 + 6 + 4 + 7 * 7 + 1 <= sizeof first->entry_wrapper);
  for (InstrRecord* rec = first; rec <= last; ++rec) {
    if (rec->has_wrapper == kEnterByInterpreter && interpreter_entry) {
      // MOV qword [PC], record; MOV RAX, routine; CALL RAX. The routine
      // enters the loading wrapper that follows when memory agrees with
      // the cached 32-bit values.
      uint8_t* w = rec->entry_wrapper;
      const uint32_t self = abs32(rec);
      const uint32_t pc = abs32(&r4300.PC);
      const uint64_t routine = reinterpret_cast<uint64_t>(interpreter_entry);
      const uint8_t code[] = {0x48, 0xC7, 0x04, 0x25,
                              uint8_t(pc), uint8_t(pc >> 8), uint8_t(pc >> 16), uint8_t(pc >> 24),
                              uint8_t(self), uint8_t(self >> 8), uint8_t(self >> 16), uint8_t(self >> 24),
                              0x48, 0xB8};
      std::memcpy(w, code, sizeof code);
      std::memcpy(w + sizeof code, &routine, 8);
      w[sizeof code + 8] = 0xFF;
      w[sizeof code + 9] = 0xD0;
      static_assert(kInterpreterStubSize == sizeof code + 10);
      if (write_loading_wrapper(w + kInterpreterStubSize, sizeof rec->entry_wrapper - kInterpreterStubSize,
                                block, rec))
        rec->has_wrapper = kEnterByCheck;
      continue;
    }
    rec->has_wrapper = 0;
    bool needed = false;
    for (uint32_t* req : rec->entry_registers) needed |= req != nullptr;
    if (!needed) continue;
    rec->has_wrapper = 1;
    write_loading_wrapper(rec->entry_wrapper, sizeof rec->entry_wrapper, block, rec);
  }
}

CachedRegister rc_state(Reg reg) { return {content[reg], last_use[reg], dirty[reg], partner[reg]}; }

const char* rc_check_invariants() {
  for (Reg r : kOrder) {
    if (!in_use(r)) continue;
    const int p = partner[r];
    if (p >= 0) {
      if (p == ESP || partner[p] != r || !in_use(p)) return "pair partners do not point at each other";
      const bool low = content[r] + 1 == content[p];
      const bool high = content[p] + 1 == content[r];
      if (!low && !high) return "pair halves are not one word apart";
    }
    if (content[r] && holder(content[r]) != r) return "a word is held by two registers";
  }
  if (partner[ESP] >= 0 || in_use(ESP)) return "ESP is cached";
  return nullptr;
}

}  // namespace x86
