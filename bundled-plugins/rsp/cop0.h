// The scalar unit's COP0: the SP and DPC registers of the RCP as the RSP
// reaches them with MFC0 and MTC0 (registers 0-7 SP, 8-15 DPC).
#pragma once
#include <cstdint>

uint32_t cop0_read(uint32_t reg);
void cop0_write(uint32_t reg, uint32_t value);
// BREAK: halt and broke set, the SP interrupt raised when interrupt on
// break is on.
void cop0_break();
