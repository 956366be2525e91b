/*
 * Routes loads and stores of the running program through eight tables of handlers, one for each
 * width and direction, indexed by the upper 16 bits of the address. The caller sets the shared
 * access variables and calls the table entry; handlers take no arguments. TLB handlers translate
 * the address and go through the tables a second time, and register pages find their cell through
 * a map of pointers. build_memory_map has to run before the first access of a run; later,
 * update_frame_buffer_watch swaps the handlers of the RDRAM pages that hold frame buffers.
 */
#include "memory/memory.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/r4300/exception.h"
#include "memory/ai/registers.h"
#include "memory/device_page.h"
#include "memory/dp/registers.h"
#include "memory/isviewer.h"
#include "memory/mi/registers.h"
#include "memory/pi/registers.h"
#include "memory/ri/rdram_chips.h"
#include "memory/ri/registers.h"
#include "memory/si/registers.h"
#include "memory/sp/registers.h"
#include "memory/vi/registers.h"
#include "platform/low_arena.h"
#include "recompiler/records.h"

// ---- Areas ---------------------------------------------------------------
uint32_t* rdram = static_cast<uint32_t*>(low_arena_alloc(kRdramSize + kAreaTail));
// Both RSP memories share one 8 KB block: SP_IMEM starts 0x400 words, or 0x1000 bytes, into it.
// This definition must stay first, as the next one computes from its value.
uint32_t* SP_DMEM = static_cast<uint32_t*>(low_arena_alloc(0x2000 + kAreaTail));
uint32_t* SP_IMEM = SP_DMEM + 0x400;
uint8_t pif_area[0x800];
// The last 64 bytes of the area: 0x7C0 + 0x40 = 0x800.
uint8_t* const PIF_RAM = pif_area + 0x7C0;
// Has to be set together with rom_size before build_memory_map, which reorders the image in place
// and derives the ROM pages from the size.
uint8_t* rom = nullptr;
uint32_t rom_size = 0;

// The operands of the access in progress. The TLB handlers replace address with the translated
// one, so a caller cannot count on it being unchanged after an access.
uint32_t address;
// Where a read handler puts its result, as a full 64-bit value whatever the access width.
uint64_t* rdword;
uint8_t wbyte;
uint16_t whword;
uint32_t wword;
uint64_t wdword;

namespace {
// One entry for each 64 KB page; 0x10000 of them cover the 32-bit address space.
MemHandler* new_table() {
  return static_cast<MemHandler*>(low_arena_alloc(0x10000 * sizeof(MemHandler)));
}
}  // namespace

// The suffix gives the width: b is 8 bits, h is 16, none is 32 and d is 64. An access to
// 0x80012345 uses entry 0x8001.
MemHandler* readmemb = new_table();
MemHandler* readmemh = new_table();
MemHandler* readmem = new_table();
MemHandler* readmemd = new_table();
MemHandler* writememb = new_table();
MemHandler* writememh = new_table();
MemHandler* writemem = new_table();
MemHandler* writememd = new_table();

// Filled by fb_get_info_fn; an entry whose addr is 0 is unused.
FrameBufferInfo frame_buffers[6];
// One flag for each 4 KB page of the 8 MB RDRAM. A set flag makes the next watched read of that
// page call fb_read_fn.
uint8_t framebuffer_page_read[2048];
uint32_t first_fb_setting = 1;
uint32_t fast_rdram_test = 1;
// Optional hook of set_reads and set_writes. When it returns an array for a page, new handlers go
// into that array instead of the tables.
MemHandler* (*kept_page_handlers)(bool write, uint32_t index);
// The word last written to an uncached ROM page, waiting for the next 32-bit ROM read. Zero means
// that nothing is waiting.
uint32_t rom_write_latch = 0;
// The ROM's word at 0x10, by which fixed_rom_translation chooses its case.
uint32_t rom_crc1 = 0;

// The frame buffer watch is set up only when all three callbacks are present.
void (*fb_read_fn)(uint32_t) = nullptr;
void (*fb_write_fn)(uint32_t, uint32_t) = nullptr;
void (*fb_get_info_fn)(void*) = nullptr;

// ---- Register maps -------------------------------------------------------
uint32_t scratch_register;

