// Cartridge save memories on domain 2 (0x08000000): SRAM or FlashRAM, told
// apart by the game's first access.
#pragma once
#include <cstddef>
#include <cstdint>

enum SaveKind : int32_t { SAVE_UNDETERMINED = 0, SAVE_SRAM = -1, SAVE_FLASHRAM = 1 };
enum FlashMode : uint32_t {
  FLASH_NONE = 0,
  FLASH_ERASE = 1,
  FLASH_WRITE = 2,
  FLASH_READ = 3,
  FLASH_STATUS = 4,
};

// The cartridge save state; savestates store it whole (24 bytes).
struct FlashramState {
  int32_t save_kind;
  uint32_t mode;
  uint64_t status;         // low word first in the savestate record
  uint32_t erase_offset;   // byte offset into the image
  uint32_t write_pointer;  // RDRAM address of the 128 bytes to program
};
static_assert(sizeof(FlashramState) == 24);
static_assert(offsetof(FlashramState, status) == 8);
static_assert(offsetof(FlashramState, write_pointer) == 20);

extern FlashramState flashram_state;

constexpr uint32_t kSramSize = 0x8000;
constexpr uint32_t kFlashramSize = 0x20000;

// PI transfers of domain 2 (the PI registers give the addresses).
void sram_dma_to_rdram();
void sram_dma_from_rdram();
void flashram_dma_to_rdram();
void flashram_dma_from_rdram();
