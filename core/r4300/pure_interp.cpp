// The pure interpreter's main loop and instruction fetch.
#include "core/r4300/pure_interp.h"

#include <cstdio>

#include "core/emu/run_state.h"
#include "core/r4300/exception.h"
#include "core/r4300/pure_ops.h"
#include "core/r4300/state.h"
#include "memory/memory.h"
#include "recompiler/decoder.h"

uint64_t pure_instructions;
void (*pure_exec_breakpoint_hook)(uint32_t addr);
void (*pure_trace_hook)(uint32_t word, uint32_t addr);
void (*pure_sync_breakpoint_hook)();

namespace {

// The scratch record every fetched word is decoded into. It lives as long
// as the program, so the register dump after a run can still read it.
InstrRecord scratch;

// A fetch that found nothing to execute (unmapped address): the stop
// request is set and the fetch address stays where it was.
void fetch_failed() {}

void unmapped_fetch(uint32_t a) {
  std::printf("execution \x81" "El'addresse :%x\n", a);
  request_stop();
  pure_fetched_op = fetch_failed;
}

// The word behind a KSEG0 or KSEG1 address the console can execute from:
// RDRAM, the RSP data and instruction memories, the cartridge ROM (0x10000000
// upwards, read as far as the image goes; beyond its end the words are 0).
// False when nothing is there.
bool fetch_word(uint32_t where, uint32_t* word) {
  const uint32_t p = where & 0x1FFFFFFF;
  if (p < kRdramSize) {
    *word = rdram[p >> 2];
  } else if (p >= 0x04000000 && p < 0x04002000) {
    *word = SP_DMEM[(p & 0x1FFF) >> 2];  // SP_IMEM follows SP_DMEM
  } else if (p >= 0x10000000) {
    const uint32_t offset = ((where >> 2) & 0x3FFFFFF) << 2;
    *word = offset < (rom_size & ~3u) ? load32(rom, offset) : 0;
  } else {
    return false;
  }
  return true;
}

// Reads and decodes the word at `where` (an unmapped or translated
// address); `addr` is the fetch address the record carries. Execution
// breakpoints are looked up for KSEG0 RDRAM only.
void fetch_at(uint32_t where, uint32_t addr) {
  uint32_t word;
  if (!fetch_word(where, &word)) {
    // Nothing to run there. (A translated address is always unmapped, so
    // only 0x80000000-0xBFFFFFFF arrive here from a working TLB.)
    unmapped_fetch(where);
    return;
  }
  r4300.op = word;
  decode_fetched(word, addr);
  pure_fetched_op = pure_op(pure_instr_id(word));
  if (pure_exec_breakpoint_hook && where >= 0x80000000 && where < 0x80000000 + kRdramSize)
    pure_exec_breakpoint_hook(where);
  if (pure_trace_hook) pure_trace_hook(word, addr);
}

}  // namespace

OpFn pure_fetched_op = fetch_failed;

void fetch_instruction() {
  const uint32_t a = r4300.interp_addr;
  if (a >= 0x80000000 && a < 0xC0000000) {
    fetch_at(a, a);
    return;
  }
  const uint32_t p = translate_address(TLB_FETCH, a);
  if (p) {
    r4300.interp_addr = p;
    fetch_at(p, a);
    r4300.interp_addr = a;
  } else {
    // The miss exception has moved the fetch address to its vector.
    fetch_at(r4300.interp_addr, r4300.interp_addr);
  }
}

void pure_prepare(uint32_t start) {
  r4300.PC = &scratch;
  r4300.interp_addr = start;
  r4300.last_addr = start;
}

PureStop pure_run_until(uint64_t count, uint32_t stop_address, const uint32_t* watch,
                        uint32_t watch_value) {
  const uint64_t end = count ? pure_instructions + count : ~0ull;
  for (;;) {
    if (stop_requested()) return PURE_STOP_REQUEST;
    if (watch && *watch == watch_value) return PURE_WATCH;
    if (r4300.interp_addr == stop_address && stop_address) return PURE_ADDRESS;
    if (pure_instructions >= end) return PURE_COUNT;
    pure_fetch_execute();
  }
}

// Runs from where pure_prepare (and whatever ran after it, such as a
// savestate loaded by the run-start hook) left the fetch address.
void run_pure_interpreter() {
  do {
    pure_fetch_execute();
  } while (!stop_requested());
  scratch.addr = r4300.interp_addr;
}
