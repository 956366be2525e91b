// Runs a vector-heavy RSP program (a loop of multiply-accumulate, add,
// compare, select and logical instructions, as transform and audio
// microcode use them) on the bundled RSP plug-in, once with the scalar
// vector routines and once with the best SIMD ones, and prints RSP
// instructions per second for each as a Markdown table.
//
//   rsp_bench [ITERATIONS] [PLUGIN]   (default 800000, the bundled plug-in; one
// task runs at most 16M instructions, so at most 880000 turns)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bundled-plugins/rsp/rsp_debug.h"
#include "platform/dynlib.h"
#include "plugins/plugin_api.h"

namespace {

uint32_t vop(uint32_t funct, uint32_t vd, uint32_t vs, uint32_t vt, uint32_t e) {
  return 0x4A000000u | (e << 21) | (vt << 16) | (vs << 11) | (vd << 6) | funct;
}

struct Machine {
  std::vector<uint8_t> rdram = std::vector<uint8_t>(0x800000);
  alignas(16) uint8_t dmem[0x1000] = {};
  alignas(16) uint8_t imem[0x1000] = {};
  uint32_t mi = 0, regs[24] = {};
};

}  // namespace

int main(int argc, char** argv) {
  const unsigned long iterations = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 800000;
  const std::string path = argc > 2 ? argv[2] : std::string(TARVANE_PLUGIN_DIR) + "/tarvane_rsp.so";
  if (iterations == 0 || iterations > 880000) {
    std::fprintf(stderr, "rsp_bench: iterations must be 1..880000\n");
    return 2;
  }
  DynamicLibrary lib;
  if (!lib.open(path)) {
    std::fprintf(stderr, "rsp_bench: %s\n", lib.error().c_str());
    return 1;
  }
  auto initiate = lib.function<InitiateRSPFn>("InitiateRSP");
  auto run = lib.function<DoRspCyclesFn>("DoRspCycles");
  auto select = lib.function<RspSelectVectorUnitFn>("RspSelectVectorUnit");
  auto count = lib.function<RspInstructionsFn>("RspInstructions");
  if (!initiate || !run || !select || !count) {
    std::fprintf(stderr, "rsp_bench: %s lacks the benchmark entries\n", path.c_str());
    return 1;
  }

  Machine m;
  // The loop: 16 vector instructions and 2 scalar ones per turn.
  const uint32_t body[] = {
      vop(0x00, 1, 2, 3, 0),  vop(0x08, 4, 5, 6, 8),  vop(0x0F, 7, 1, 4, 2),  vop(0x0E, 8, 7, 3, 0),
      vop(0x10, 9, 8, 2, 0),  vop(0x11, 10, 9, 4, 4), vop(0x14, 11, 10, 5, 0), vop(0x15, 12, 11, 6, 12),
      vop(0x20, 13, 12, 7, 0), vop(0x23, 14, 13, 8, 3), vop(0x27, 15, 14, 9, 0), vop(0x28, 16, 15, 10, 0),
      vop(0x2C, 17, 16, 11, 9), vop(0x05, 18, 17, 12, 0), vop(0x0D, 19, 18, 13, 0), vop(0x06, 20, 19, 14, 5),
  };
  std::vector<uint32_t> code = {0x3C010000u | (uint32_t(iterations) >> 16),
                                0x34210000u | (uint32_t(iterations) & 0xFFFF)};  // lui/ori $1
  const size_t loop = code.size();
  for (uint32_t w : body) code.push_back(w);
  code.push_back(0x2421FFFFu);                                                 // addiu $1, $1, -1
  code.push_back(0x14200000u | (uint32_t(loop - (code.size() + 1)) & 0xFFFF));  // bnez $1, loop
  code.push_back(0);                                                          // nop
  code.push_back(0x0000000Du);                                                // break
  std::memcpy(m.imem, code.data(), code.size() * 4);
  for (int i = 0; i < 0x1000; ++i) m.dmem[i] = uint8_t(i * 37 + 11);

  RspInfo info{};
  info.swapped = 1;
  info.rdram = m.rdram.data();
  info.dmem = m.dmem;
  info.imem = m.imem;
  info.mi_intr = &m.mi;
  uint32_t** regs[] = {&info.sp_mem_addr, &info.sp_dram_addr, &info.sp_rd_len, &info.sp_wr_len,
                       &info.sp_status,   &info.sp_dma_full,  &info.sp_dma_busy, &info.sp_pc,
                       &info.sp_semaphore, &info.dpc_start,   &info.dpc_end,    &info.dpc_current,
                       &info.dpc_status,  &info.dpc_clock,    &info.dpc_bufbusy, &info.dpc_pipebusy,
                       &info.dpc_tmem};
  for (size_t i = 0; i < sizeof regs / sizeof regs[0]; ++i) *regs[i] = &m.regs[i];
  uint32_t cycles = 4;
  initiate(info, &cycles);

  std::printf("| vector routines | RSP instructions | seconds | RSP instructions per second |\n");
  std::printf("|---|---|---|---|\n");
  const char* names[] = {"scalar", "SSE2", "SSE4.1"};
  const int best = select(2);
  for (int impl : {0, best}) {
    select(impl);
    *info.sp_pc = 0;
    *info.sp_status = 0;
    const uint64_t before = count();
    const auto t0 = std::chrono::steady_clock::now();
    run(100);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const uint64_t n = count() - before;
    std::printf("| %s | %llu | %.3f | %.1f M |\n", names[impl], static_cast<unsigned long long>(n), s,
                double(n) / s / 1e6);
  }
  return 0;
}
