// Every unit's share of the savestate: one save and one load routine per
// item, each defined beside the unit it belongs to. The file module
// (savestate_file.cpp) only lays them out in the file's order. Load
// routines follow the two-pass rule of state_io.h: live state is written
// only through StateReader::into() or under StateReader::applying().
#pragma once
#include "savestate/state_io.h"

// ---- RCP register blocks, each whole as held in memory (memory/<unit>/) ----
void save_rdram_registers(StateWriter& out);  // memory/ri
void load_rdram_registers(StateReader& in);
void save_mi_registers(StateWriter& out);  // memory/mi
void load_mi_registers(StateReader& in);
void save_pi_registers(StateWriter& out);  // memory/pi
void load_pi_registers(StateReader& in);
void save_sp_registers(StateWriter& out);  // memory/sp
void load_sp_registers(StateReader& in);
void save_rsp_registers(StateWriter& out);  // memory/sp
void load_rsp_registers(StateReader& in);
void save_si_registers(StateWriter& out);  // memory/si
void load_si_registers(StateReader& in);
void save_vi_registers(StateWriter& out);  // memory/vi
void load_vi_registers(StateReader& in);
void save_ri_registers(StateWriter& out);  // memory/ri
void load_ri_registers(StateReader& in);
void save_ai_registers(StateWriter& out);  // memory/ai
void load_ai_registers(StateReader& in);
void save_dpc_registers(StateWriter& out);  // memory/dp
void load_dpc_registers(StateReader& in);
void save_dps_registers(StateWriter& out);  // memory/dp
void load_dps_registers(StateReader& in);

// ---- Memories ----------------------------------------------------------------
void save_rdram(StateWriter& out);  // memory/: 8 MB as host words
void load_rdram(StateReader& in);
void save_sp_memories(StateWriter& out);  // memory/sp: data, then instruction memory
void load_sp_memories(StateReader& in);
void save_pif_ram(StateWriter& out);  // memory/pif: 64 bytes
void load_pif_ram(StateReader& in);
void save_flashram_state(StateWriter& out);  // memory/cart: 24 bytes
void load_flashram_state(StateReader& in);

// ---- Processor (core/r4300/) ---------------------------------------------------
// The first 262,144 entries of the read and of the write lookup table
// (virtual pages 0 to 0x3FFFF). A load reads past them: both tables are
// rebuilt from the TLB entries (r4300_rebuild_after_load).
void save_tlb_read_lookup(StateWriter& out);
void load_tlb_read_lookup(StateReader& in);
void save_tlb_write_lookup(StateWriter& out);
void load_tlb_write_lookup(StateReader& in);
void save_ll_bit(StateWriter& out);
void load_ll_bit(StateReader& in);
void save_gpr(StateWriter& out);
void load_gpr(StateReader& in);
void save_cop0(StateWriter& out);  // 32 slots of 8 bytes
void load_cop0(StateReader& in);
void save_lo(StateWriter& out);
void load_lo(StateReader& in);
void save_hi(StateWriter& out);
void load_hi(StateReader& in);
void save_fgr(StateWriter& out);
void load_fgr(StateReader& in);
void save_fcr0(StateWriter& out);
void load_fcr0(StateReader& in);
void save_fcr31(StateWriter& out);
void load_fcr31(StateReader& in);
// 32 entries of 52 bytes. A file whose entries would map a page beyond the
// physical address space (which no TLB write can make) is refused.
void save_tlb_entries(StateWriter& out);
void load_tlb_entries(StateReader& in);
void save_instruction_address(StateWriter& out);
void load_instruction_address(StateReader& in);

// ---- Scheduler (core/events/) ---------------------------------------------------
void save_next_interrupt(StateWriter& out);
void load_next_interrupt(StateReader& in);
void save_next_vi(StateWriter& out);
void load_next_vi(StateReader& in);
void save_vi_field(StateWriter& out);
void load_vi_field(StateReader& in);
// Kind and due count of every event in queue order, then the word -1.
void save_event_queue(StateWriter& out);
void load_event_queue(StateReader& in);
// At most this many events are accepted from a file (and written to one).
constexpr uint32_t kSavedEventLimit = 1024;
uint32_t queued_event_count();

// ---- After the applying pass: what is derived from the loaded items ----------------
// TLB lookup tables from the 32 entries, the FPU register views from FR,
// the host rounding mode from FCR31 (so this runs on the emulation thread),
// every decoded page marked invalid, no delay slot or deferred jump, and
// execution continuing at the loaded instruction address.
void r4300_rebuild_after_load();
// The count-wrap flag, which the file does not hold, from the loaded count
// and queue.
void events_rebuild_after_load();
// The ROM write latch, which the file does not hold, cleared.
void memory_rebuild_after_load();
