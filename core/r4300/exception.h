// Exceptions and address translation shared by every core.
#pragma once
#include <cstdint>

enum TlbAccess : int { TLB_LOAD = 0, TLB_STORE = 1, TLB_FETCH = 2 };

void enter_general_exception();
void tlb_miss_exception(int kind, uint32_t address);
// Physical (KSEG0) address for a mapped virtual address, or 0 after the
// miss exception has been taken.
uint32_t translate_address(int kind, uint32_t address);
// Takes the coprocessor-unusable exception and returns false when CU1 is
// clear; true otherwise.
bool check_cop1_usable();
