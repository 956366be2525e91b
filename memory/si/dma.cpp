// SI DMA: the 64 bytes of PIF RAM to and from RDRAM. PIF RAM is in console
// byte order, RDRAM in host words, so each word is byte-reversed on the way.
#include <cstdio>

#include "core/emu/run_state.h"
#include "core/events/events.h"
#include "memory/dma.h"
#include "memory/pif/pif.h"
#include "memory/si/registers.h"

namespace {

constexpr uint32_t kPifRamAddress = 0x1FC007C0;

void check_pif_address(uint32_t a) {
  if (dma_physical_address(a) == kPifRamAddress) return;
  std::printf("unknown SI use\n");
  request_stop();
}

uint64_t dram_base() { return dma_dram_address(si_register.si_dram_addr) & ~3u; }

}  // namespace

void si_dma_to_pif() {
  check_pif_address(si_register.si_pif_addr_wr64b);
  const uint64_t base = dram_base();
  for (uint32_t i = 0; i < 64; ++i) PIF_RAM[i] = dma_rdram_read8(base + i);
  update_pif_write();
  sync_count();
  add_event(SI_INT, kSiDelay);
}

void si_dma_to_rdram() {
  check_pif_address(si_register.si_pif_addr_rd64b);
  update_pif_read();
  const uint64_t base = dram_base();
  for (uint32_t i = 0; i < 64; ++i) dma_rdram_write8(base + i, PIF_RAM[i]);
  dma_invalidate_rdram(base, 64);
  sync_count();
  add_event(SI_INT, kSiDelay);
}
