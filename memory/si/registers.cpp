/*
 * Defines the register block, initially zero, that SI DMA takes its addresses from.
 */
#include "memory/si/registers.h"

si_register_block si_register;
