// COP0 operations. The semantics are shared by the cores; each core wraps
// them with its own way of moving past the instruction. DMFC0 and DMTC0 are
// MFC0 and MTC0: COP0 keeps 32 bits per register, which DMFC0 returns
// sign-extended and DMTC0 takes from the low word.
#pragma once

// ---- Shared semantics -------------------------------------------------------
// Operands come from r4300.PC's COP0 form (rt, rd, rd_number).
// `advance` moves past the current instruction: the pure interpreter adds 4
// to its fetch address, the cached interpreter steps PC to the next record.
using Cop0Advance = void (*)();

// rt = COP0[rd] sign-extended; Random is brought up to the count first
// (tlb_random). The caller advances.
void cop0_mfc0();
// COP0[rd] = rt with each register's write rule. Calls `advance` itself:
// Status and Cause count as done before their interrupt check (in a delay
// slot the branch's own check takes the interrupt); Count is abandoned (and
// not advanced) when the interrupt check it makes moves execution elsewhere.
void cop0_mtc0(Cop0Advance advance);
// Return from exception to EPC, or from an error exception (Status ERL) to
// ErrorEPC; never advances.
void cop0_eret();
// TLBR, TLBP, TLBWI and TLBWR are tlb_read, tlb_probe, tlb_write_index and
// tlb_write_random (core/r4300/tlb.h); the caller advances.
