// FPU helpers shared by every core. The COP1 operations of the pure
// interpreter are in cop1_pure.cpp (declared in pure_ops.h).
#pragma once
#include <cstdint>

// Point the single and double views for the FR bit (Status bit 26).
void remap_fpu_views(bool fr);
// Apply FCR31's rounding mode to the host.
void set_fpu_rounding_from_fcr31();
