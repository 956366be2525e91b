// COP0 operations. The semantics are shared by the cores; each core wraps
// them with its own way of moving past the instruction.
#pragma once

// Main-table entry 16 of the pure interpreter: dispatches on bits 21-25
// (MFC0, MTC0, the TLB function table with TLBR, TLBWI, TLBWR, TLBP, ERET).
void pure_COP0();

// ---- Shared semantics -------------------------------------------------------
// Operands come from r4300.PC's COP0 form (rt, rd, rd_number).
// `advance` moves past the current instruction: the pure interpreter adds 4
// to its fetch address, the cached interpreter steps PC to the next record.
using Cop0Advance = void (*)();

// rt = COP0[rd] sign-extended. The caller advances.
void cop0_mfc0();
// COP0[rd] = rt with each register's write rule. Calls `advance` itself:
// Status counts as done before its interrupt check (in a delay slot the
// branch's own check takes the interrupt); Count is abandoned (and not
// advanced) when the interrupt check it makes moves execution elsewhere.
// Writes that stop the run still count as executed.
void cop0_mtc0(Cop0Advance advance);
// Return from exception to EPC; never advances.
void cop0_eret();
// TLBR, TLBP, TLBWI and TLBWR are tlb_read, tlb_probe, tlb_write_index and
// tlb_write_random (core/r4300/tlb.h); the caller advances.
