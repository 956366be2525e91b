// PI DMA: cartridge ROM and domain-2 save memory to and from RDRAM.
#include <cstdio>

#include "core/emu/boot_state.h"
#include "core/events/events.h"
#include "core/r4300/state.h"
#include "memory/cart/cart.h"
#include "memory/dma.h"
#include "memory/pi/registers.h"

namespace {

constexpr uint32_t kPiStatusDmaBusy = 0x1;
constexpr uint32_t kPiStatusIoBusy = 0x2;
constexpr uint32_t kSaveDelay = 4096;

void complete(uint32_t status_bits, uint32_t delay) {
  pi_register.read_pi_status_reg |= status_bits;
  sync_count();
  add_event(PI_INT, delay);
}

bool in_domain2(uint32_t cart) { return cart >= 0x08000000 && cart <= 0x0800FFFF; }

// While the game still boots, its boot code reads the memory size from a
// fixed RDRAM word that a ROM transfer may have overwritten. The boot code
// is still in SP data memory then, which tells the boot chip.
void write_boot_memory_size() {
  if (uint64_t(r4300.cop0[CP0_COUNT]) + r4300.count_total >= 0x100000) return;
  switch (boot_chip_kind()) {
    case 1: case 2: case 3: case 6: store32(rdram, 0x318, 0x800000); break;
    case 5: store32(rdram, 0x3F0, 0x800000); break;
    default: break;
  }
}

void rom_to_rdram() {
  const uint32_t offset = pi_register.pi_cart_addr_reg & 0x3FFFFFF;
  const uint32_t dram = dma_dram_address(pi_register.pi_dram_addr_reg);
  uint64_t length = uint64_t(pi_register.pi_wr_len_reg & 0xFFFFFF) + 1;
  if (offset <= rom_size) {
    if (offset + length > rom_size) length = rom_size - offset;
    if (dram <= kRdramSize - 1 && dram + length > kRdramSize) length = kRdramSize - dram;
    if (dram <= kRdramSize - 1) {
      // The image may end inside a host word: bytes whose stored position
      // lies past its end read as 0.
      for (uint64_t i = 0; i < length; ++i) {
        const uint64_t src = (offset + i) ^ 3;
        store8(rdram, uint32_t(dram + i), src < rom_size ? rom[src] : 0);
      }
      dma_invalidate_rdram(dram, length);
    }
  }
  // A transfer from beyond the image copies nothing but takes the time of
  // the length asked for.
  write_boot_memory_size();
  complete(kPiStatusDmaBusy | kPiStatusIoBusy, uint32_t(length >> 3));
}

}  // namespace

void pi_dma_to_rdram() {
  const uint32_t cart = dma_physical_address(pi_register.pi_cart_addr_reg);
  if (in_domain2(cart)) {
    if (flashram_state.save_kind == SAVE_FLASHRAM) flashram_dma_to_rdram();
    else sram_dma_to_rdram();
    complete(kPiStatusDmaBusy, kSaveDelay);
  } else if (cart < 0x10000000) {
    if (cart < 0x06000000 || cart > 0x07FFFFFF) std::printf("unknown dma write:%x\n", cart);
    complete(kPiStatusDmaBusy, kSaveDelay);
  } else if (cart >= 0x1FC00000) {
    complete(kPiStatusDmaBusy, kSaveDelay);
  } else {
    rom_to_rdram();
  }
}

void pi_dma_to_cart() {
  const uint32_t cart = dma_physical_address(pi_register.pi_cart_addr_reg);
  if (!in_domain2(cart)) std::printf("unknown dma read\n");
  else if (flashram_state.save_kind == SAVE_FLASHRAM) flashram_dma_from_rdram();
  else sram_dma_from_rdram();
  complete(kPiStatusDmaBusy, kSaveDelay);
}
