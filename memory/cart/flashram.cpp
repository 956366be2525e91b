// FlashRAM: a status register at 0x08000000, a command register at
// 0x08010000 and data moved by PI DMA. The image is held as 32-bit host
// words, as the file stores it; erased memory reads 0xFF.
#include <cstdio>

#include "core/emu/run_state.h"
#include "memory/cart/cart.h"
#include "memory/cart/save_files.h"
#include "memory/dma.h"
#include "memory/isviewer.h"
#include "memory/pi/registers.h"

FlashramState flashram_state;

// The cartridge's save state and its debug output area start clean at
// every run; the save memories are read from their files again.
void reset_cart_saves() {
  // Zeroing makes the save kind undetermined again, so the next accesses decide it afresh. An
  // image whose last write to the same file failed is kept by the drop below.
  flashram_state = FlashramState{};
  drop_save_memories();
  isviewer_reset();
}

namespace {

// A 32-bit status read returns the upper half of these values; a status DMA delivers both halves,
// upper first.
constexpr uint64_t kStatusErase = 0x1111800800C20000ull;
constexpr uint64_t kStatusEraseAddress = 0x1111800400C20000ull;
constexpr uint64_t kStatusStatus = 0x1111800100C20000ull;
constexpr uint64_t kStatusRead = 0x11118004F0000000ull;
constexpr uint32_t kPageBytes = 128;

// Carries out the operation that earlier commands set up in mode and erase_offset; command() calls
// it for 0xD2 and then clears the mode, so a repeated 0xD2 does nothing.
void execute() {
  const uint32_t offset = flashram_state.erase_offset;
  switch (flashram_state.mode) {
    case FLASH_NONE:
    case FLASH_STATUS:
      break;
    case FLASH_ERASE: {
      uint8_t* flash = save_memory(SAVE_MEM_FLASHRAM);
      // The page number can reach 0xFFFF, far past the image, so each byte is checked: page 0x3FF
      // starts at 0x1FF80 and fits, page 0x400 starts at 0x20000 and erases nothing.
      for (uint64_t i = 0; i < kPageBytes; ++i)
        if (offset + i < kFlashramSize) store8(flash, uint32_t(offset + i), 0xFF);
      save_memory_changed(SAVE_MEM_FLASHRAM);
      break;
    }
    // The 128 bytes leave RDRAM only now, from the address the earlier DMA recorded, not at the
    // time of that DMA.
    case FLASH_WRITE:
      dma_rdram_to_area(save_memory(SAVE_MEM_FLASHRAM), kFlashramSize, offset,
                        flashram_state.write_pointer, kPageBytes);
      save_memory_changed(SAVE_MEM_FLASHRAM);
      break;
    // FLASH_READ ends up here too: executing in read mode stops the run.
    default:
      std::printf("unknown flashram command with mode:%x\n", flashram_state.mode);
      request_stop();
      break;
  }
}

// The top byte selects the command and the low 16 bits carry a page number, so 0x4B000002 sets
// byte offset 0x100. Erase takes 0x4B, 0x78, 0xD2; programming takes 0xB4, a DMA from RDRAM, 0xA5,
// 0xD2.
void command(uint32_t word) {
  switch (word >> 24) {
    case 0x4B: flashram_state.erase_offset = (word & 0xFFFF) * kPageBytes; break;
    case 0x78:
      flashram_state.mode = FLASH_ERASE;
      flashram_state.status = kStatusErase;
      break;
    case 0xA5:
      flashram_state.erase_offset = (word & 0xFFFF) * kPageBytes;
      flashram_state.status = kStatusEraseAddress;
      break;
    case 0xB4: flashram_state.mode = FLASH_WRITE; break;
    case 0xD2:
      execute();
      flashram_state.mode = FLASH_NONE;
      break;
    case 0xE1:
      flashram_state.mode = FLASH_STATUS;
      flashram_state.status = kStatusStatus;
      break;
    case 0xF0:
      flashram_state.mode = FLASH_READ;
      flashram_state.status = kStatusRead;
      break;
    default: std::printf("unknown flashram command:%x\n", word); break;
  }
}

void read_status32() {
  if (flashram_state.save_kind == SAVE_SRAM || (address & 0xFFFF) != 0) {
    std::printf("unknown read in read_flashram_status\n");
    return;
  }
  *rdword = uint32_t(flashram_state.status >> 32);
  // A successful access settles the kind as FlashRAM; once it is SRAM, the check above refuses the
  // access.
  flashram_state.save_kind = SAVE_FLASHRAM;
}
void read_status8() { std::printf("read_flashram_statusb\n"); }
void read_status16() { std::printf("read_flashram_statush\n"); }
void read_status64() { std::printf("read_flashram_statusd\n"); }

void write_command32() {
  if (flashram_state.save_kind == SAVE_SRAM || (address & 0xFFFF) != 0) {
    std::printf("unknown write in write_flashram_command\n");
    return;
  }
  command(wword);
  flashram_state.save_kind = SAVE_FLASHRAM;
}
void write_command8() { std::printf("write_flashram_commandb\n"); }
void write_command16() { std::printf("write_flashram_commandh\n"); }
void write_command64() { std::printf("write_flashram_commandd\n"); }

}  // namespace

void flashram_dma_to_rdram() {
  const uint64_t dram = dma_dram_address(pi_register.pi_dram_addr_reg);
  switch (flashram_state.mode) {
    case FLASH_READ: {
      // The cartridge address counts 16-bit units: 0x80 means byte 0x100, and the largest, 0xFFFF,
      // gives 0x1FFFE, still inside the image.
      const uint64_t offset = uint64_t(pi_register.pi_cart_addr_reg & 0xFFFF) * 2;
      // The register holds the length minus one, so 0x7F moves 128 bytes.
      const uint64_t length = uint64_t(pi_register.pi_wr_len_reg & 0xFFFFFF) + 1;
      dma_area_to_rdram(save_memory(SAVE_MEM_FLASHRAM), kFlashramSize, offset, dram, length);
      break;
    }
    case FLASH_STATUS: {
      const uint64_t word = dram & ~uint64_t(3);
      // Each half is checked on its own, so a status DMA at the very end of RDRAM stores just the
      // half that fits.
      if (word + 4 <= kRdramSize) store32(rdram, uint32_t(word), uint32_t(flashram_state.status >> 32));
      if (word + 8 <= kRdramSize) store32(rdram, uint32_t(word + 4), uint32_t(flashram_state.status));
      dma_invalidate_rdram(word, 8);
      break;
    }
    default:
      std::printf("unknown dma_read_flashram:%x\n", flashram_state.mode);
      request_stop();
      break;
  }
}

void flashram_dma_from_rdram() {
  if (flashram_state.mode == FLASH_WRITE) {
    // Nothing is copied yet; execute() programs the page from this address once 0xD2 arrives.
    flashram_state.write_pointer = dma_dram_address(pi_register.pi_dram_addr_reg);
    return;
  }
  std::printf("unknown dma_read_flashram:%x\n", flashram_state.mode);
  request_stop();
}

const DeviceHandlers flashram_handlers = {read_status8,    read_status16,   read_status32,
                                          read_status64,   write_command8,  write_command16,
                                          write_command32, write_command64};