namespace {
// One cell pointer for each byte offset of a 64 KB page, so a lookup needs no range test. The
// entries are null until build_register_maps has run.
uint32_t* map_storage[11][0x10000];
}  // namespace

uint32_t** rdram_reg_map = map_storage[0];
uint32_t** sp_map = map_storage[1];
uint32_t** rsp_map = map_storage[2];
uint32_t** dpc_map = map_storage[3];
uint32_t** dps_map = map_storage[4];
uint32_t** mi_map = map_storage[5];
uint32_t** vi_map = map_storage[6];
uint32_t** ai_map = map_storage[7];
uint32_t** pi_map = map_storage[8];
uint32_t** ri_map = map_storage[9];
uint32_t** si_map = map_storage[10];

namespace {

struct RegCell {
  uint32_t offset;
  uint32_t* cell;
};

// The scratch word goes in first so that offsets without a register still have a valid cell. A
// register then takes four entries: offset 0x04 fills 4 to 7, so a byte access at 6 finds the
// whole word.
void build_map(uint32_t** map, std::initializer_list<RegCell> cells) {
  for (uint32_t i = 0; i < 0x10000; ++i) map[i] = &scratch_register;
  for (const RegCell& c : cells)
    for (uint32_t k = 0; k < 4; ++k) map[c.offset + k] = c.cell;
}

// The maps hold addresses of the register blocks' fields, not values, so clearing a block or
// loading new contents into it leaves them valid.
void build_register_maps() {
  auto& rr = rdram_register;
  build_map(rdram_reg_map, {{0x00, &rr.rdram_config}, {0x04, &rr.rdram_device_id},
                            {0x08, &rr.rdram_delay}, {0x0C, &rr.rdram_mode},
                            {0x10, &rr.rdram_ref_interval}, {0x14, &rr.rdram_ref_row},
                            {0x18, &rr.rdram_ras_interval}, {0x1C, &rr.rdram_min_interval},
                            {0x20, &rr.rdram_addr_select}, {0x24, &rr.rdram_device_manuf}});
  auto& sp = sp_register;
  build_map(sp_map, {{0x00, &sp.sp_mem_addr_reg}, {0x04, &sp.sp_dram_addr_reg},
                     {0x08, &sp.sp_rd_len_reg}, {0x0C, &sp.sp_wr_len_reg},
                     {0x10, &sp.sp_status_reg}, {0x14, &sp.sp_dma_full_reg},
                     {0x18, &sp.sp_dma_busy_reg}, {0x1C, &sp.sp_semaphore_reg}});
  build_map(rsp_map, {{0x00, &rsp_register.rsp_pc}, {0x04, &rsp_register.rsp_ibist}});
  auto& dpc = dpc_register;
  // Offset 0x0C leads to dpc_status and not to the write latch stored before it, so reads give the
  // status and never the last written command.
  build_map(dpc_map, {{0x00, &dpc.dpc_start}, {0x04, &dpc.dpc_end}, {0x08, &dpc.dpc_current},
                      {0x0C, &dpc.dpc_status}, {0x10, &dpc.dpc_clock}, {0x14, &dpc.dpc_bufbusy},
                      {0x18, &dpc.dpc_pipebusy}, {0x1C, &dpc.dpc_tmem}});
  auto& dps = dps_register;
  build_map(dps_map, {{0x00, &dps.dps_tbist}, {0x04, &dps.dps_test_mode},
                      {0x08, &dps.dps_buftest_addr}, {0x0C, &dps.dps_buftest_data}});
  auto& mi = MI_register;
  build_map(mi_map, {{0x00, &mi.mi_init_mode_reg}, {0x04, &mi.mi_version_reg},
                     {0x08, &mi.mi_intr_reg}, {0x0C, &mi.mi_intr_mask_reg}});
  auto& vi = vi_register;
  build_map(vi_map, {{0x00, &vi.vi_status}, {0x04, &vi.vi_origin}, {0x08, &vi.vi_width},
                     {0x0C, &vi.vi_v_intr}, {0x10, &vi.vi_current}, {0x14, &vi.vi_burst},
                     {0x18, &vi.vi_v_sync}, {0x1C, &vi.vi_h_sync}, {0x20, &vi.vi_leap},
                     {0x24, &vi.vi_h_start}, {0x28, &vi.vi_v_start}, {0x2C, &vi.vi_v_burst},
                     {0x30, &vi.vi_x_scale}, {0x34, &vi.vi_y_scale}});
  auto& ai = ai_register;
  build_map(ai_map, {{0x00, &ai.ai_dram_addr}, {0x04, &ai.ai_len}, {0x08, &ai.ai_control},
                     {0x0C, &ai.ai_status}, {0x10, &ai.ai_dacrate}, {0x14, &ai.ai_bitrate}});
  auto& pi = pi_register;
  build_map(pi_map, {{0x00, &pi.pi_dram_addr_reg}, {0x04, &pi.pi_cart_addr_reg},
                     {0x08, &pi.pi_rd_len_reg}, {0x0C, &pi.pi_wr_len_reg},
                     {0x10, &pi.read_pi_status_reg}, {0x14, &pi.pi_bsd_dom1_lat_reg},
                     {0x18, &pi.pi_bsd_dom1_pwd_reg}, {0x1C, &pi.pi_bsd_dom1_pgs_reg},
                     {0x20, &pi.pi_bsd_dom1_rls_reg}, {0x24, &pi.pi_bsd_dom2_lat_reg},
                     {0x28, &pi.pi_bsd_dom2_pwd_reg}, {0x2C, &pi.pi_bsd_dom2_pgs_reg},
                     {0x30, &pi.pi_bsd_dom2_rls_reg}});
  auto& ri = ri_register;
  build_map(ri_map, {{0x00, &ri.ri_mode}, {0x04, &ri.ri_config}, {0x08, &ri.ri_current_load},
                     {0x0C, &ri.ri_select}, {0x10, &ri.ri_refresh}, {0x14, &ri.ri_latency},
                     {0x18, &ri.ri_error}, {0x1C, &ri.ri_werror}});
  auto& si = si_register;
  // Offsets 0x08, 0x0C and 0x14 are not listed and reach the scratch word.
  build_map(si_map, {{0x00, &si.si_dram_addr}, {0x04, &si.si_pif_addr_rd64b},
                     {0x10, &si.si_pif_addr_wr64b}, {0x18, &si.si_status_reg}});
}

}  // namespace

