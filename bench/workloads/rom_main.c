// ROM harness: runs the workload, then leaves its checksum (result words 2
// and 3, high then low) and the iteration count (word 4) in the result area
// before the runtime writes the verdict and DONE.
#include "rom_test.h"
#include "workload.h"

// Read at run time so the compiler cannot fold the work away.
static volatile uint32_t iterations = WORKLOAD_ITERATIONS;

int main(void) {
  const uint32_t n = iterations;
  const uint64_t checksum = workload_run(n);
  rom_detail(0, (uint32_t)(checksum >> 32));
  rom_detail(1, (uint32_t)checksum);
  rom_detail(2, n);
  return 0;
}
