// The state the console's boot ROM leaves behind, which every core starts
// from: the cartridge's boot code in SP data memory, a cleared processor
// and the register values of the boot chip found on the cartridge.
#pragma once
#include <cstdint>

// Boot chip kind (1, 2, 3, 5 or 6) from the sum of the boot code words in
// SP data memory (word indices 16 to 1023); unknown sums count as 2.
int boot_chip_kind();

// PAL for the country letters D, F, I, P, S, U, X and Y.
bool country_is_pal(uint8_t country);

// Copies ROM bytes 0x40..0xFFF into SP data memory (memory must be built,
// the image in host words), clears the processor state and the stop
// request, loads the boot values for the chip and region, sets
// round-to-nearest, last_addr = 0xA4000040 and initialises the event
// queue.
void load_boot_state(uint8_t country);
