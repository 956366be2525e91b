// Debug text output of development cartridges that homebrew writes to: a
// small area on the cartridge bus at physical 0x13FF0000 (page index
// 0x93FF cached, 0xB3FF uncached). The text goes into the buffer at
// 0x13FF0020 (0x200 bytes); a 32-bit write of a length to 0x13FF0014
// prints that many bytes of it to standard output. The area reads back
// what was written; the rest of the page behaves as it would without it
// (cartridge ROM when the ROM reaches that far, else nothing).
#pragma once
#include <cstdint>

#include "memory/memory.h"

constexpr uint32_t kIsViewerPage = 0x13FF;       // physical address >> 16
constexpr uint32_t kIsViewerAreaSize = 0x220;    // registers, then the buffer
constexpr uint32_t kIsViewerLength = 0x14;
constexpr uint32_t kIsViewerBuffer = 0x20;
constexpr uint32_t kIsViewerBufferSize = 0x200;

// Installed on page indices 0x8000 + kIsViewerPage and 0xA000 + kIsViewerPage
// after the ROM pages.
extern const DeviceHandlers isviewer_handlers;

// Clears the area (part of the memory initialisation of each run).
void isviewer_reset();
