/*
 * Finds the first point at which two cores running the same ROM part, by replaying it from boot
 * and comparing digests. compare_cores describes each run in a Plan, run_once boots the image,
 * drives the core and returns an Outcome, and compare turns two snapshots into readable
 * differences. While a core runs, the hooks read the plan and store results through the file-wide
 * cur, and branch digests read small_blocks. Runs must therefore follow one another and cannot
 * overlap within a process.
 */
#include "differential.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <unistd.h>

#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

#include "core/emu/boot_state.h"
#include "core/emu/run_state.h"
#include "core/emu/state_digest.h"
#include "core/emu/test_entry.h"
#include "core/events/events.h"
#include "core/r4300/branch_flow.h"
#include "core/r4300/cached_interp.h"
#include "core/r4300/pure_interp.h"
#include "core/r4300/state.h"
#include "memory/cart/save_files.h"
#include "memory/memory.h"
#include "paths.h"
#include "plugins/plugin_host.h"
#include "rom/rom_database.h"
#include "rom/rom_image.h"
#include "settings/settings.h"

namespace difftest {
namespace {

// The machine at one point of a run, piece by piece.
struct Snapshot {
  bool taken = false;
  uint32_t address = 0;
  // Copies, since the next run overwrites the live machine. The order is that of
  // machine_state_blocks(), which lets compare() pair blocks by index.
  std::vector<std::pair<std::string, std::vector<uint8_t>>> blocks;
  std::vector<std::string> tlb;     // one line per entry
  std::vector<std::string> events;  // "kind count" in queue order
};

Snapshot take_snapshot() {
  Snapshot s;
  s.taken = true;
  s.address = current_instruction_address();
  for (const StateBlock& b : machine_state_blocks()) {
    const uint8_t* p = static_cast<const uint8_t*>(b.data);
    s.blocks.emplace_back(b.name, std::vector<uint8_t>(p, p + b.size));
  }
  char line[200];
  for (const TlbEntry& e : r4300.tlb) {
    std::snprintf(line, sizeof line,
                  "mask %x vpn2 %x g %u asid %u even %x/%u%u%u odd %x/%u%u%u", e.mask, e.vpn2,
                  unsigned(e.g), unsigned(e.asid), e.pfn_even, unsigned(e.c_even),
                  unsigned(e.d_even), unsigned(e.v_even), e.pfn_odd, unsigned(e.c_odd),
                  unsigned(e.d_odd), unsigned(e.v_odd));
    s.tlb.push_back(line);
  }
  for (const EventRecord* e = event_queue; e; e = e->next) {
    std::snprintf(line, sizeof line, "%d %08x", int(e->kind), unsigned(e->count));
    s.events.push_back(line);
  }
  return s;
}

// The digest after a branch: the processor and the register blocks (every
// state block up to 4 KB) and the next instruction's address. The
// memories are left to the VI digests: hashing 8 MB of RDRAM after every
// branch would make a run take hours.
std::vector<StateBlock> small_blocks;

// Hashes the live bytes behind small_blocks, so run_once must have filled that list first. Digests
// are comparable only when both runs list the same blocks in the same order.
uint64_t branch_digest() {
  XXH3_state_t h;
  XXH3_INITSTATE(&h);
  XXH3_64bits_reset(&h);
  for (const StateBlock& b : small_blocks) XXH3_64bits_update(&h, b.data, b.size);
  const uint32_t a = current_instruction_address();
  XXH3_64bits_update(&h, &a, sizeof a);
  return XXH3_64bits_digest(&h);
}

// What one run is asked to do and what it leaves.
struct Plan {
  CoreKind core = CORE_PURE_INTERPRETER;
  int run = 0;
  uint32_t stop_vi = 0;           // stop after this VI's digest
  bool all_branches = false;      // digest after every branch of the run
  uint32_t window_vi = 0;         // digest after every branch between VI window_vi-1 and window_vi
  uint64_t snapshot_branch = 0;   // snapshot after this branch and stop (0: none)
  uint32_t snapshot_vi = 0;       // snapshot at this VI and stop (0: none)
  uint32_t history = 0;           // instructions kept for the snapshot (0: no trace)
};

struct Outcome {
  std::string error;
  std::vector<uint64_t> vi_digests;      // VI 1, 2, ...
  std::vector<uint64_t> branch_digests;  // in branch order, from branch_base + 1 on
  // Branches completed before the first digest: entry k of branch_digests belongs to branch
  // branch_base + k + 1.
  uint64_t branch_base = 0;
  Snapshot snapshot;
  std::vector<std::string> history;
};

// The run in progress (the hooks have no arguments).
struct Current {
  const Plan* plan = nullptr;
  const Options* options = nullptr;
  Outcome* out = nullptr;
  uint32_t vis = 0;
  uint64_t branches = 0;
  std::vector<std::pair<uint32_t, uint32_t>> ring;  // (address, word)
  size_t ring_next = 0;
  // Once set, on_branch and on_vi ignore further calls, so a core that is still winding down adds
  // no digests.
  bool finished = false;
} cur;

// Captures the state inside the hook, before asking for the stop, so work the core still does on
// its way out cannot change the snapshot.
void finish_here() {
  if (cur.finished) return;
  cur.finished = true;
  cur.out->snapshot = take_snapshot();
  request_stop();
}

void on_branch() {
  if (cur.finished) return;
  ++cur.branches;
  const Plan& p = *cur.plan;
  // cur.vis counts the VIs already finished, so vis + 1 is the one under way: a window_vi of 5
  // selects branches completed while vis is 4.
  if (p.all_branches || (p.window_vi && cur.vis + 1 == p.window_vi)) {
    // Set with the first digest only: if the window opens at branch 1001, the base becomes 1000.
    if (cur.out->branch_digests.empty()) cur.out->branch_base = cur.branches - 1;
    cur.out->branch_digests.push_back(branch_digest());
  }
  if (p.snapshot_branch && cur.branches == p.snapshot_branch) finish_here();
}

// The VI is counted before the script is called, so scripts see 1 for the first VI. The digest
// follows the script and so includes the machine state it changed.
void on_vi() {
  if (cur.finished) return;
  ++cur.vis;
  if (cur.options->on_vi) cur.options->on_vi(cur.vis, cur.plan->run);
  cur.out->vi_digests.push_back(state_digest());
  const Plan& p = *cur.plan;
  // Tested before stop_vi because the last pair of runs can set both to the same VI, and the
  // snapshot has to be taken here rather than after the core has returned.
  if (p.snapshot_vi && cur.vis == p.snapshot_vi) {
    finish_here();
  } else if (cur.vis >= p.stop_vi && !stop_requested()) {
    cur.finished = true;
    request_stop();
  }
}

void on_instruction(uint32_t word, uint32_t addr) {
  if (cur.ring.empty()) return;
  cur.ring[cur.ring_next] = {addr, word};
  cur.ring_next = (cur.ring_next + 1) % cur.ring.size();
}

// The same start for every run: the image loaded afresh (building the
// memory map turns it into host words), saves in a directory of the run's
// own, no ROM database, no controllers.
bool prepare(const std::string& path, const std::string& saves, const Options& o, std::string& error) {
  settings.alert_bad_roms = 0;
  settings.alert_hacked_roms = 0;
  save_directory = saves + "/";
  free_rom_database();
  set_rom_database_path(saves + "/no-database.ini");
  // Keeps one run's controller set-up from leaking into the next; before_boot runs later and can
  // set up its own.
  for (ControllerRecord& c : controllers) c = {0, 0, PAK_NONE};
  close_rom_image();
  if (load_rom_image(path) != 0 || !rom_header) {
    error = "cannot load " + path;
    return false;
  }
  test_machine_init();
  if (o.before_boot) o.before_boot();
  load_boot_state(rom_header[0x3E]);
  return true;
}

// Carries out one plan. A load failure returns early with error set; a core that cannot be driven
// also sets error but still passes through the clean-up at the end.
Outcome run_once(const std::string& path, const Options& o, const Plan& p) {
  Outcome out;
  std::error_code ec;
  const std::filesystem::path saves =
      std::filesystem::temp_directory_path() / ("tarvane-diff-" + std::to_string(getpid()));
  // The process id keeps test processes running side by side apart, but runs within one process
  // reuse the name, so leftovers are removed first.
  std::filesystem::remove_all(saves, ec);
  std::filesystem::create_directories(saves, ec);
  if (!prepare(path, saves.string(), o, out.error)) return out;

  small_blocks.clear();
  for (const StateBlock& b : machine_state_blocks())
    if (b.size <= 4096) small_blocks.push_back(b);
  cur = Current{};
  cur.plan = &p;
  cur.options = &o;
  cur.out = &out;
  cur.ring.assign(p.history, {0, 0});
  event_hook_vi = on_vi;
  branch_completed_hook = on_branch;
  if (!test_start(p.core, 0xA4000040)) {
    out.error = "core " + std::to_string(int(p.core)) + " cannot be driven";
  } else {
    if (p.history) {
      pure_trace_hook = on_instruction;
      cached_trace_hook = on_instruction;
      if (p.core != CORE_PURE_INTERPRETER) cached_tracing(true);
    }
    // The cores print their diagnostics; a run is quiet unless it fails.
    std::fflush(stdout);
    // A run ended by the instruction limit may leave fewer VI digests than its partner, which
    // compare_cores reports as a difference.
    test_run({.max_instructions = o.max_instructions});
    std::fflush(stdout);
    if (p.core != CORE_PURE_INTERPRETER && p.history) cached_tracing(false);
  }
  // Unhooked on the failure path too: the hooks work through cur, whose pointers refer to objects
  // that may not outlive this call.
  pure_trace_hook = nullptr;
  cached_trace_hook = nullptr;
  event_hook_vi = nullptr;
  branch_completed_hook = nullptr;
  // Covers runs that ended without a snapshot from a hook. Must precede the reset of cur, which
  // clears the out pointer.
  if (!cur.out->snapshot.taken) cur.out->snapshot = take_snapshot();
  for (size_t i = 0; i < cur.ring.size(); ++i) {
    // ring_next is the slot to be overwritten next, hence the oldest. With 4 slots and 6
    // instructions it is 2, and slots 2, 3, 0, 1 give instructions 3, 4, 5, 6.
    const auto [addr, word] = cur.ring[(cur.ring_next + i) % cur.ring.size()];
    // Zeros mark slots never written: after 10 instructions with 24 slots, 14 are skipped.
    if (addr == 0 && word == 0) continue;
    char line[32];
    std::snprintf(line, sizeof line, "%08x %08x", addr, word);
    out.history.push_back(line);
  }
  cur = Current{};
  close_rom_image();
  std::filesystem::remove_all(saves, ec);
  return out;
}

// Element names of the register blocks; memory blocks are reported by
// byte offset.
size_t element_size(const std::string& block) {
  if (block == "gpr" || block == "fgr" || block == "hi" || block == "lo") return 8;
  if (block == "cop0") return 4;
  return 0;
}

std::string hex_bytes(const uint8_t* p, size_t n) {
  // Elements are host words: print them as numbers.
  uint64_t v = 0;
  // n is 4 or 8. A 4-byte element lands in the low half of v on a little-endian host, and the
  // printed number depends on that.
  std::memcpy(&v, p, n);
  char text[24];
  std::snprintf(text, sizeof text, n == 8 ? "%016" PRIx64 : "%08" PRIx64, v);
  return text;
}

// Lists what differs, first core on the left. Both snapshots must come from the same block list:
// blocks are paired by index, and offsets bounded by the size of x are used in y as well.
std::vector<std::string> compare(const Snapshot& a, const Snapshot& b) {
  std::vector<std::string> d;
  char line[160];
  if (a.address != b.address) {
    std::snprintf(line, sizeof line, "pc: %08x / %08x", a.address, b.address);
    d.push_back(line);
  }
  for (size_t i = 0; i < a.blocks.size() && i < b.blocks.size(); ++i) {
    const std::string& name = a.blocks[i].first;
    const std::vector<uint8_t>& x = a.blocks[i].second;
    const std::vector<uint8_t>& y = b.blocks[i].second;
    if (x == y) continue;
    const size_t es = element_size(name);
    if (es) {
      for (size_t at = 0; at + es <= x.size(); at += es) {
        if (std::memcmp(&x[at], &y[at], es) == 0) continue;
        // A block of one element keeps its bare name, such as hi. Otherwise the index is added:
        // bytes 72 to 79 of gpr, with es 8, become gpr[9].
        const std::string label = x.size() == es ? name : name + "[" + std::to_string(at / es) + "]";
        d.push_back(label + ": " + hex_bytes(&x[at], es) + " / " + hex_bytes(&y[at], es));
      }
      continue;
    }
    size_t count = 0, shown = 0;
    std::string where;
    for (size_t at = 0; at < x.size(); ++at) {
      if (x[at] == y[at]) continue;
      ++count;
      // Every differing byte is counted, but only the first six are spelled out, with offsets in
      // hex, so a large memory difference stays one line.
      if (shown < 6) {
        std::snprintf(line, sizeof line, "%s%zx (%02x / %02x)", shown ? ", " : "", at, x[at], y[at]);
        where += line;
        ++shown;
      }
    }
    d.push_back(name + ": " + std::to_string(count) + " bytes differ, at " + where);
  }
  for (size_t i = 0; i < a.tlb.size() && i < b.tlb.size(); ++i)
    if (a.tlb[i] != b.tlb[i]) d.push_back("tlb[" + std::to_string(i) + "]: " + a.tlb[i] + " / " + b.tlb[i]);
  if (a.events != b.events) {
    std::string x, y;
    for (const std::string& e : a.events) x += " [" + e + "]";
    for (const std::string& e : b.events) y += " [" + e + "]";
    d.push_back("events:" + x + " /" + y);
  }
  // compare() is called only after digests differed, so an empty list needs an explanation of its
  // own.
  if (d.empty()) d.push_back("the digests differ in state outside the snapshot (saves)");
  return d;
}

// First index at which the two sequences differ, or the shorter length
// when one is a prefix of the other (npos when they are equal).
size_t first_mismatch(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return i;
  return a.size() == b.size() ? std::string::npos : n;
}

}  // namespace

// Two runs suffice when all digests agree. A difference costs two more for the snapshots, and
// another two before those when the branch digests have not already located it.
Report compare_cores(const std::string& path, const Options& o) {
  Report r;
  r.first_core = o.first;
  r.second_core = o.second;
  Plan p1{.core = o.first, .run = 0, .stop_vi = o.vis, .all_branches = o.after_every_branch};
  Plan p2 = p1;
  p2.core = o.second;
  p2.run = 1;
  const Outcome a = run_once(path, o, p1);
  // The comma operator stores the error and then yields r as the return value. differ stays false,
  // so callers recognise a failed run by error.
  if (!a.error.empty()) return r.error = a.error, r;
  const Outcome b = run_once(path, o, p2);
  if (!b.error.empty()) return r.error = b.error, r;

  r.vis_compared = uint32_t(std::min(a.vi_digests.size(), b.vi_digests.size()));
  const size_t vi_at = first_mismatch(a.vi_digests, b.vi_digests);
  size_t branch_at = std::string::npos;
  if (o.after_every_branch) {
    r.branches_compared = std::min(a.branch_digests.size(), b.branch_digests.size());
    branch_at = first_mismatch(a.branch_digests, b.branch_digests);
  }
  if (vi_at == std::string::npos && branch_at == std::string::npos) return r;

  r.differ = true;
  // The VI in whose window the machines part (one past the last VI when a
  // run ended early: a difference too).
  r.first_vi = uint32_t(vi_at == std::string::npos ? r.vis_compared + 1 : vi_at + 1);
  if (branch_at == std::string::npos) {
    Plan w1 = p1, w2 = p2;
    w1.all_branches = w2.all_branches = false;
    // The VI digests before first_vi agreed, so only branches after VI first_vi - 1 are hashed,
    // and both runs stop at first_vi.
    w1.window_vi = w2.window_vi = r.first_vi;
    w1.stop_vi = w2.stop_vi = r.first_vi;
    const Outcome wa = run_once(path, o, w1);
    const Outcome wb = run_once(path, o, w2);
    const size_t k = first_mismatch(wa.branch_digests, wb.branch_digests);
    // If the window opened after 1000 branches and entry 3 is the first to differ, this is branch
    // 1004. Without a mismatch first_branch stays 0 and the snapshot is taken at the VI.
    if (k != std::string::npos) r.first_branch = wa.branch_base + k + 1;
  } else {
    r.first_branch = a.branch_base + branch_at + 1;
  }

  Plan s1 = p1, s2 = p2;
  s1.all_branches = s2.all_branches = false;
  s1.history = s2.history = o.history;
  // Also a backstop for the snapshot branch: a run that has not reached it by this VI still ends
  // here, and run_once takes its snapshot then.
  s1.stop_vi = s2.stop_vi = r.first_vi;
  if (r.first_branch) {
    s1.snapshot_branch = s2.snapshot_branch = r.first_branch;
  } else {
    s1.snapshot_vi = s2.snapshot_vi = r.first_vi;
  }
  const Outcome sa = run_once(path, o, s1);
  const Outcome sb = run_once(path, o, s2);
  r.first_address = sa.snapshot.address;
  r.second_address = sb.snapshot.address;
  r.differences = compare(sa.snapshot, sb.snapshot);
  r.first_history = sa.history;
  r.second_history = sb.history;
  if (a.vi_digests.size() != b.vi_digests.size()) {
    r.differences.insert(r.differences.begin(),
                         "VIs reached: " + std::to_string(a.vi_digests.size()) + " / " +
                             std::to_string(b.vi_digests.size()));
  }
  return r;
}

std::vector<std::string> third_party_roms() {
  std::vector<std::string> v;
  std::error_code ec;
  const std::filesystem::path root = testpaths::third_party();
  // A missing folder sets ec and ends the loop at once, which leaves the list empty instead of
  // throwing.
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    std::string ext = it->path().extension().string();
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".z64" || ext == ".n64" || ext == ".v64")
      v.push_back(std::filesystem::relative(it->path(), root, ec).string());
  }
  // Directory iteration has no defined order; sorting keeps the list the same from one call to the
  // next.
  std::sort(v.begin(), v.end());
  return v;
}

