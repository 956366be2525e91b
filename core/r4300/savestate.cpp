// Savestate items of the processor: the TLB lookup tables' lower part, the
// LL bit, the general, COP0 and FPU registers, the TLB entries and the
// address of the instruction about to run; and what a load rebuilds from
// them.
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/emu/run_state.h"
#include "core/r4300/cop1.h"
#include "core/r4300/exception.h"
#include "core/r4300/state.h"
#include "core/r4300/tlb.h"
#include "core/r4300/tlb_record.h"
#include "recompiler/records.h"
#include "savestate/unit_state.h"

namespace {

constexpr size_t kSavedLookupBytes = 0x40000 * sizeof(uint32_t);
constexpr uint32_t kPages = 0x100000;
constexpr uint32_t kFR = 0x04000000;

// The instruction address of the applying pass, used once the rest of the
// machine is in place.
uint32_t g_loaded_address = 0;

// A mapped range whose last page lies at or above 0x40000000 physical
// would translate into the TLB-mapped segments again. TLB writes never
// make one (physical pages below 0x20000000, ranges of at most 16 MB).
bool maps_beyond_physical(uint8_t v, uint32_t start, uint32_t end, uint32_t phys) {
  return tlb_range_mappable(v, start, end, phys) && uint64_t(phys) + (end - start) >= 0x40000000;
}

}  // namespace

// The lookup tables are not a function of the 32 entries alone: a TLB write
// unmaps the pages of the entry it replaces even where another entry maps
// them too. A load therefore rebuilds the tables from the entries (for the
// upper pages, which the file does not hold) and then puts the saved lower
// part back, so the loaded machine translates as the saved one did.
namespace {
std::vector<uint32_t> g_loaded_lut_r, g_loaded_lut_w;
}  // namespace

void save_tlb_read_lookup(StateWriter& out) { out.bytes(tlb_lut_r, kSavedLookupBytes); }
void load_tlb_read_lookup(StateReader& in) {
  g_loaded_lut_r.resize(kSavedLookupBytes / 4);
  in.into(g_loaded_lut_r.data(), kSavedLookupBytes);
}
void save_tlb_write_lookup(StateWriter& out) { out.bytes(tlb_lut_w, kSavedLookupBytes); }
void load_tlb_write_lookup(StateReader& in) {
  g_loaded_lut_w.resize(kSavedLookupBytes / 4);
  in.into(g_loaded_lut_w.data(), kSavedLookupBytes);
}

void save_ll_bit(StateWriter& out) { out.whole(r4300.ll_bit); }
void load_ll_bit(StateReader& in) { in.into(r4300.ll_bit); }

void save_gpr(StateWriter& out) { out.whole(r4300.gpr); }
void load_gpr(StateReader& in) { in.into(r4300.gpr); }

// Slot i: register i, then register i + 1; the last slot ends with the low
// half of FPU register word 0, as the registers lie in memory one after
// the other. A load takes the first half of each slot.
void save_cop0(StateWriter& out) {
  for (unsigned i = 0; i < 32; ++i) {
    out.u32(r4300.cop0[i]);
    out.u32(i < 31 ? r4300.cop0[i + 1] : uint32_t(r4300.fgr[0]));
  }
}
void load_cop0(StateReader& in) {
  for (unsigned i = 0; i < 32; ++i)
    if (!in.into(r4300.cop0[i]) || !in.skip(4)) return;
}

void save_lo(StateWriter& out) { out.whole(r4300.lo); }
void load_lo(StateReader& in) { in.into(r4300.lo); }
void save_hi(StateWriter& out) { out.whole(r4300.hi); }
void load_hi(StateReader& in) { in.into(r4300.hi); }

void save_fgr(StateWriter& out) { out.whole(r4300.fgr); }
void load_fgr(StateReader& in) { in.into(r4300.fgr); }
void save_fcr0(StateWriter& out) { out.whole(r4300.fcr0); }
void load_fcr0(StateReader& in) { in.into(r4300.fcr0); }
void save_fcr31(StateWriter& out) { out.whole(r4300.fcr31); }
void load_fcr31(StateReader& in) { in.into(r4300.fcr31); }

void save_tlb_entries(StateWriter& out) {
  for (const TlbEntry& e : r4300.tlb) {
    uint8_t record[kTlbRecordSize];
    tlb_pack_record(e, record);
    out.bytes(record, sizeof record);
  }
}
void load_tlb_entries(StateReader& in) {
  TlbEntry loaded[32];
  for (unsigned i = 0; i < 32; ++i) {
    uint8_t record[kTlbRecordSize];
    if (!in.get(record, sizeof record)) return;
    const TlbEntry e = tlb_unpack_record(record);
    if (maps_beyond_physical(e.v_even, e.start_even, e.end_even, e.phys_even) ||
        maps_beyond_physical(e.v_odd, e.start_odd, e.end_odd, e.phys_odd)) {
      char why[80];
      std::snprintf(why, sizeof why, "TLB entry %u maps pages beyond the physical address space", i);
      in.fail(why);
      return;
    }
    loaded[i] = e;
  }
  if (in.applying()) std::memcpy(r4300.tlb, loaded, sizeof loaded);
}

void save_instruction_address(StateWriter& out) {
  out.u32(pure_interpreter ? r4300.interp_addr : (r4300.PC ? r4300.PC->addr : 0));
}
void load_instruction_address(StateReader& in) {
  uint32_t a;
  if (in.u32(a) && in.applying()) g_loaded_address = a;
}

void r4300_rebuild_after_load() {
  tlb_rebuild_lookup();
  if (g_loaded_lut_r.size() * 4 == kSavedLookupBytes && g_loaded_lut_w.size() * 4 == kSavedLookupBytes) {
    std::memcpy(tlb_lut_r, g_loaded_lut_r.data(), kSavedLookupBytes);
    std::memcpy(tlb_lut_w, g_loaded_lut_w.data(), kSavedLookupBytes);
  }
  // Both layouts leave the odd double views on their own register words,
  // so pointing every view there first gives the layout a run with this FR
  // bit has, whatever the run before the load had done.
  remap_fpu_views(true);
  remap_fpu_views((r4300.cop0[CP0_STATUS] & kFR) != 0);
  set_fpu_rounding_from_fcr31();
  std::memset(invalid_code, 1, kPages);
  // The saved moment lies between instructions, outside any delay slot.
  r4300.delay_slot = 0;
  r4300.skip_jump = 0;
  continue_at(g_loaded_address);
  if (recompiler_mode && exception_resume_hook) exception_resume_hook();
}
