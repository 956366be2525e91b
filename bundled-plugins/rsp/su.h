// The scalar unit: the RSP's MIPS subset on 32-bit registers, a 12-bit
// IMEM program counter and data memory addressed modulo 4 KB.
#pragma once
#include <cstdint>

// Runs from SP_PC until the RSP halts or `budget` instructions have run;
// SP_PC then holds the next instruction. Returns the instructions run.
uint64_t su_run(uint64_t budget);
