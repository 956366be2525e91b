// The ROM image globals of the memory map, defined here until the memory
// map itself is part of the core.
#include "memory/memory.h"

uint8_t* rom = nullptr;
uint32_t rom_size = 0;
