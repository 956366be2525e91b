/*
 * Defines the interpreter's shared globals; the reset clears only rsp.
 */
#include "state.h"

#include <cstring>

RspState rsp;
RspInfo rsp_info;
uint64_t rsp_instructions = 0;

void rsp_reset() {
  std::memset(&rsp, 0, sizeof rsp);
  rsp.next_pc = 4;
  // Zero would name vector register 0, so -1 stands for no load.
  rsp.loaded_reg = rsp.loading_reg = -1;
}