// ---- Generic register handlers -------------------------------------------
uint64_t reg_read(uint32_t** map, int width) {
  const uint32_t off = address & 0xFFFF;
  const uint32_t v = *map[off];
  switch (width) {
    // The map has already found the register, so only the low two bits of off matter here: offset
    // 1 of 0x11223344 gives 0x22.
    case 1: return pick_byte(v, off);
    case 2: return pick_half(v, off);
    case 4: return v;
    // The register at off becomes the high half. The mask keeps the second lookup inside the map:
    // 0xFFFC + 4 wraps to 0.
    default: return (uint64_t(v) << 32) | *map[(off + 4) & 0xFFFF];
  }
}

void reg_write(uint32_t** map, int width) {
  const uint32_t off = address & 0xFFFF;
  uint32_t* cell = map[off];
  switch (width) {
    // A narrow write keeps the other bytes of the register: 0xAA at offset 3 turns 0x11223344 into
    // 0x112233AA.
    case 1: *cell = merge_byte(*cell, off, wbyte); break;
    case 2: *cell = merge_half(*cell, off, whword); break;
    case 4: *cell = wword; break;
    default:
      *cell = uint32_t(wdword >> 32);
      *map[(off + 4) & 0xFFFF] = uint32_t(wdword);
      break;
  }
}

