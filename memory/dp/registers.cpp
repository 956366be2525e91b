/*
 * Holds the register blocks that build_memory_map clears and maps.
 */
#include "memory/dp/registers.h"

dpc_register_block dpc_register;
dps_register_block dps_register;
