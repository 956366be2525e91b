// A way into the processor without threads or plug-ins, for tests,
// benchmarks and the headless harness: build memory over the current ROM
// image, reset the processor, place words in RDRAM, run one of the cores
// until a condition and read registers and memory back.
//
//   test_machine_init();                 // memory map + cleared processor
//   test_write_rdram(0x400, code, n);    // or load_boot_state() for a ROM
//   test_start(CORE_PURE_INTERPRETER, 0x80000400);
//   TestStop why = test_run({.max_instructions = 1000, .stop_address = 0x80000420});
//   r4300.gpr[2], test_read_rdram(0x1000) ...
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/emu/run_state.h"

// Builds the memory map over rom/rom_size (rom may be null), clears the
// processor state and the stop request and initialises the event queue.
// build_memory_map turns the image into host words, so call it once per
// loaded image.
void test_machine_init();

// RDRAM by physical byte offset (word aligned), words as the console sees them.
void test_write_rdram(uint32_t offset, const uint32_t* words, size_t count);
uint32_t test_read_rdram(uint32_t offset);

// How one core is driven step by step. A core that is not built yet has
// no driver.
struct CoreDriver {
  void (*start)(uint32_t pc);      // make `pc` the next instruction (sets the core flags)
  void (*step)();                  // one turn of the core's loop
  uint32_t (*current_address)();   // address of the next instruction
  const uint64_t* executed;        // instructions executed so far
};
const CoreDriver* core_driver(CoreKind core);

// Prepares `core` to run from `pc`; false when that core has no driver.
bool test_start(CoreKind core, uint32_t pc);

struct TestLimits {
  uint64_t max_instructions = 0;  // at most this many in this call; 0 = no cap
  uint32_t stop_address = 0;      // stop when the next turn would start here; 0 = none
};
enum class TestStop { Address, Instructions, StopRequest, NoCore };

// Runs the core chosen by test_start until a limit is reached or the stop
// request is set. May be called again to continue.
TestStop test_run(const TestLimits& limits);

// Instructions executed since test_start.
uint64_t test_executed();
