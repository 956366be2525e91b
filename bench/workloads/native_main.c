// Native harness: runs the workload for WORKLOAD_ITERATIONS iterations (or
// the count given as the only argument) and prints the checksum.
#include <errno.h>
#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>

#include "workload.h"

int main(int argc, char** argv) {
  volatile uint32_t iterations = WORKLOAD_ITERATIONS;
  if (argc > 2) {
    fprintf(stderr, "usage: %s [iterations]\n", argv[0]);
    return 2;
  }
  if (argc == 2) {
    char* end = NULL;
    errno = 0;
    const unsigned long v = strtoul(argv[1], &end, 10);
    if (errno || !end || *end || end == argv[1] || v == 0 || v > 0xFFFFFFFFul) {
      fprintf(stderr, "%s: iterations must be a number from 1 to 4294967295\n", argv[0]);
      return 2;
    }
    iterations = (uint32_t)v;
  }
  const uint32_t n = iterations;
  const uint64_t checksum = workload_run(n);
  printf("%s iterations=%" PRIu32 " checksum=%016" PRIx64 "\n", WORKLOAD_NAME, n, checksum);
  return 0;
}
