// COP0 operations of the pure interpreter (the cached interpreter's arrive
// with that core).
#pragma once

// Main-table entry 16: dispatches on bits 21-25 (MFC0, MTC0, the TLB
// function table with TLBR, TLBWI, TLBWR, TLBP, ERET).
void pure_COP0();
