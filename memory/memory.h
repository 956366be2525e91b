// The emulated address space: memory areas, the access registers and the
// eight dispatch tables indexed by address >> 16.
//
// Storage: RDRAM, the RSP memories, the ROM image (after build_memory_map)
// and the SRAM/FlashRAM images are 32-bit words in host order, so the
// console byte at A lies at host byte offset A ^ 3 and the half-word at A
// at A ^ 2. A 64-bit value is the word at A (high half) then A + 4.
// PIF RAM, EEPROM and controller paks stay in console byte order.
#pragma once
#include <cstdint>
#include <cstring>

using MemHandler = void (*)();

// ---- Areas ---------------------------------------------------------------
constexpr uint32_t kRdramSize = 0x800000;
// Zero tails let decoders read up to 1281 words from a page start without
// leaving the array; zeros decode as NOPs.
constexpr uint32_t kAreaTail = 0x2000;

extern uint32_t* rdram;     // kRdramSize bytes + kAreaTail, low arena
extern uint32_t* SP_DMEM;   // 0x1000 bytes, followed by SP_IMEM, + kAreaTail
extern uint32_t* SP_IMEM;   // SP_DMEM + 0x400 words
extern uint8_t pif_area[0x800];   // console byte order
extern uint8_t* const PIF_RAM;    // pif_area + 0x7C0, 64 bytes

// ROM image as loaded (rom/), byte-swapped to host words by build_memory_map.
extern uint8_t* rom;
extern uint32_t rom_size;

// ---- Access registers ----------------------------------------------------
extern uint32_t address;    // access address (virtual, then translated)
extern uint64_t* rdword;    // read target: every read writes the full 64 bits
extern uint8_t wbyte;       // write values, one per width
extern uint16_t whword;
extern uint32_t wword;
extern uint64_t wdword;

// ---- Dispatch tables (65536 entries each, low arena) ---------------------
extern MemHandler* readmemb;
extern MemHandler* readmemh;
extern MemHandler* readmem;
extern MemHandler* readmemd;
extern MemHandler* writememb;
extern MemHandler* writememh;
extern MemHandler* writemem;
extern MemHandler* writememd;

// Memory breakpoints take pages of the tables over (LuaExtension/
// breakpoints.h). For such a page this gives the four handlers (byte, half,
// word, double) of the direction that the breakpoint keeps and calls;
// handlers installed on the page later (a new run's map, the frame buffer
// watch) go there, so the breakpoint stays in the table. Null while no page
// is taken; otherwise null for pages that are not.
extern MemHandler* (*kept_page_handlers)(bool write, uint32_t index);

// The memory initialisation of each run; returns 0.
int build_memory_map();

// ---- Frame buffer watch --------------------------------------------------
struct FrameBufferInfo {
  uint32_t addr;
  uint32_t size;
  uint32_t width;
  uint32_t height;
};
extern FrameBufferInfo frame_buffers[6];
extern uint8_t framebuffer_page_read[2048];
extern uint32_t first_fb_setting;
extern uint32_t fast_rdram_test;  // recompiler may bypass the tables for RDRAM

// Puts the plain RDRAM handlers back for the current descriptors, asks the
// graphics plug-in for new ones and installs the watch handlers on them.
void update_frame_buffer_watch();

// Marker breakpoints keep a word of their own in RDRAM over the program's.
// A savestate holds the program's words: while markers exist, the first
// hook writes the program's words into a copy of RDRAM (word-indexed), and
// after a load the second puts the markers back over the loaded words.
extern void (*rdram_program_words)(uint32_t* copy);
extern void (*rdram_markers_after_load)();

// ROM write latch (word writes to the uncached ROM pages).
extern uint32_t rom_write_latch;

// CRC1 of the running ROM (big-endian number at header offset 0x10), taken
// from the image by build_memory_map.
extern uint32_t rom_crc1;
// The fixed translations of 0x7F000000-0x7FFFFFFF onto the cartridge ROM
// for three particular ROMs; 0 when the address or the ROM has none.
uint32_t fixed_rom_translation(uint32_t addr);

