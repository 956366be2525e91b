/*
 * Defines the RSP interface's register storage, zero-initialized as static data.
 */
#include "memory/sp/registers.h"

sp_register_block sp_register;
sp_dma_position_block sp_dma_position;
rsp_register_block rsp_register;
