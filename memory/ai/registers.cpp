/*
 * Holds the single register block that the audio code and its savestate share.
 */
#include "memory/ai/registers.h"

ai_register_block ai_register;
