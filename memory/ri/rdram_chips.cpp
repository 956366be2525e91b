#include "memory/ri/rdram_chips.h"

#include <cstring>

#include "memory/device_page.h"
#include "memory/memory.h"
#include "recompiler/records.h"

RdramChips rdram_chips;

namespace {

constexpr uint32_t kPages = kRdramSize >> 16;
constexpr uint32_t kBroadcast = 0x80000;
constexpr uint32_t kThresholds[kRdramChipSlots] = {12, 14, 11, 13};

// Bits 0-5 of the current control in the order of their Mode positions.
constexpr int kCurrentBit[6] = {6, 14, 22, 7, 15, 23};

uint32_t id_of_chip(int k) { return rdram_id_of(rdram_chips.chip[k].reg[RDRAM_DEVICE_ID]); }

// Chip k's chain input: tied high for chip 0, else the chain output of the
// chip before it, high while that one is in the chain with DE set.
bool in_chain(int k) {
  for (int j = 0; j < k; ++j)
    if (!(rdram_chips.chip[j].reg[RDRAM_MODE] & kRdramModeDE)) return false;
  return true;
}

bool answers(int k, uint32_t id) { return in_chain(k) && id_of_chip(k) == id; }

uint32_t chip_read(int k, uint32_t reg) {
  const uint32_t* r = rdram_chips.chip[k].reg;
  switch (reg) {
    case RDRAM_CONFIG: return kRdramDeviceType;
    case RDRAM_DEVICE_MANUF: return kRdramManufacturer;
    case RDRAM_DEVICE_ID: return r[reg] & kRdramIdBits;
    case RDRAM_MODE: return r[reg] ^ kRdramModeCurrent;
    default: return reg < kRdramChipRegisters ? r[reg] : 0;
  }
}

// ---- The data pages ---------------------------------------------------------
// Per 64 KB page: the bits of every byte that read back (0xFF plain, 0 when
// no chip answers), as last installed.
uint8_t page_drive[kPages];

uint8_t drive_of(int k) {
  const uint32_t current = rdram_current_of(rdram_chips.chip[k].reg[RDRAM_MODE]);
  uint8_t bits = 0;
  for (uint32_t b = 0; b < 8; ++b)
    if (current >= rdram_threshold(k) + b / 2) bits |= uint8_t(1u << b);
  return bits;
}

inline uint32_t drive32(uint32_t a) { return page_drive[(a >> 16) & (kPages - 1)] * 0x01010101u; }

void read_weakb() { *rdword = load8(rdram, address & 0x7FFFFF) & drive32(address) & 0xFF; }
void read_weakh() { *rdword = load16(rdram, address & 0x7FFFFF) & drive32(address) & 0xFFFF; }
void read_weak() { *rdword = load32(rdram, address & 0x7FFFFF) & drive32(address); }
void read_weakd() {
  const uint64_t m = drive32(address);
  *rdword = load64(rdram, address & 0x7FFFFF) & (m << 32 | m);
}
void write_weakb() { store8(rdram, address & 0x7FFFFF, wbyte); }
void write_weakh() { store16(rdram, address & 0x7FFFFF, whword); }
void write_weak() { store32(rdram, address & 0x7FFFFF, wword); }
void write_weakd() { store64(rdram, address & 0x7FFFFF, wdword); }
void read_absent() { *rdword = 0; }
void write_absent() {}

// Writes reach the chip whatever its output current; reads keep the bits
// that switched.
const DeviceHandlers weak_page = {read_weakb, read_weakh, read_weak, read_weakd,
                                  write_weakb, write_weakh, write_weak, write_weakd};
const DeviceHandlers absent_page = {read_absent, read_absent, read_absent, read_absent,
                                    write_absent, write_absent, write_absent, write_absent};

void follow_chips() {
  uint8_t drive[kPages] = {};
  for (int k = 0; k < rdram_chips.fitted; ++k) {
    if (!in_chain(k)) continue;
    const uint32_t first = (id_of_chip(k) >> 1) * (kRdramChipSize >> 16);
    const uint8_t bits = drive_of(k);
    for (uint32_t p = first; p < first + (kRdramChipSize >> 16) && p < kPages; ++p)
      drive[p] |= bits;
  }
  for (uint32_t p = 0; p < kPages; ++p) {
    if (drive[p] == page_drive[p]) continue;
    page_drive[p] = drive[p];
    map_rdram_page(p, drive[p] == 0xFF ? nullptr : drive[p] ? &weak_page : &absent_page);
    // Code that reaches RDRAM past the tables would miss these handlers:
    // from now on it goes through them, and what was decoded is decoded again.
    if (drive[p] != 0xFF && fast_rdram_test) {
      fast_rdram_test = 0;
      std::memset(invalid_code, 1, 0x100000);
    }
  }
}

// ---- The register space ------------------------------------------------------
uint32_t space_read32(uint32_t a) {
  const uint32_t off = a & 0xFFFFF;
  if (off & kBroadcast) return 0;
  const uint32_t id = (off >> 10) & 0x1FF, reg = (off >> 2) & 0xFF;
  uint32_t v = 0;  // chips answering together drive the bus together
  for (int k = 0; k < rdram_chips.fitted; ++k)
    if (answers(k, id)) v |= chip_read(k, reg);
  return v;
}

// A write; `keep` has the bits of the register that a narrow write leaves.
void space_write32(uint32_t a, uint32_t value, uint32_t keep) {
  const uint32_t off = a & 0xFFFFF;
  const uint32_t id = (off >> 10) & 0x1FF, reg = (off >> 2) & 0xFF;
  if (reg >= kRdramChipRegisters || reg == RDRAM_CONFIG || reg == RDRAM_DEVICE_MANUF) {
    follow_chips();
    return;
  }
  // Who receives it is decided before anything changes.
  bool to[kRdramChipSlots] = {};
  for (int k = 0; k < rdram_chips.fitted; ++k) to[k] = (off & kBroadcast) || answers(k, id);
  for (int k = 0; k < rdram_chips.fitted; ++k) {
    uint32_t& r = rdram_chips.chip[k].reg[reg];
    if (to[k]) r = (r & keep) | (value & ~keep);
  }
  follow_chips();
}

void chipb_read() { *rdword = pick_byte(space_read32(address & ~3u), address); }
void chiph_read() { *rdword = pick_half(space_read32(address & ~3u), address); }
void chip_read32() { *rdword = space_read32(address); }
void chipd_read() {
  *rdword = uint64_t(space_read32(address)) << 32 | space_read32(address + 4);
}
void chipb_write() {
  const uint32_t shift = (3 - (address & 3)) * 8;
  space_write32(address & ~3u, uint32_t(wbyte) << shift, ~(0xFFu << shift));
}
void chiph_write() {
  const uint32_t shift = (2 - (address & 2)) * 8;
  space_write32(address & ~3u, uint32_t(whword) << shift, ~(0xFFFFu << shift));
}
void chip_write32() { space_write32(address, wword, 0); }
void chipd_write() {
  const uint64_t v = wdword;
  const uint32_t a = address;
  space_write32(a, uint32_t(v >> 32), 0);
  space_write32(a + 4, uint32_t(v), 0);
}

const DeviceHandlers chip_space = {chipb_read, chiph_read, chip_read32, chipd_read,
                                   chipb_write, chiph_write, chip_write32, chipd_write};

}  // namespace