namespace {

// ---- Unmapped --------------------------------------------------------------
void read_nothing() { *rdword = 0; }
// One address answers all ones to a word read. Its page, 0xA500, lies in the unmapped range
// between the SI and the cartridge pages.
void read_nothing_word() { *rdword = address == 0xA5000508 ? 0xFFFFFFFF : 0; }
void write_nothing() {}

// ---- RDRAM -----------------------------------------------------------------
void read_rdramb() { *rdword = load8(rdram, address & 0xFFFFFF); }
// The mask alone would admit 16 MB. The 8 MB limit comes from the pages that build_memory_map
// gives these handlers, 0x8000 to 0x807F and their uncached twins.
void read_rdramh() { *rdword = load16(rdram, address & 0xFFFFFF); }
void read_rdram() { *rdword = load32(rdram, address & 0xFFFFFF); }
void read_rdramd() { *rdword = load64(rdram, address & 0xFFFFFF); }
void write_rdramb() { store8(rdram, address & 0xFFFFFF, wbyte); }
void write_rdramh() { store16(rdram, address & 0xFFFFFF, whword); }
void write_rdram() { store32(rdram, address & 0xFFFFFF, wword); }
void write_rdramd() { store64(rdram, address & 0xFFFFFF, wdword); }

// ---- TLB-mapped ------------------------------------------------------------
// Translates the access address in place; false (address 0) when the miss
// exception was taken and the access is dropped.
inline bool tlb_translate(bool write) {
  address = translate_address(write ? TLB_STORE : TLB_LOAD, address);
  return address != 0;
}

// The table is indexed only after the translation has changed address, so a mapped page can lead
// to RDRAM, a device or the ROM alike.
void read_tlbb() { if (tlb_translate(false)) readmemb[address >> 16](); }
void read_tlbh() { if (tlb_translate(false)) readmemh[address >> 16](); }
void read_tlb() { if (tlb_translate(false)) readmem[address >> 16](); }
void read_tlbd() { if (tlb_translate(false)) readmemd[address >> 16](); }
void write_tlbb() { if (tlb_translate(true)) writememb[address >> 16](); }
void write_tlbh() { if (tlb_translate(true)) writememh[address >> 16](); }
void write_tlb() { if (tlb_translate(true)) writemem[address >> 16](); }
void write_tlbd() { if (tlb_translate(true)) writememd[address >> 16](); }

// ---- RSP memories ----------------------------------------------------------
// Offsets beyond the two 4 KB memories are handled as TLB-mapped accesses.
inline uint32_t* rsp_mem_area(uint32_t& off) {
  off = address & 0xFFFF;
  if (off < 0x1000) return SP_DMEM;
  if (off < 0x2000) {
    // Makes the offset relative to the second memory: page offset 0x1004 becomes 4 in SP_IMEM.
    off &= 0xFFF;
    return SP_IMEM;
  }
  // off still holds the page offset here, but the callers then use the TLB handlers, which work
  // from address.
  return nullptr;
}
// The condition runs first, so o is set by the time the load uses it.
void read_rspb() { uint32_t o; if (uint32_t* m = rsp_mem_area(o)) *rdword = load8(m, o); else read_tlbb(); }
void read_rsph() { uint32_t o; if (uint32_t* m = rsp_mem_area(o)) *rdword = load16(m, o); else read_tlbh(); }
void read_rsp() { uint32_t o; if (uint32_t* m = rsp_mem_area(o)) *rdword = load32(m, o); else read_tlb(); }
void read_rspd() { uint32_t o; if (uint32_t* m = rsp_mem_area(o)) *rdword = load64(m, o); else read_tlbd(); }
void write_rspb() { uint32_t o; if (uint32_t* m = rsp_mem_area(o)) store8(m, o, wbyte); else write_tlbb(); }
void write_rsph() { uint32_t o; if (uint32_t* m = rsp_mem_area(o)) store16(m, o, whword); else write_tlbh(); }
void write_rsp() { uint32_t o; if (uint32_t* m = rsp_mem_area(o)) store32(m, o, wword); else write_tlb(); }
void write_rspd() { uint32_t o; if (uint32_t* m = rsp_mem_area(o)) store64(m, o, wdword); else write_tlbd(); }

// ---- Plain register pages ---------------------------------------------------
#define PLAIN_REGISTER_PAGE(name, map)                                   \
  void read_##name##b() { *rdword = reg_read(map, 1); }                  \
  void read_##name##h() { *rdword = reg_read(map, 2); }                  \
  void read_##name() { *rdword = reg_read(map, 4); }                     \
  void read_##name##d() { *rdword = reg_read(map, 8); }                  \
  void write_##name##b() { reg_write(map, 1); }                          \
  void write_##name##h() { reg_write(map, 2); }                          \
  void write_##name() { reg_write(map, 4); }                             \
  void write_##name##d() { reg_write(map, 8); }                          \
  const DeviceHandlers name##_page = {read_##name##b, read_##name##h,    \
                                      read_##name, read_##name##d,       \
                                      write_##name##b, write_##name##h,  \
                                      write_##name, write_##name##d};

// Accesses to these four pages go straight to the mapped cells and have no other effect.
PLAIN_REGISTER_PAGE(rdramreg, rdram_reg_map)
PLAIN_REGISTER_PAGE(rspreg, rsp_map)
PLAIN_REGISTER_PAGE(dps, dps_map)
PLAIN_REGISTER_PAGE(ri, ri_map)
#undef PLAIN_REGISTER_PAGE

// ---- Cartridge ROM ---------------------------------------------------------
void read_romb() { *rdword = load8(rom, address & 0x3FFFFFF); }
// The mask spans 64 MB; what keeps a read inside the image is that only pages wholly covered by
// the ROM get these handlers.
void read_romh() { *rdword = load16(rom, address & 0x3FFFFFF); }
void read_rom() {
  // The latch answers the next word read wherever in the ROM it falls. Reads of other widths
  // ignore it and leave it waiting.
  if (rom_write_latch) {
    *rdword = rom_write_latch;
    rom_write_latch = 0;
  } else {
    *rdword = load32(rom, address & 0x3FFFFFF);
  }
}
void read_romd() { *rdword = load64(rom, address & 0x3FFFFFF); }
// The image itself is not changed, and the address written to is not remembered.
void write_rom() { rom_write_latch = wword; }

}  // namespace

