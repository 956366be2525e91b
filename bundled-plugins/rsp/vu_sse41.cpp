// Built with -msse4.1; installed only when the processor has SSE4.1.
#define VU_FILL vu_fill_sse41
#include "vu_simd.inc"
