/*
 * Defines the two register blocks, zero at program start, that savestates copy whole.
 */
#include "memory/ri/registers.h"

ri_register_block ri_register;
rdram_register_block rdram_register;
