// Builds the shared vector-unit code with its VU_FILL named vu_fill_sse2.
#define VU_FILL vu_fill_sse2
#include "vu_simd.inc"