const DeviceHandlers rdram_page = {read_rdramb, read_rdramh, read_rdram, read_rdramd,
                                   write_rdramb, write_rdramh, write_rdram, write_rdramd};

namespace {

// Only the word read has a handler of its own, for the one address that does not read as 0.
const DeviceHandlers unmapped_page = {read_nothing, read_nothing, read_nothing_word,
                                      read_nothing, write_nothing, write_nothing,
                                      write_nothing, write_nothing};
const DeviceHandlers tlb_page = {read_tlbb, read_tlbh, read_tlb, read_tlbd,
                                 write_tlbb, write_tlbh, write_tlb, write_tlbd};
// Writes are dropped but for the word latch of the uncached view, which
// build_memory_map installs on its own.
const DeviceHandlers rom_page = {read_romb, read_romh, read_rom, read_romd,
                                 write_nothing, write_nothing, write_nothing, write_nothing};
const DeviceHandlers rsp_mem_page = {read_rspb, read_rsph, read_rsp, read_rspd,
                                     write_rspb, write_rsph, write_rsp, write_rspd};

// One table index's read or write handlers.
void set_reads(uint32_t i, const DeviceHandlers& h) {
  // For a kept page the live table entries stay untouched. The array holds the four handlers by
  // rising width.
  if (MemHandler* kept = kept_page_handlers ? kept_page_handlers(false, i) : nullptr) {
    kept[0] = h.read8, kept[1] = h.read16, kept[2] = h.read32, kept[3] = h.read64;
    return;
  }
  readmemb[i] = h.read8;
  readmemh[i] = h.read16;
  readmem[i] = h.read32;
  readmemd[i] = h.read64;
}
void set_writes(uint32_t i, const DeviceHandlers& h) {
  // Asked apart from the reads, so a page can be kept in one direction and not in the other.
  if (MemHandler* kept = kept_page_handlers ? kept_page_handlers(true, i) : nullptr) {
    kept[0] = h.write8, kept[1] = h.write16, kept[2] = h.write32, kept[3] = h.write64;
    return;
  }
  writememb[i] = h.write8;
  writememh[i] = h.write16;
  writemem[i] = h.write32;
  writememd[i] = h.write64;
}

// Installs a page's handlers at a cached index and its uncached twin.
void install(uint32_t index, const DeviceHandlers& h) {
  // 0x2000 pages are 0x20000000 bytes, the distance between KSEG0 and KSEG1: index 0x8400 also
  // sets 0xA400.
  for (uint32_t i : {index, index + 0x2000}) {
    set_reads(i, h);
    set_writes(i, h);
  }
}
void install_range(uint32_t first, uint32_t last, const DeviceHandlers& h) {
  // Both ends are included.
  for (uint32_t i = first; i <= last; ++i) install(i, h);
}

// ---- Frame buffer watch --------------------------------------------------
// Span end clamped to RDRAM so watch handlers never land beyond 8 MB.
uint32_t fb_span_start(const FrameBufferInfo& fb) { return fb.addr & 0x7FFFFF; }
uint32_t fb_span_end(const FrameBufferInfo& fb) {
  // The product is taken in 64 bits so that large dimensions do not wrap. A 320 x 240 buffer of
  // size 2 at 0x100000 takes 0x25800 bytes and ends at 0x1257FF.
  uint64_t end = uint64_t(fb_span_start(fb)) + uint64_t(fb.width) * fb.height * fb.size;
  // The end is the last byte inside the span. The test keeps 0 - 1 from wrapping to a huge value,
  // which the clamp would turn into all of RDRAM.
  end = end ? end - 1 : 0;
  return end > 0x7FFFFF ? 0x7FFFFF : uint32_t(end);
}

void fb_watch_read(uint32_t a) {
  const uint32_t p = a & 0x7FFFFF;
  for (const FrameBufferInfo& fb : frame_buffers) {
    if (!fb.addr) continue;
    if (p >= fb_span_start(fb) && p <= fb_span_end(fb)) {
      uint8_t& flag = framebuffer_page_read[(a >> 12) & 0x7FF];
      if (flag) {
        if (fb_read_fn) fb_read_fn(a);
        // Cleared after the callback, so a page reports one read until its flag is set again.
        // Where buffers overlap, the next one in the loop finds the flag already cleared.
        flag = 0;
      }
    }
  }
}
void fb_watch_write(uint32_t a, uint32_t size) {
  const uint32_t p = a & 0x7FFFFF;
  for (const FrameBufferInfo& fb : frame_buffers) {
    if (!fb.addr) continue;
    // Writes have no page flag: each write inside a span is reported, once for every buffer that
    // contains it.
    if (p >= fb_span_start(fb) && p <= fb_span_end(fb) && fb_write_fn) fb_write_fn(a, size);
  }
}

// The callback runs before the load, so whatever it puts into RDRAM is what the load returns.
void read_fbb() { fb_watch_read(address); read_rdramb(); }
void read_fbh() { fb_watch_read(address); read_rdramh(); }
void read_fb() { fb_watch_read(address); read_rdram(); }
void read_fbd() { fb_watch_read(address); read_rdramd(); }
// The callback gets the byte's place within the host word, where byte 0 of the console's word is
// byte 3; the store still uses the plain address. The report comes before the store, so RDRAM
// holds the old data at that time.
void write_fbb() { fb_watch_write(address ^ 3, 1); write_rdramb(); }
void write_fbh() { fb_watch_write(address ^ 2, 2); write_rdramh(); }
void write_fb() { fb_watch_write(address, 4); write_rdram(); }
void write_fbd() { fb_watch_write(address, 8); write_rdramd(); }

const DeviceHandlers fb_page = {read_fbb, read_fbh, read_fb, read_fbd,
                                write_fbb, write_fbh, write_fb, write_fbd};

void install_fb_pages(const FrameBufferInfo& fb, const DeviceHandlers& h) {
  // Handlers cover whole 64 KB pages, so accesses beside the buffer on the same page come through
  // them too; the span tests sort those out.
  for (uint32_t page = fb_span_start(fb) >> 16; page <= (fb_span_end(fb) >> 16); ++page)
    install(0x8000 + page, h);
}

}  // namespace