const char* core_label(CoreKind c) {
  switch (c) {
    case CORE_PURE_INTERPRETER: return "pure interpreter";
    case CORE_INTERPRETER: return "interpreter";
    case CORE_RECOMPILER: return "recompiler";
  }
  return "?";
}

std::string Report::describe() const {
  if (!error.empty()) return error;
  if (!differ) {
    return "no difference over " + std::to_string(vis_compared) + " VIs" +
           (branches_compared ? " and " + std::to_string(branches_compared) + " branches" : "");
  }
  std::string s = "first difference at VI " + std::to_string(first_vi);
  char line[120];
  if (first_branch) {
    std::snprintf(line, sizeof line, ", after branch %llu of the run",
                  static_cast<unsigned long long>(first_branch));
    s += line;
  }
  std::snprintf(line, sizeof line, " (next instruction %08x / %08x)\n", first_address, second_address);
  s += line;
  for (const std::string& d : differences) s += "  " + d + "\n";
  s += std::string("last instructions of the ") + core_label(first_core) + ":\n";
  for (const std::string& h : first_history) s += "  " + h + "\n";
  s += std::string("last instructions of the ") + core_label(second_core) + ":\n";
  for (const std::string& h : second_history) s += "  " + h + "\n";
  return s;
}

}  // namespace difftest
