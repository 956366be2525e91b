/*
 * Defines the single PI register block, zero-filled at program start.
 */
#include "memory/pi/registers.h"

pi_register_block pi_register;
