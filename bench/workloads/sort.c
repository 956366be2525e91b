// Integer: sorting 8192 pseudo-random words with a quicksort (median of
// three, insertion sort below 16 elements, explicit stack), then checking
// the order.
#include "workload.h"

// Refills the array each iteration, sorts it in place and folds a position-weighted sum and a
// count of misordered neighbours into the checksum. Partitioning splits ranges until they are
// short, then insertion sort finishes each one. The generator state runs on across iterations, so
// the input keeps changing.
enum { kCount = 8192 };
static uint32_t a[kCount];

static void insertion_sort(uint32_t* v, int32_t lo, int32_t hi) {
  for (int32_t i = lo + 1; i <= hi; ++i) {
    const uint32_t x = v[i];
    // Signed because j can fall to lo - 1, which is -1 at the start of the array.
    int32_t j = i - 1;
    while (j >= lo && v[j] > x) {
      v[j + 1] = v[j];
      --j;
    }
    v[j + 1] = x;
  }
}

static void quicksort(uint32_t* v, int32_t n) {
  int32_t stack[2 * 64];
  int32_t top = 0;
  stack[top++] = 0;
  stack[top++] = n - 1;
  while (top) {
    const int32_t hi = stack[--top];
    const int32_t lo = stack[--top];
    if (hi - lo < 16) {
      insertion_sort(v, lo, hi);
      continue;
    }
    const int32_t mid = lo + (hi - lo) / 2;
    // These three swaps leave v[lo] <= v[mid] <= v[hi], so both scans below stop inside the range
    // without bounds checks.
    if (v[mid] < v[lo]) { uint32_t t = v[mid]; v[mid] = v[lo]; v[lo] = t; }
    if (v[hi] < v[lo]) { uint32_t t = v[hi]; v[hi] = v[lo]; v[lo] = t; }
    if (v[hi] < v[mid]) { uint32_t t = v[hi]; v[hi] = v[mid]; v[mid] = t; }
    const uint32_t pivot = v[mid];
    int32_t i = lo, j = hi;
    while (i <= j) {
      while (v[i] < pivot) ++i;
      while (v[j] > pivot) --j;
      // At i == j the swap changes nothing, but moving both indices ends the loop.
      if (i <= j) {
        const uint32_t t = v[i];
        v[i] = v[j];
        v[j] = t;
        ++i;
        --j;
      }
    }
    // Larger part first, so the smaller is handled next and the stack stays
    // within log2(n) entries.
    if (j - lo > hi - i) {
      stack[top++] = lo; stack[top++] = j;
      stack[top++] = i;  stack[top++] = hi;
    } else {
      stack[top++] = i;  stack[top++] = hi;
      stack[top++] = lo; stack[top++] = j;
    }
  }
}

uint64_t workload_run(uint32_t iterations) {
  uint64_t s = 0x9E3779B97F4A7C15ull;
  uint64_t sum = 0;
  for (uint32_t n = 0; n < iterations; ++n) {
    for (uint32_t i = 0; i < kCount; ++i) a[i] = (uint32_t)(wl_next(&s) >> 32);
    quicksort(a, kCount);
    uint64_t h = 0;
    uint32_t unordered = 0;
    for (uint32_t i = 0; i < kCount; ++i) {
      // The weight makes order matter: 1, 2 gives 5 while 2, 1 gives 4.
      h += (uint64_t)a[i] * (i + 1);
      if (i && a[i - 1] > a[i]) ++unordered;
    }
    sum = wl_mix(sum, h);
    sum = wl_mix(sum, unordered);
  }
  return sum;
}
