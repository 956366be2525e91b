// Draws a heavy scene of our own (shaded, textured, z-buffered triangles
// over a 320x240 16-bit image, the same list every frame) with the video
// plug-in's rasteriser, on one thread and on every core, and prints frames
// per second as a Markdown table, with a digest of the picture to show that
// every thread count drew the same one.
//
//   rdp_bench [FRAMES] [TRIANGLES] [SPREAD]   (default 120 frames, 3000 triangles,
//   vertices up to 24 pixels from each triangle's centre)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "bundled-plugins/video/rdp.h"
#include "rdp_commands.h"

namespace {

constexpr uint32_t kColor = 0x100000, kDepth = 0x200000, kTexture = 0x300000, kList = 0x400000;

struct Machine {
  std::vector<uint8_t> rdram = std::vector<uint8_t>(0x800000);
  uint8_t dmem[0x1000] = {};
  uint32_t mi = 0, start = 0, end = 0, current = 0, status = 0;
};

uint64_t digest(const Machine& m) {
  uint64_t h = 1469598103934665603ull;
  for (uint32_t a = kColor; a < kColor + 320 * 240 * 2; ++a) h = (h ^ m.rdram[a]) * 1099511628211ull;
  return h;
}

}  // namespace

int main(int argc, char** argv) {
  const long frames = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 120;
  const long triangles = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 3000;
  const double spread = argc > 3 ? std::strtod(argv[3], nullptr) : 24;
  if (frames < 1 || triangles < 1 || triangles > 100000 || !(spread >= 2 && spread <= 320)) {
    std::fprintf(stderr, "rdp_bench: FRAMES >= 1, TRIANGLES 1..100000, SPREAD 2..320\n");
    return 2;
  }
  Machine m;
  GfxInfo info{};
  info.rdram = m.rdram.data();
  info.dmem = m.dmem;
  info.mi_intr = &m.mi;
  info.dpc_start = &m.start;
  info.dpc_end = &m.end;
  info.dpc_current = &m.current;
  info.dpc_status = &m.status;
  rdp::rdp_attach(info);
  for (uint32_t i = 0; i < 32 * 32; ++i) {
    const uint16_t v = uint16_t(i * 0x9E37u | 1);
    std::memcpy(m.rdram.data() + ((kTexture + i * 2) ^ 2), &v, 2);
  }
  const rdpcmd::List list = rdpcmd::heavy_scene(uint32_t(triangles), kColor, kDepth, kTexture, 1, spread);
  if (kList + list.bytes() > m.rdram.size()) {
    std::fprintf(stderr, "rdp_bench: the list does not fit in RDRAM\n");
    return 2;
  }
  list.store(m.rdram.data(), kList);

  const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
  std::vector<int> counts = {1};
  if (cores >= 2) counts.push_back(2);
  if (cores > 2) counts.push_back(cores);
  std::printf("| threads | frames/s | ms/frame | picture digest |\n|---|---|---|---|\n");
  uint64_t first_digest = 0;
  bool same = true;
  for (int threads : counts) {
    rdp::rdp_reset();
    rdp::rdp_set_threads(threads);
    const auto t0 = std::chrono::steady_clock::now();
    for (long f = 0; f < frames; ++f) {
      m.start = m.current = kList;
      m.end = kList + list.bytes();
      rdp::rdp_process_list();
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const uint64_t d = digest(m);
    if (threads == 1) first_digest = d;
    same = same && d == first_digest;
    std::printf("| %d | %.1f | %.2f | %016llx |\n", threads, double(frames) / s, s * 1000 / double(frames),
                static_cast<unsigned long long>(d));
  }
  std::printf("\n%ld triangles per frame, %ld frames, vertices within %.0f pixels of each centre\n",
              triangles, frames, spread);
  if (!same) std::fprintf(stderr, "rdp_bench: the thread counts drew different pictures\n");
  return same ? 0 : 1;
}
