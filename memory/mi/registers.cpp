/*
 * Defines the single MI register block, zero-filled at program start.
 */
#include "memory/mi/registers.h"

MI_register_block MI_register;
