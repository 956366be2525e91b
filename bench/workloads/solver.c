// Floating point: an iterative solver in single or double precision
// (REAL_DOUBLE). Successive over-relaxation for the Poisson equation on a
// 64x64 grid with fixed edges; each iteration is four sweeps and a pass that
// finds the largest residual.
#include "workload.h"

enum { N = 64 };
static real u[N][N], f[N][N];

uint64_t workload_run(uint32_t iterations) {
  const real omega = (real)1.5, quarter = (real)0.25, h2 = (real)1 / (real)(N * N);
  for (int i = 0; i < N; ++i)
    for (int j = 0; j < N; ++j) {
      u[i][j] = 0;
      f[i][j] = (real)((i * 7 + j * 3) % 16) + (real)1;
    }
  for (int k = 0; k < N; ++k) {
    u[0][k] = (real)1;                  // top edge
    u[k][0] = (real)k / (real)(N - 1);  // left edge
  }
  uint64_t sum = 0;
  for (uint32_t n = 0; n < iterations; ++n) {
    for (int sweep = 0; sweep < 4; ++sweep)
      for (int i = 1; i < N - 1; ++i)
        for (int j = 1; j < N - 1; ++j) {
          const real gs = (u[i - 1][j] + u[i + 1][j] + u[i][j - 1] + u[i][j + 1] + h2 * f[i][j]) * quarter;
          u[i][j] += omega * (gs - u[i][j]);
        }
    real worst = 0;
    for (int i = 1; i < N - 1; ++i)
      for (int j = 1; j < N - 1; ++j) {
        real r = u[i - 1][j] + u[i + 1][j] + u[i][j - 1] + u[i][j + 1] - (real)4 * u[i][j] + h2 * f[i][j];
        if (r < 0) r = -r;
        if (r > worst) worst = r;
      }
    sum = wl_mix(sum, REAL_BITS(worst));
    sum = wl_mix(sum, REAL_BITS(u[N / 2][N / 2]));
    // Move the source a little so the solver never settles completely.
    f[n % (N - 2) + 1][(n * 5) % (N - 2) + 1] += (real)0.5;
  }
  return sum;
}
