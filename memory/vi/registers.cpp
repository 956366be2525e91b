/*
 * Defines the video interface's register storage, zero at program start.
 */
#include "memory/vi/registers.h"

vi_register_block vi_register;