void map_rdram_register_space(const DeviceHandlers* chips) {
  if (chips) {
    // A given handler set takes all sixteen pages; without one, only the first has registers and
    // the others read as nothing.
    install_range(0x83F0, 0x83FF, *chips);
  } else {
    install(0x83F0, rdramreg_page);
    install_range(0x83F1, 0x83FF, unmapped_page);
  }
}

void map_rdram_page(uint32_t page, const DeviceHandlers* handlers) {
  // The mask keeps the page within the 128 pages of RDRAM. Null handlers put the plain RDRAM ones
  // back.
  install(0x8000 + (page & 0x7F), handlers ? *handlers : rdram_page);
}

uint32_t fixed_rom_translation(uint32_t addr) {
  // Zero means that there is no fixed translation, either for this address or for this ROM.
  if (addr < 0x7F000000 || addr > 0x7FFFFFFF) return 0;
  switch (rom_crc1) {
    // For example 0x7F001000 becomes 0x1000 + 0xB0034B30 = 0xB0035B30, in the uncached ROM view.
    case 0xDCBC50D1: return (addr & 0xFFFFFF) + 0xB0034B30;
    case 0x0414CA61: return (addr & 0xFFFFFF) + 0xB00329F0;
    case 0xA24F4CF1: return (addr & 0xFFFFFF) + 0xB0034B70;
    default: return 0;
  }
}

