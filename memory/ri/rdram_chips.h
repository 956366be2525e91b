// The RDRAM chips behind the RDRAM register space (physical 0x03F00000 to
// 0x03FFFFFF), as a cartridge's own boot code meets them at power-on: four
// 2 MB chips (8 MB; two without the expansion pak) on one daisy chain.
//
// Register space address: bit 19 broadcast (writes reach every chip),
// bits 18-10 the device ID, bits 9-2 the register. A chip answers a
// per-chip access when its ID matches and its chain input is high: chip 0
// has it tied high, every further chip gets it once the chip before it has
// DE set in its Mode register. Each chip holds the data of 2 MB from
// (ID & ~1) MB on.
//
// Mode register: DE is bit 25; the 6-bit current control sits in bits 6,
// 14, 22, 7, 15 and 23 (bits 0-5 of the value in that order), written
// complemented and read back as the current in effect. Data read from a
// chip driven with too little current reads 0 in the bits whose output did
// not switch: bit b of every byte switches at the chip's threshold + b / 2.
//
// Cartridges whose boot code the boot state knows have always booted
// against the plain register page of the memory map, and the runs recorded
// with them depend on the counts that gives, so the chips are selected only
// for other boot code. Until the first write
// into the register space the data pages stay plain (boot code that does
// not initialise the chips finds memory as the boot state leaves it); from
// then on each 64 KB RDRAM page answers as the chips set it up: plainly,
// with its weak bits reading 0, or not at all (reads 0, writes dropped).
// DMA and instruction fetch go by address and do not consult the chips.
// The first page that answers otherwise than plainly clears the fast RDRAM
// test flag for the run and has decoded code decoded again, as the frame
// buffer watch does, so no core reaches RDRAM past these handlers.
// The chips' state is not part of the register blocks that savestates keep.
#pragma once
#include <cstdint>

constexpr int kRdramChipSlots = 4;
constexpr uint32_t kRdramChipSize = 0x200000;

// Register indices within a chip (address bits 9-2).
enum : uint32_t {
  RDRAM_CONFIG = 0,  // device type, read-only
  RDRAM_DEVICE_ID,
  RDRAM_DELAY,
  RDRAM_MODE,
  RDRAM_REF_INTERVAL,
  RDRAM_REF_ROW,
  RDRAM_RAS_INTERVAL,
  RDRAM_MIN_INTERVAL,
  RDRAM_ADDR_SELECT,
  RDRAM_DEVICE_MANUF,  // read-only
  kRdramChipRegisters,
};

constexpr uint32_t kRdramDeviceType = 0xB4190010;    // 18 Mbit, 2 MB of 9-bit bytes
constexpr uint32_t kRdramManufacturer = 0x00000500;
constexpr uint32_t kRdramModeDE = 0x02000000;
constexpr uint32_t kRdramModeCurrent = 0x00C0C0C0;  // the current control bits
constexpr uint32_t kRdramIdBits = 0xFC808080;       // ID bits 0-5, 6, 7, 8

struct RdramChip {
  uint32_t reg[kRdramChipRegisters];  // as written; the read-only ones unused
};

struct RdramChips {
  bool selected;    // the register space is the chips' (else the plain page)
  int fitted;       // chips present
  RdramChip chip[kRdramChipSlots];
};
extern RdramChips rdram_chips;

// Part of every run's start: the plain register page (chips = false), or
// the chips at power-on with `fitted` of them present (IDs 0, DE clear,
// current control 0 as written, that is the most current).
void rdram_select(bool chips, int fitted = kRdramChipSlots);

// Encodings of the Mode and DeviceId fields.
uint32_t rdram_id_value(uint32_t id);          // ID (9 bits) -> DeviceId value
uint32_t rdram_id_of(uint32_t value);          // DeviceId value -> ID
uint32_t rdram_current_field(uint32_t current);  // current (6 bits) -> Mode bits, as written
uint32_t rdram_current_of(uint32_t mode);      // Mode as written -> current in effect

// The current at which chip k's first output bits switch.
uint32_t rdram_threshold(int k);
