// COP1 (FPU) operations of the pure interpreter and the FPU helpers shared
// by every core.
#pragma once
#include <cstdint>

// Main-table entry 17 (checks CU1, then dispatches on bits 21-25).
void pure_COP1();
// Main-table entries 49, 53, 57, 61.
void pure_LWC1();
void pure_LDC1();
void pure_SWC1();
void pure_SDC1();

// Point the single and double views for the FR bit (Status bit 26).
void remap_fpu_views(bool fr);
// Apply FCR31's rounding mode to the host.
void set_fpu_rounding_from_fcr31();
