// DMA between RDRAM and the cartridge, the RSP memories and PIF RAM. The
// copy happens inside the register write that starts it; only the
// completion is an event.
#pragma once
#include <cstdint>

#include "memory/memory.h"

void pi_dma_to_cart();    // PI RD_LEN: RDRAM to cartridge save memory
void pi_dma_to_rdram();   // PI WR_LEN: cartridge to RDRAM
void sp_dma_to_rsp();     // SP RD_LEN: RDRAM to RSP memory
void sp_dma_to_rdram();   // SP WR_LEN: RSP memory to RDRAM
// After a savestate load: the SP DMA engine's addresses from the registers.
void sp_dma_rebuild_position();
void si_dma_to_pif();     // SI PIF_ADDR_WR64B: RDRAM to PIF RAM, then commands
void si_dma_to_rdram();   // SI PIF_ADDR_RD64B: results, then PIF RAM to RDRAM

// The physical address a device address register names: programs write
// them as KSEG0 or KSEG1 addresses as often as physical ones, and the
// interfaces see only the low 29 bits.
inline uint32_t dma_physical_address(uint32_t reg) { return reg & 0x1FFFFFFF; }

// The RDRAM address of a PI or SI transfer: the interfaces' DRAM address
// registers hold 24 bits, so software that writes a KSEG0/KSEG1 address
// still reaches RDRAM.
inline uint32_t dma_dram_address(uint32_t reg) { return reg & 0xFFFFFF; }

// RDRAM bytes as DMA sees them: addresses beyond the 8 MB read as 0 and
// writes there are dropped. Addresses are 64-bit so that a range starting
// near 4 GB does not wrap onto low memory.
inline uint8_t dma_rdram_read8(uint64_t a) {
  return a < kRdramSize ? load8(rdram, uint32_t(a)) : 0;
}
inline void dma_rdram_write8(uint64_t a, uint8_t v) {
  if (a < kRdramSize) store8(rdram, uint32_t(a), v);
}

// Byte copies between RDRAM and a device memory held as host words,
// area_size bytes long, from byte `offset` of the area on. Bytes beyond the
// area read as 0 on the way to RDRAM and are dropped on the way in; RDRAM
// bounds are those of dma_rdram_read8 / dma_rdram_write8. A copy to RDRAM
// marks the code it overwrote for decoding again.
void dma_area_to_rdram(const void* area, uint64_t area_size, uint64_t offset, uint64_t dram,
                       uint64_t length);
void dma_rdram_to_area(void* area, uint64_t area_size, uint64_t offset, uint64_t dram,
                       uint64_t length);

// Marks the decoded code pages (cached and uncached views) that a DMA wrote
// between start and start + length as invalid, so they are decoded again
// before they run. Nothing to do under the pure interpreter.
void dma_invalidate_rdram(uint64_t start, uint64_t length);