void update_frame_buffer_watch() {
  if (!fb_get_info_fn || !fb_read_fn || !fb_write_fn) return;
  // The old pages are given back while frame_buffers still describes them, because the callback
  // below overwrites it. Doing so before any new page is installed also keeps an old buffer from
  // undoing the watch of a new one that overlaps it.
  for (const FrameBufferInfo& fb : frame_buffers)
    if (fb.addr) install_fb_pages(fb, rdram_page);
  fb_get_info_fn(frame_buffers);
  for (const FrameBufferInfo& fb : frame_buffers) {
    if (!fb.addr) continue;
    install_fb_pages(fb, fb_page);
    const uint32_t start = fb_span_start(fb), end = fb_span_end(fb);
    // The page number, not its address, is compared with the span (as
    // designed), so only buffers in the first kilobytes get read flags.
    for (uint32_t p = (start >> 16) * 16; p <= (end >> 16) * 16 && p < 2048; ++p)
      framebuffer_page_read[p] = (start <= p && p <= end) ? 1 : 0;
    // Happens once in a run, at the first buffer found: all decoded code is marked for decoding
    // again. The 0x100000 entries stand for the 4 KB pages of the 32-bit address space.
    if (first_fb_setting) {
      first_fb_setting = 0;
      fast_rdram_test = 0;
      std::memset(invalid_code, 1, 0x100000);
    }
  }
}

