// The access behind the current memory breakpoint, as the register names
// "break_value" and "writebreak_value" show it to scripts. The breakpoint
// handlers fill it around their callbacks; outside them nothing is current.
#pragma once
#include <cstdint>

struct BreakAccess {
  // Set by a read or write breakpoint before its callbacks; reading or
  // writing "break_value" clears it (once per break).
  bool permission = false;
  uint64_t value = 0;        // the value of the access ("break_value")
  // Inside a write breakpoint: the value being written and its width in
  // bytes (1, 2, 4 or 8); 0 outside one.
  uint64_t write_value = 0;
  int write_width = 0;
};
extern BreakAccess break_access;
