// Temporary device pages until the device handlers land: plain register
// pages over the register maps, PIF bytes, no FlashRAM.
#include <cstring>

#include "memory/memory.h"

namespace {

// Each expansion defines eight handlers, one for each width and direction. The number is the
// access width in bytes; the address and data travel through the shared access variables.
#define DEFAULT_REGISTER_PAGE(name, map)                                 \
  void read_##name##b() { *rdword = reg_read(map, 1); }                  \
  void read_##name##h() { *rdword = reg_read(map, 2); }                  \
  void read_##name() { *rdword = reg_read(map, 4); }                     \
  void read_##name##d() { *rdword = reg_read(map, 8); }                  \
  void write_##name##b() { reg_write(map, 1); }                          \
  void write_##name##h() { reg_write(map, 2); }                          \
  void write_##name() { reg_write(map, 4); }                             \
  void write_##name##d() { reg_write(map, 8); }

DEFAULT_REGISTER_PAGE(sp, sp_map)
DEFAULT_REGISTER_PAGE(dpc, dpc_map)
DEFAULT_REGISTER_PAGE(mi, mi_map)
DEFAULT_REGISTER_PAGE(vi, vi_map)
DEFAULT_REGISTER_PAGE(ai, ai_map)
DEFAULT_REGISTER_PAGE(pi, pi_map)
DEFAULT_REGISTER_PAGE(si, si_map)
#undef DEFAULT_REGISTER_PAGE

void read_zero() { *rdword = 0; }
void write_ignore() {}

// Builds the value with the first byte on top, so pif_area is held in console byte order and not
// as host words: bytes 12 34 read as 0x1234. Each index wraps at 0x800, so a read that starts near
// the end goes on at offset 0.
uint64_t pif_bytes(int n) {
  uint32_t off = address & 0x7FF;
  uint64_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | pif_area[(off + i) & 0x7FF];
  return v;
}
void read_pifb() { *rdword = pif_bytes(1); }
void read_pifh() { *rdword = pif_bytes(2); }
void read_pif() { *rdword = pif_bytes(4); }
void read_pifd() { *rdword = pif_bytes(8); }
// Inverse of pif_bytes: goes from the last byte to the first, taking the low byte of v each time.
// Storing 0x1234 with n = 2 puts 0x34 at off + 1, then 0x12 at off.
void pif_store(uint64_t v, int n) {
  uint32_t off = address & 0x7FF;
  for (int i = n - 1; i >= 0; --i, v >>= 8) pif_area[(off + i) & 0x7FF] = uint8_t(v);
}
void write_pifb() { pif_store(wbyte, 1); }
void write_pifh() { pif_store(whword, 2); }
void write_pif() { pif_store(wword, 4); }
void write_pifd() { pif_store(wdword, 8); }

}  // namespace

// The order must match the fields of DeviceHandlers: reads by rising width, then writes.
#define HANDLERS(name) \
  {read_##name##b, read_##name##h, read_##name, read_##name##d, \
   write_##name##b, write_##name##h, write_##name, write_##name##d}
const DeviceHandlers sp_handlers = HANDLERS(sp);
const DeviceHandlers dpc_handlers = HANDLERS(dpc);
const DeviceHandlers mi_handlers = HANDLERS(mi);
const DeviceHandlers vi_handlers = HANDLERS(vi);
const DeviceHandlers ai_handlers = HANDLERS(ai);
const DeviceHandlers pi_handlers = HANDLERS(pi);
const DeviceHandlers si_handlers = HANDLERS(si);
const DeviceHandlers pif_handlers = HANDLERS(pif);
#undef HANDLERS
// build_memory_map takes only the reads of this set for page 0x8800 and only the writes for
// 0x8801.
const DeviceHandlers flashram_handlers = {read_zero, read_zero, read_zero, read_zero,
                                          write_ignore, write_ignore, write_ignore, write_ignore};

void reset_cart_saves() {}