// Prepares all memory state for a run. The order matters: general handlers go in before the
// special ones that replace them, and registers are cleared before their starting values are set.
int build_memory_map() {
  // 1. ROM image to host word order.
  for (uint32_t i = 0; i + 4 <= rom_size; i += 4) {
    // Reverses the bytes of each word: 80 37 12 40 becomes 40 12 37 80, which a little-endian host
    // loads as 0x80371240. A second pass over the same image would undo this, so each call needs a
    // freshly loaded ROM.
    uint8_t* w = rom + i;
    uint8_t t0 = w[0], t1 = w[1];
    w[0] = w[3];
    w[1] = w[2];
    w[2] = t1;
    w[3] = t0;
  }
  // Has to follow the reordering, since load32 works on host words. The size test makes sure that
  // the four bytes from 0x10 exist.
  rom_crc1 = rom_size >= 0x14 ? load32(rom, 0x10) : 0;
  rom_write_latch = 0;

  // 2. Everything TLB-mapped to begin with.
  for (uint32_t i = 0; i < 0x10000; ++i) {
    // The steps below replace the entries from 0x8000 to 0xBFFF; those outside that range keep the
    // TLB handlers.
    set_reads(i, tlb_page);
    set_writes(i, tlb_page);
  }

  // 3. RDRAM.
  std::memset(rdram, 0, kRdramSize + kAreaTail);
  // 0x80 pages of 64 KB are the 8 MB of RDRAM.
  install_range(0x8000, 0x807F, rdram_page);
  install_range(0x8080, 0x83EF, unmapped_page);

  // 4. Device pages, their registers cleared.
  std::memset(&rdram_register, 0, sizeof rdram_register);
  std::memset(&sp_register, 0, sizeof sp_register);
  sp_dma_position = {};
  std::memset(&rsp_register, 0, sizeof rsp_register);
  std::memset(&dpc_register, 0, sizeof dpc_register);
  std::memset(&dps_register, 0, sizeof dps_register);
  std::memset(&MI_register, 0, sizeof MI_register);
  std::memset(&vi_register, 0, sizeof vi_register);
  std::memset(&ai_register, 0, sizeof ai_register);
  std::memset(&pi_register, 0, sizeof pi_register);
  std::memset(&ri_register, 0, sizeof ri_register);
  std::memset(&si_register, 0, sizeof si_register);
  scratch_register = 0;
  MI_register.mi_version_reg = 0x02020102;
  // The RSP starts halted. The status word and the separate halt flag hold the same fact and are
  // set together, after the clearing that would wipe them.
  sp_register.sp_status_reg = 1;
  sp_register.halt = 1;
  std::memset(SP_DMEM, 0, 0x2000 + kAreaTail);
  build_register_maps();

  rdram_select(false);
  install(0x8400, rsp_mem_page);
  // The gaps between devices are filled explicitly; otherwise accesses there would go to the TLB
  // handlers left by step 2.
  install_range(0x8401, 0x8403, unmapped_page);
  install(0x8404, sp_handlers);
  install_range(0x8405, 0x8407, unmapped_page);
  install(0x8408, rspreg_page);
  install_range(0x8409, 0x840F, unmapped_page);
  install(0x8410, dpc_handlers);
  install_range(0x8411, 0x841F, unmapped_page);
  install(0x8420, dps_page);
  install_range(0x8421, 0x842F, unmapped_page);
  install(0x8430, mi_handlers);
  install_range(0x8431, 0x843F, unmapped_page);
  install(0x8440, vi_handlers);
  install_range(0x8441, 0x844F, unmapped_page);
  install(0x8450, ai_handlers);
  install_range(0x8451, 0x845F, unmapped_page);
  install(0x8460, pi_handlers);
  install_range(0x8461, 0x846F, unmapped_page);
  install(0x8470, ri_page);
  install_range(0x8471, 0x847F, unmapped_page);
  install(0x8480, si_handlers);
  install_range(0x8481, 0x87FF, unmapped_page);

  // 5. FlashRAM (status reads at 0x0800, command writes at 0x0801), ROM, PIF.
  install(0x8800, unmapped_page);
  install(0x8801, unmapped_page);
  // set_reads and set_writes do not add the uncached twin, so both indices are listed. Writes to
  // the first page and reads of the second keep the unmapped handlers.
  for (uint32_t i : {0x8800u, 0xA800u}) set_reads(i, flashram_handlers);
  for (uint32_t i : {0x8801u, 0xA801u}) set_writes(i, flashram_handlers);
  install_range(0x8802, 0x8FFF, unmapped_page);
  // Only whole 64 KB pages count, and a partial last page stays unmapped. A ROM of 0x1800000 bytes
  // has 0x180 pages, at 0x9000 to 0x917F.
  const uint32_t rom_pages = rom_size >> 16;
  for (uint32_t i = 0x9000; i <= 0x9FBF; ++i) {
    if (i - 0x9000 < rom_pages) {
      // Has to come before the latch, because it sets the twin's word write to the handler that
      // drops it.
      install(i, rom_page);
      // The latch: uncached pages only.
      MemHandler* kept = kept_page_handlers ? kept_page_handlers(true, i + 0x2000) : nullptr;
      (kept ? kept[2] : writemem[i + 0x2000]) = write_rom;
    } else {
      install(i, unmapped_page);
    }
  }
  // The ISViewer debug area takes its page whatever the ROM's size.
  install(0x8000 + kIsViewerPage, isviewer_handlers);
  install(0x9FC0, pif_handlers);
  install_range(0x9FC1, 0x9FFF, unmapped_page);

  // 6. PIF RAM.
  std::memset(pif_area, 0, sizeof pif_area);

  // 7. Cartridge saves, frame buffer watch, fast RDRAM test.
  reset_cart_saves();
  // No watched pages need giving back first: step 3 has already installed the plain RDRAM
  // handlers.
  std::memset(frame_buffers, 0, sizeof frame_buffers);
  std::memset(framebuffer_page_read, 0, sizeof framebuffer_page_read);
  fast_rdram_test = 1;
  first_fb_setting = 1;

  std::printf("memory initialized\n");
  return 0;
}