uint32_t rdram_id_value(uint32_t id) {
  return (id & 0x3F) << 26 | (id >> 6 & 1) << 23 | (id >> 7 & 1) << 15 | (id >> 8 & 1) << 7;
}

uint32_t rdram_id_of(uint32_t v) {
  return (v >> 26 & 0x3F) | (v >> 23 & 1) << 6 | (v >> 15 & 1) << 7 | (v >> 7 & 1) << 8;
}

uint32_t rdram_current_field(uint32_t current) {
  uint32_t v = 0;
  for (int i = 0; i < 6; ++i)
    if (!(current >> i & 1)) v |= 1u << kCurrentBit[i];
  return v;
}

uint32_t rdram_current_of(uint32_t mode) {
  uint32_t c = 0;
  for (int i = 0; i < 6; ++i)
    if (!(mode >> kCurrentBit[i] & 1)) c |= 1u << i;
  return c;
}

uint32_t rdram_threshold(int k) { return kThresholds[k]; }

void rdram_select(bool chips, int fitted) {
  std::memset(&rdram_chips, 0, sizeof rdram_chips);
  std::memset(page_drive, 0xFF, sizeof page_drive);
  for (uint32_t p = 0; p < kPages; ++p) map_rdram_page(p, nullptr);
  rdram_chips.selected = chips;
  rdram_chips.fitted = fitted < 0 ? 0 : fitted > kRdramChipSlots ? kRdramChipSlots : fitted;
  map_rdram_register_space(chips ? &chip_space : nullptr);
}