// ---- Host helpers for the XOR storage ------------------------------------
inline uint8_t load8(const void* area, uint32_t a) {
  return static_cast<const uint8_t*>(area)[a ^ 3];
}
inline void store8(void* area, uint32_t a, uint8_t v) {
  static_cast<uint8_t*>(area)[a ^ 3] = v;
}
inline uint16_t load16(const void* area, uint32_t a) {
  uint16_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(area) + (a ^ 2), 2);
  return v;
}
inline void store16(void* area, uint32_t a, uint16_t v) {
  std::memcpy(static_cast<uint8_t*>(area) + (a ^ 2), &v, 2);
}
inline uint32_t load32(const void* area, uint32_t a) {
  uint32_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(area) + a, 4);
  return v;
}
inline void store32(void* area, uint32_t a, uint32_t v) {
  std::memcpy(static_cast<uint8_t*>(area) + a, &v, 4);
}
inline uint64_t load64(const void* area, uint32_t a) {
  return (uint64_t(load32(area, a)) << 32) | load32(area, a + 4);
}
inline void store64(void* area, uint32_t a, uint64_t v) {
  store32(area, a, uint32_t(v >> 32));
  store32(area, a + 4, uint32_t(v));
}

// ---- Convenience for cores, DMA and tests --------------------------------
// One emulated access through the tables (sets the access registers).
inline uint64_t mem_read(MemHandler* table, uint32_t a) {
  uint64_t v = 0;
  address = a;
  rdword = &v;
  table[a >> 16]();
  return v;
}
inline void mem_write8(uint32_t a, uint8_t v) { address = a; wbyte = v; writememb[a >> 16](); }
inline void mem_write16(uint32_t a, uint16_t v) { address = a; whword = v; writememh[a >> 16](); }
inline void mem_write32(uint32_t a, uint32_t v) { address = a; wword = v; writemem[a >> 16](); }
inline void mem_write64(uint32_t a, uint64_t v) { address = a; wdword = v; writememd[a >> 16](); }

// ---- Device pages --------------------------------------------------------
// Handlers of one device page in the four widths, both directions. Each
// device module defines its own set; build_memory_map installs them.
struct DeviceHandlers {
  MemHandler read8, read16, read32, read64;
  MemHandler write8, write16, write32, write64;
};
extern const DeviceHandlers rdram_page;         // plain RDRAM (KSEG0 and KSEG1)
extern const DeviceHandlers sp_handlers;        // 0x0404 (SP registers)
extern const DeviceHandlers dpc_handlers;       // 0x0410
extern const DeviceHandlers mi_handlers;        // 0x0430
extern const DeviceHandlers vi_handlers;        // 0x0440
extern const DeviceHandlers ai_handlers;        // 0x0450
extern const DeviceHandlers pi_handlers;        // 0x0460
extern const DeviceHandlers si_handlers;        // 0x0480
extern const DeviceHandlers flashram_handlers;  // 0x0800 status reads, 0x0801 command writes
extern const DeviceHandlers pif_handlers;       // 0x1FC0

// Register maps: low 16 bits of the address -> the 32-bit cell of the
// register at that (4-aligned) offset; offsets without a register map to
// one shared scratch word.
extern uint32_t** rdram_reg_map;
extern uint32_t** sp_map;
extern uint32_t** rsp_map;
extern uint32_t** dpc_map;
extern uint32_t** dps_map;
extern uint32_t** mi_map;
extern uint32_t** vi_map;
extern uint32_t** ai_map;
extern uint32_t** pi_map;
extern uint32_t** ri_map;
extern uint32_t** si_map;
extern uint32_t scratch_register;

// The generic register handlers over a register map (used for the pages
// with no side effects, and by device handlers for their plain registers).
uint64_t reg_read(uint32_t** map, int width);           // width in bytes 1/2/4/8
void reg_write(uint32_t** map, int width);

// The RDRAM register space, 0x03F00000-0x03FFFFFF (both segments): the
// chips' handlers, or null for the plain register page at 0x03F00000-
// 0x03F0FFFF with the rest unmapped.
void map_rdram_register_space(const DeviceHandlers* chips);
// One 64 KB page of RDRAM (0-127, both segments): other handlers, or null
// for the plain RDRAM handlers.
void map_rdram_page(uint32_t page, const DeviceHandlers* handlers);

// Cartridge save state reset at each run (save kind undetermined).
void reset_cart_saves();

// Graphics plug-in frame buffer entries, set by the plug-in host when the
// plug-in exports all three; null otherwise.
extern void (*fb_read_fn)(uint32_t addr);
extern void (*fb_write_fn)(uint32_t addr, uint32_t size);
extern void (*fb_get_info_fn)(void* info);
