// The pure interpreter's main loop, instruction fetch and operation tables.
#include "core/r4300/pure_interp.h"

#include <cstdio>

#include "core/emu/run_state.h"
#include "core/r4300/cop0.h"
#include "core/r4300/cop1.h"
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

void special_op() {
  static const OpFn table[64] = {
      pure_SLL, pure_NI, pure_SRL, pure_SRA, pure_SLLV, pure_NI, pure_SRLV, pure_SRAV,     // 0
      pure_JR, pure_JALR, pure_NI, pure_NI, pure_SYSCALL, pure_NI, pure_NI, pure_SYNC,     // 8
      pure_MFHI, pure_MTHI, pure_MFLO, pure_MTLO, pure_DSLLV, pure_NI, pure_DSRLV, pure_DSRAV,  // 16
      pure_MULT, pure_MULTU, pure_DIV, pure_DIVU, pure_DMULT, pure_DMULTU, pure_DDIV, pure_DDIVU,
      pure_ADDU, pure_ADDU, pure_SUBU, pure_SUBU, pure_AND, pure_OR, pure_XOR, pure_NOR,   // 32
      pure_NI, pure_NI, pure_SLT, pure_SLTU, pure_DADDU, pure_DADDU, pure_DSUBU, pure_DSUBU,  // 40
      pure_NI, pure_NI, pure_NI, pure_NI, pure_TEQ, pure_NI, pure_NI, pure_NI,             // 48
      pure_DSLL, pure_NI, pure_DSRL, pure_DSRA, pure_DSLL32, pure_NI, pure_DSRL32, pure_DSRA32,  // 56
  };
  table[r4300.op & 63]();
}

void regimm_op() {
  static const OpFn table[32] = {
      pure_BLTZ, pure_BGEZ, pure_BLTZL, pure_BGEZL, pure_NI, pure_NI, pure_NI, pure_NI,  // 0
      pure_NI, pure_NI, pure_NI, pure_NI, pure_NI, pure_NI, pure_NI, pure_NI,            // 8
      pure_BLTZAL, pure_BGEZAL, pure_BLTZALL, pure_BGEZALL, pure_NI, pure_NI, pure_NI, pure_NI,
      pure_NI, pure_NI, pure_NI, pure_NI, pure_NI, pure_NI, pure_NI, pure_NI,            // 24
  };
  table[(r4300.op >> 16) & 31]();
}

void unmapped_fetch(uint32_t a) {
  std::printf("execution \x81" "El'addresse :%x\n", a);
  request_stop();
  pure_fetched_op = fetch_failed;
}

// Reads and decodes the word at `where` (an unmapped or translated
// address); `addr` is the fetch address the record carries.
void fetch_at(uint32_t where, uint32_t addr) {
  uint32_t word;
  if (where >= 0x80000000 && where < 0x80800000) {
    word = rdram[(where & 0xFFFFFF) >> 2];
    r4300.op = word;
    decode_fetched(word, addr);
    pure_fetched_op = pure_main_table[word >> 26];
    if (pure_exec_breakpoint_hook) pure_exec_breakpoint_hook(where);
  } else if (where >= 0xA4000000 && where <= 0xA4000FFF) {
    word = SP_DMEM[(where >> 2) & 0x3FF];
    r4300.op = word;
    decode_fetched(word, addr);
    pure_fetched_op = pure_main_table[word >> 26];
  } else if (where > 0xB0000000 && where <= 0xBFFFFFFF) {
    // The image is read as far as it goes; beyond its end the words are 0.
    const uint32_t offset = ((where >> 2) & 0x3FFFFFF) << 2;
    word = offset < (rom_size & ~3u) ? load32(rom, offset) : 0;
    r4300.op = word;
    decode_fetched(word, addr);
    pure_fetched_op = pure_main_table[word >> 26];
  } else {
    // Nothing to run there. (A translated address is always unmapped, so
    // only 0x80000000-0xBFFFFFFF arrive here from a working TLB.)
    unmapped_fetch(where);
    return;
  }
  if (pure_trace_hook) pure_trace_hook(word, addr);
}

}  // namespace

OpFn pure_fetched_op = fetch_failed;

const OpFn pure_main_table[64] = {
    special_op, regimm_op, pure_J, pure_JAL, pure_BEQ, pure_BNE, pure_BLEZ, pure_BGTZ,      // 0
    pure_ADDIU, pure_ADDIU, pure_SLTI, pure_SLTIU, pure_ANDI, pure_ORI, pure_XORI, pure_LUI,  // 8
    pure_COP0, pure_COP1, pure_NI, pure_NI, pure_BEQL, pure_BNEL, pure_BLEZL, pure_BGTZL,   // 16
    pure_DADDIU, pure_DADDIU, pure_LDL, pure_LDR, pure_NI, pure_NI, pure_NI, pure_NI,       // 24
    pure_LB, pure_LH, pure_LWL, pure_LW, pure_LBU, pure_LHU, pure_LWR, pure_LWU,            // 32
    pure_SB, pure_SH, pure_SWL, pure_SW, pure_SDL, pure_SDR, pure_SWR, pure_CACHE,          // 40
    pure_LL, pure_LWC1, pure_NI, pure_NI, pure_NI, pure_LDC1, pure_NI, pure_LD,             // 48
    pure_SC, pure_SWC1, pure_NI, pure_NI, pure_NI, pure_SDC1, pure_NI, pure_SD,             // 56
};

void pure_NI() {
  std::printf("NI:%x\n", r4300.op);
  request_stop();
}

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

void run_pure_interpreter() {
  pure_prepare(0xA4000040);
  do {
    pure_fetch_execute();
  } while (!stop_requested());
  scratch.addr = r4300.interp_addr;
}
